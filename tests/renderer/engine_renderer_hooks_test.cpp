#include "renderer/engine_renderer_hooks.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/core/engine_proxy.h"
#include "engine/fake_engine.h"
#include "engine/commands/render_command_queue.h"
#include "scene/scene_graph_fixture.h"

namespace mirra {
namespace {

class Engine : public zk::EngineProxy {
 public:
  using EngineProxy::EngineProxy;
  void StartSystems(uint32_t) override {}
  void StopSystems() override {}
  void OnAfterTickPhase(uint32_t) override {}
  void OnDrawOverlay(void*, uint32_t view) override { drawn.push_back(view); }
  std::vector<uint32_t> drawn;
};

std::vector<int> g_ran;
struct Mark {
  void operator()(int& v) const { g_ran.push_back(v); }
};

TEST(EngineRendererHooks, FrameHandOverReplaysCommandsPostedDuringTheUpdate) {
  EngineRendererHooks::RegisterWithEngine();
  zk::EngineScheme scheme(nullptr);
  Engine engine(&scheme);
  engine.set_frame_pacing_off(true);
  engine.InitTasks();
  engine.InitViews();
  RenderCommandQueue::Instance().ExecuteAll();
  g_ran.clear();

  // Posted from another thread before the frame. Without a scene graph and a main
  // camera the hand-over replays nothing; the command waits for the first frame that has
  // both.
  std::thread([] { PostRenderCommand(1, Mark{}); }).join();
  engine.ExecuteFrame();
  EXPECT_TRUE(g_ran.empty());
  qor::gfxt::SceneGraph graph;
  qor::gfxt::CameraView camera;
  EngineRendererHooks::Instance().SetMainSceneGraph(&graph);
  engine.views()[0].own_camera = &camera;
  engine.ExecuteFrame();
  EXPECT_EQ(g_ran, (std::vector<int>{1}));
  EXPECT_EQ(EngineRendererHooks::Instance().commands_replayed(), 1u);
  // The engine handed over its draw hook: calling it draws the current view.
  EngineRendererHooks::Instance().InvokeDrawHook(nullptr);
  EXPECT_EQ(engine.drawn, (std::vector<uint32_t>{0}));

  engine.RequestRenderScale(5.0f);
  engine.ExecuteFrame();
  EXPECT_EQ(EngineRendererHooks::Instance().render_scale(), 2.0f);
  engine.ShutdownViews();
  EngineRendererHooks::Instance().SetMainSceneGraph(nullptr);
  EngineRendererHooks::Instance().SetMainCamera(nullptr);
  engine.ShutdownTasks();
  zk::EngineProxy::RegisterRendererHooks(nullptr);
}

}  // namespace
}  // namespace mirra

namespace mirra {
namespace {

// Three engine frames: nodes posted from two threads join the main scene graph at the
// hand-over and are drawn by that frame's traversal; a removal leaves the next frame.
TEST(EngineRendererHooks, FrameHandOverUpdatesTheMainSceneGraphAndRenderingTraversesIt) {
  using qor::gfxt::testing::TestNode;
  using qor::gfxt::testing::TestObject;
  EngineRendererHooks::RegisterWithEngine();
  EngineRendererHooks& hooks = EngineRendererHooks::Instance();
  qor::gfxt::SceneGraph graph;
  hooks.SetMainSceneGraph(&graph);
  hooks.CreateRenderer(1280, 720);
  zk::testing::TestScheme scheme;
  zk::testing::TestEngine engine(&scheme);
  engine.set_frame_pacing_off(true);
  engine.InitTasks();
  engine.InitViews();
  const float eye[3] = {0, 0, 0}, target[3] = {0, 0, -1};
  qor::gfxt::CameraView camera = qor::gfxt::testing::LookAt(eye, target);
  engine.views()[0].own_camera = &camera;
  RenderCommandQueue::Instance().ExecuteAll();

  std::vector<std::unique_ptr<TestObject>> objects;
  std::vector<qor::gfxt::ResourceRef> owners;
  for (int i = 0; i < 4; ++i) {
    const float pos[3] = {static_cast<float>(i) * 3.0f - 4.5f, 0, -30};
    objects.push_back(std::make_unique<TestObject>(pos, 1.0f));
    owners.emplace_back(new TestNode(objects.back().get()));
  }
  auto post = [&](int first) {
    for (int i = first; i < first + 2; ++i) qor::gfxt::PostAddNode(&graph, owners[i].get());
  };
  std::thread a(post, 0), b(post, 2);
  a.join();
  b.join();
  EXPECT_EQ(graph.node_count(), 0u);
  engine.ExecuteFrame();
  EXPECT_EQ(graph.active_nodes.count, 4u);
  EXPECT_EQ(graph.collector(0)->packets.count(), 4u);

  std::thread([&] { qor::gfxt::PostRemoveNode(&graph, owners[1].get()); }).join();
  engine.ExecuteFrame();
  ASSERT_EQ(graph.collector(0)->packets.count(), 3u);
  for (const qor::gfxt::DrawPacket& p : graph.collector(0)->packets) EXPECT_NE(p.item, &objects[1]->item[0][0]);
  engine.ExecuteFrame();
  EXPECT_EQ(graph.collector(0)->packets.count(), 3u);

  engine.ShutdownViews();
  engine.ShutdownTasks();
  hooks.SetMainSceneGraph(nullptr);
  hooks.SetMainCamera(nullptr);
  zk::EngineProxy::RegisterRendererHooks(nullptr);
  graph.Clear();
  EXPECT_EQ(owners[0]->ref_count.load(), 1u);
}

}  // namespace
}  // namespace mirra
