#include "renderer/engine_renderer_hooks.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/engine_proxy.h"
#include "engine/render_command_queue.h"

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

  // Posted from another thread before the frame: replayed at this frame's hand-over.
  std::thread([] { PostRenderCommand(1, Mark{}); }).join();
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
  engine.ShutdownTasks();
  zk::EngineProxy::RegisterRendererHooks(nullptr);
}

}  // namespace
}  // namespace mirra
