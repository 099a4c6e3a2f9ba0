#include <gtest/gtest.h>

#include "engine/objects/engine_layer.h"
#include "engine/fake_engine.h"
#include "engine/tick/tick_manager.h"
#include "engine/tick/tick_proxy_tray.h"
#include "entity/core/entity.h"
#include "entity/core/entity_state_machine.h"
#include "entity/core/entity_system.h"
#include "formats/estm_writer.h"

namespace core {
namespace {

struct FrameEntity : Entity {
  FrameEntity() : Entity("framed", false) {}
  void OnHierarchyUpdated() override { ++hierarchy_updates; }
  int hierarchy_updates = 0;
  int actions = 0;
};

void CountAction(Entity* e, uint32_t, uint32_t, const void*) { ++static_cast<FrameEntity*>(e)->actions; }

// The set-up runs the entity groups in phase 3 and the hierarchy tickers in phase 4 of
// real engine frames, and the tear-down leaves nothing behind.
TEST(EntityFramework, SetUpRunsEntitiesInEngineFrames) {
  zk::testing::TestScheme scheme;
  zk::testing::TestEngine engine(&scheme);
  engine.InitTasks();
  zk::CreateEngineLayer();
  TaskManagerFoundation* tasks = SetUpEntityFramework();
  ASSERT_NE(tasks, nullptr);
  EXPECT_EQ(SetUpEntityFramework(), nullptr);  // once only
  EntitySystem* system = EntitySystem::Get();
  EXPECT_EQ(system->id_capacity(), 16384u);
  EXPECT_EQ(system->time_scale(), 0.0f);
  system->SetTimeScale(1.0f);
  EXPECT_NE(zk::TickManager::Get()->FindTicker(zk::MakeName("Entity")), nullptr);
  EXPECT_NE(zk::TickManager::Get()->FindTicker(zk::MakeName("Tick-EntityHierarchy")), nullptr);

  formats::EstmMachine m;
  m.initial = 5;
  m.states.push_back({5, 0, 0, {{0x77, 0, {}}}, {}, {}});
  m.arguments = {0};
  const std::vector<uint8_t> image = formats::BuildEstm(m);
  {
    FrameEntity entity;
    EntityStateMachine* machine =
        EntityStateMachineFactory::Instance().Create(&system->state_machine_manager, nullptr, &CountAction);
    entity.state_machine = machine;
    entity.flags.fetch_or(Entity::kStateMachineOwned);
    machine->OnAttach(&entity);
    machine->AddState(1, image.data(), image.size());
    machine->RequestState(1, 0);
    entity.RemoveDisableFlags(1);
    for (int frame = 0; frame < 3; ++frame) engine.UpdateFrame(1.0f / 60.0f);
    EXPECT_EQ(entity.actions, 1);
    EXPECT_EQ(machine->current_player->CurrentStateId(), 5u);
    EXPECT_EQ(entity.hierarchy_updates, 3);
    entity.AddDisableFlags(0x80);
    for (int frame = 0; frame < 3; ++frame) engine.UpdateFrame(1.0f / 60.0f);
    EXPECT_EQ(entity.hierarchy_updates, 4);  // one more tick after the suspension
    entity.Detach();
    EXPECT_EQ(entity.state_machine, nullptr);
  }
  TearDownEntityFramework();
  EXPECT_EQ(EntitySystem::Get(), nullptr);
  zk::TickManager::Get()->DetachAll();
  zk::DestroyEngineLayer();
  engine.ShutdownTasks();
}

// A detached entity's hierarchy ticker goes with the game layer's release queue; the
// entity destroyed after the layer's next pass must not reach the released ticker.
TEST(EntityFramework, EntityDestroyedAfterItsDetachedTickerIsReleased) {
  zk::testing::TestScheme scheme;
  zk::testing::TestEngine engine(&scheme);
  engine.InitTasks();
  zk::CreateEngineLayer();
  ASSERT_NE(SetUpEntityFramework(), nullptr);
  EntitySystem::Get()->SetTimeScale(1.0f);
  {
    FrameEntity entity;
    entity.RemoveDisableFlags(1);
    engine.UpdateFrame(1.0f / 60.0f);
    EXPECT_EQ(entity.hierarchy_updates, 1);
    entity.Detach();
    EXPECT_EQ(entity.hierarchy_ticker, nullptr);
    for (int frame = 0; frame < 3; ++frame) engine.UpdateFrame(1.0f / 60.0f);
    EXPECT_EQ(entity.hierarchy_updates, 1);
  }
  TearDownEntityFramework();
  zk::TickManager::Get()->DetachAll();
  zk::DestroyEngineLayer();
  engine.ShutdownTasks();
}

}  // namespace
}  // namespace core
