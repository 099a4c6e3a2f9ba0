// The game world driven by the engine's own frame: its tickers run in tick phase 2 and
// the layer pass starts it when ready and removes it after the end.
#include <gtest/gtest.h>

#include <atomic>

#include "engine/fake_engine.h"
#include "engine/objects/engine_layer.h"
#include "engine/objects/layer.h"
#include "engine/tick/tick_manager.h"
#include "support/fake_engine_link.h"
#include "world/game_world/game_world.h"

namespace app::system {
namespace {

class FrameWorld : public GameWorld {
 public:
  FrameWorld() : GameWorld(qor::memory::GlobalAllocator()) {}
  ~FrameWorld() override { destroyed.store(true); }
  static inline std::atomic<bool> destroyed{false};
  std::atomic<int> synchronized{0}, updates{0}, behaviours{0}, ends{0};
  std::atomic<bool> started{false};

 protected:
  void OnShutdownRequested() override {}
  void OnStart() override { started.store(true); }
  void Synchronize(const zk::TickArgument& argument) override {
    EXPECT_EQ(argument.phase, 2u);
    synchronized.fetch_add(1);
  }
  void UpdateRunning(float) override {
    EXPECT_GT(synchronized.load(), updates.load()) << "World(System) runs after World(Synchronize)";
    updates.fetch_add(1);
  }
  // Runs beside World(System) once enabled; the test reads the phase between frames.
  void UpdateBehavior(const zk::TickArgument&) override { behaviours.fetch_add(1); }
  bool StepEnd(float) override { return ends.fetch_add(1) >= 1; }
};

TEST(GameWorldFrame, TheEngineFrameRunsTheWorldFromCreationToRemoval) {
  zk::testing::TestScheme scheme;
  zk::testing::TestEngine engine(&scheme);
  engine.InitTasks();
  zk::CreateEngineLayer();
  testing::FakeEngineLink link;
  FrameWorld::destroyed.store(false);
  auto* world = new FrameWorld;
  zk::Layer* layer = world->CreateUnder(zk::EngineLayer::Get()->game_layer());
  EXPECT_EQ(link.world, world);
  EXPECT_EQ(zk::TickManager::Get()->FindTicker(zk::MakeName("World(System)")), world->system_ticker());

  for (int frame = 0; frame < 10 && !world->started.load(); ++frame) {
    // Read between frames, when no ticker runs; the frame that ends phase 3 may already run it.
    const bool enabled = world->phase() >= kWorldPhaseLoad;
    const int before = world->behaviours.load();
    engine.UpdateFrame(1.0f / 60.0f);
    if (!enabled) {
      EXPECT_EQ(world->behaviours.load(), before) << "World(Behavior) waits for the end of phase 3";
    }
  }
  EXPECT_TRUE(world->IsReady());
  EXPECT_TRUE(world->started.load()) << "the layer pass starts the ready world";
  EXPECT_GT(world->behaviours.load(), 0);
  EXPECT_EQ(world->updates.load(), world->synchronized.load());

  world->RequestShutdown();
  for (int frame = 0; frame < 10 && !FrameWorld::destroyed.load(); ++frame) engine.UpdateFrame(1.0f / 60.0f);
  EXPECT_TRUE(FrameWorld::destroyed.load()) << "the release queue deleted the world after its layer went";
  EXPECT_EQ(link.world, nullptr);
  EXPECT_EQ(zk::TickManager::Get()->FindTicker(zk::MakeName("World(System)")), nullptr);
  (void)layer;
  zk::DestroyEngineLayer();
  engine.ShutdownTasks();
}

}  // namespace
}  // namespace app::system
