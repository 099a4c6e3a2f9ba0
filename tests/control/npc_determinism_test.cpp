// 200 controllers on written graphs in the engine's tick phase 2: the same states after
// 600 frames whether the two parallel loops run on one worker or on seven.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/fake_engine.h"
#include "engine/objects/engine_layer.h"
#include "engine/tick/tick_manager.h"
#include "host/os/testing.h"
#include "npc_fixture.h"
#include "runtime/async/task_scheduler.h"

namespace npc_test {
namespace {

using formats::BuildBehaviorGraph;
using formats::Words;

// Pursuit: root -> weighted choice among a timer, a notice flow and the calm-alert flow
// -> an action -> back to the root.
std::vector<uint8_t> BusyPursuitGraph() {
  return BuildBehaviorGraph({{0, 25, Words({1}), {1, 1, 1, 1, 1, 1, 1, 1}},
                             {0, 8, Words({1, 2, 3, 0, 0}), {2, 3, 4}},
                             {2, 0, Words({1}), {5}},
                             {2, 5, {}, {5}},
                             {2, 1, {}, {5}},
                             {1, 3, {}, {0}}});
}

struct State {
  uint32_t mode, node, target;
  float alert, timer;
  uint8_t a, b, c, d;
  bool operator==(const State&) const = default;
};

std::vector<State> RunField(uint32_t workers, int frames) {
  host::os::testing::ScopedManualClock clock{1};
  qor::async::TaskScheduler scheduler(workers);
  zk::testing::TestScheme scheme;
  zk::testing::TestEngine engine{&scheme};
  engine.set_frame_pacing_off(true);
  engine.InitTasks();
  zk::CreateEngineLayer();
  auto system = std::make_unique<core::EntitySystem>(nullptr);
  system->ReserveEntities(1024);
  core::EntitySystem::SetInstance(system.get());
  std::vector<State> states;
  {
    control_test::FakeControlWorldHooks hooks;
    auto records = std::make_unique<Records>();
    formats::SenseParamSpec s;
    s.far_gain = 2.0f, s.near_gain = 20.0f, s.near_distance = 3.0f, s.sight_range = 25.0f;
    s.cone_cosine = 0.3f, s.proximity_radius = 2.0f;
    for (uint8_t& e : s.enable) e = 1;
    records->senses[1] = Sense(s);
    records->pursuit[10] = BusyPursuitGraph();
    records->calm[20] = CalmGraph(1);
    records->values.alert_threshold = kT;
    CharacterControlManager manager(zk::TickManager::Get(), nullptr, nullptr, std::move(records));
    manager.SetSuspendBits(CharacterControlManager::kSuspendNotStarted, false);
    std::vector<std::unique_ptr<Character>> characters;
    auto make = [&](float x, float z, uint32_t kind, uint32_t team) {
      characters.push_back(std::make_unique<Character>("npc", 0));
      Character* c = characters.back().get();
      c->SetActorPositionXYZ(x, 0.0f, z);
      c->SetYaw(0.37f * static_cast<float>(characters.size()));
      c->status_kind = kind, c->team_mask = team;
      c->eye_height = 1.5f, c->body_height = 1.8f, c->body_radius = 0.5f;
      c->character_status()->hit_points.current = c->character_status()->hit_points.max = 100.0f;
      core::AcquireActorId(c);
      return c;
    };
    Character* player = make(0, 0, 0x3, 2);
    manager.SetPlayer(core::AcquireActorId(player), nullptr);
    std::vector<NonPlayableCharacterController*> controllers;
    for (int gi = 0; gi < 10; ++gi) {
      NonPlayableCharacterControllerGroup* g = manager.CreateControllerGroup(2);
      g->decay[0] = 30.0f, g->decay[1] = 2.0f, g->decay[2] = 60.0f, g->decay[3] = 1.0f;
      for (int i = 0; i < 20; ++i) {
        const float x = static_cast<float>((gi * 20 + i) % 20) * 4.0f - 40.0f;
        const float z = static_cast<float>(gi) * 6.0f - 30.0f;
        controllers.push_back(
            manager.CreateController(g, make(x, z, 0x30000, 1), ControllerCreation{10, 20, kControllerEnemy, 0}));
      }
    }
    for (int f = 0; f < frames; ++f) {
      // The player walks a circle through the field.
      const float a = static_cast<float>(f) * 0.02f;
      player->SetActorPositionXYZ(30.0f * std::sin(a), 0.0f, 30.0f * std::cos(a));
      for (NonPlayableCharacterController* c : controllers) c->character()->AddTag(qor::util::NameHash("ActionAcceptTag"));
      host::os::testing::AdvanceClockMs(16);
      engine.UpdateFrame(1.0f / 60.0f);
    }
    for (NonPlayableCharacterController* c : controllers) {
      states.push_back({c->mode, c->node, c->target_id, c->alert, c->timers[1], c->flags_a, c->flags_b, c->flags_c,
                        c->flags_d});
    }
    manager.ReleaseTicker();
  }
  core::EntitySystem::SetInstance(nullptr);
  system.reset();
  zk::DestroyEngineLayer();
  engine.ShutdownTasks();
  return states;
}

TEST(NpcDeterminism, OneAndSevenWorkersGiveTheSameStates) {
  const std::vector<State> one = RunField(1, 600);
  const std::vector<State> seven = RunField(7, 600);
  ASSERT_EQ(one.size(), 200u);
  EXPECT_TRUE(one == seven);
  // The run did something: some controllers fight, some stay calm.
  int fighting = 0;
  for (const State& s : one) fighting += s.mode <= 3;
  EXPECT_GT(fighting, 0);
  EXPECT_LT(fighting, 200);
}

}  // namespace
}  // namespace npc_test
