// What the engine hands the renderer at start-up and how its render step drives the
// renderer's frame and present around the output-target binding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine_proxy.h"
#include "fake_engine.h"

namespace zk {
namespace {

using Log = std::vector<std::string>;

class SeamRenderer : public RendererHooks {
 public:
  explicit SeamRenderer(Log* log) : log_(log) {}
  void CreateRenderer(uint32_t, uint32_t) override { log_->push_back("CreateRenderer"); }
  void SetSceneGraph(void* graph) override {
    log_->push_back(graph != nullptr ? "SetSceneGraph" : "SetSceneGraph null");
    this->graph = graph;
  }
  void SetResourceArchive(const void* data, uint64_t size) override {
    archive = data;
    archive_size = size;
  }
  void ReleaseRenderer() override { log_->push_back("ReleaseRenderer"); }
  void RenderFrame() override { log_->push_back("RenderFrame"); }
  void ComposeFinal() override { log_->push_back("ComposeFinal"); }
  void* graph = nullptr;
  const void* archive = nullptr;
  uint64_t archive_size = 0;

 private:
  Log* log_;
};

class SeamPlatform : public EnginePlatform {
 public:
  explicit SeamPlatform(Log* log) : log_(log) {}
  void* MainCommandContext() override { return &context; }
  void BindOutputTarget(void* c) override { log_->push_back(c == &context ? "BindOutputTarget" : "bind elsewhere"); }
  int context = 0;

 private:
  Log* log_;
};

class ArchiveScheme : public testing::TestScheme {
 public:
  const void* GetRendererResourceArchive() override { return bytes; }
  uint64_t GetRendererResourceArchiveSize() override { return sizeof bytes; }
  const uint8_t bytes[24] = {};
};

TEST(RendererSeam, TheViewsStepHandsOverTheSceneGraphAndTheSizedArchive) {
  Log log;
  SeamRenderer renderer(&log);
  EngineProxy::RegisterRendererHooks(&renderer);
  ArchiveScheme scheme;
  testing::TestEngine engine(&scheme);
  int graph = 0;
  engine.set_scene_graph(&graph);
  engine.InitViews();
  EXPECT_EQ(renderer.graph, &graph);
  EXPECT_EQ(renderer.archive, scheme.bytes);
  EXPECT_EQ(renderer.archive_size, sizeof scheme.bytes);
  engine.ShutdownViews();
  EXPECT_EQ(log, (Log{"CreateRenderer", "SetSceneGraph", "SetSceneGraph null", "ReleaseRenderer"}));
  EngineProxy::RegisterRendererHooks(nullptr);
}

TEST(RendererSeam, EachThreeDViewRendersThenBindsTheOutputTargetThenPresents) {
  Log log;
  SeamRenderer renderer(&log);
  SeamPlatform platform(&log);
  EngineProxy::RegisterRendererHooks(&renderer);
  testing::TestScheme scheme;
  testing::TestEngine engine(&scheme);
  engine.set_platform(&platform);
  engine.InitViews();
  log.clear();
  engine.Render();
  EXPECT_EQ(log, (Log{"RenderFrame", "BindOutputTarget", "ComposeFinal"}));
  engine.ShutdownViews();
  EngineProxy::RegisterRendererHooks(nullptr);
}

}  // namespace
}  // namespace zk
