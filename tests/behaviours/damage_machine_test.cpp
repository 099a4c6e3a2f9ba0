// An enemy hit through the real collision checker and statuses: the attack shape's
// reaction and knock-back reach its status, its state machine enters the blow, the blow
// strikes the wall of the course's wedge, the enemy drops to the ground, lies down and
// gets up, each step chosen by the machine's own conditions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "actors/status/actor_collision_manager.h"
#include "actors/status/actor_status.h"
#include "behaviours/harness/reaction_fixture.h"
#include "entity/core/entity_state_machine.h"
#include "formats/estm_writer.h"
#include "runtime/async/task_scheduler.h"
#include "runtime/memory/allocator.h"

namespace app::actor::testing {
namespace {

uint32_t H(const char* name) { return qor::util::NameHash(name); }

// The enemy's reaction machine. Its "state" conditions stand for the character's own:
// HIT while the status took a hit this frame, DONE_<state id> once that state's behaviour
// reported finished (one name per state, so that a chain of transitions in one update
// does not carry an answer into the next state).
std::vector<uint8_t> ReactionMachine() {
  using formats::EstmCondition;
  using formats::EstmState;
  using formats::EstmTransition;
  formats::EstmMachine m;
  m.arguments = {H("behavior"), H("state")};
  const auto state = [](uint32_t id, const char* behavior) {
    EstmState s;
    s.id = id;
    s.enter = {{H(behavior), 0, {}}};
    return s;
  };
  const auto on_state = [](uint16_t target, const char* name) {
    return EstmTransition{target, 1, 0, {EstmCondition{H(name), 0, 1, {}, {}}}};
  };
  EstmState idle = state(1, "GROUND_LOCOMOTION_MOVE_STOP");
  idle.transitions = {on_state(1, "HIT")};
  EstmState blow = state(2, "DAMAGE_REACTION_BLOW");
  blow.transitions = {EstmTransition{2, 1, 0, {EstmCondition{H("BLOW_STOPPED_BY_WALL"), 0, 0, {1}, {}}}},
                      on_state(3, "DONE_2")};
  EstmState wall = state(3, "DAMAGE_REACTION_WALL_HIT");
  wall.transitions = {on_state(3, "DONE_3")};
  EstmState lie = state(4, "DAMAGE_REACTION_LIE_DOWN");
  lie.transitions = {on_state(4, "DONE_4")};
  m.states = {idle, blow, wall, lie, state(5, "DAMAGE_REACTION_GROUND_RETURN")};
  m.initial = 1;
  return formats::BuildEstm(m);
}

class DamageMachineTest : public ReactionFixture {
 protected:
  void SetUp() override {
    ReactionFixture::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(ActorCollisionManager::Create(qor::memory::GlobalAllocator()));
  }
  void TearDown() override {
    ActorCollisionManager::Destroy();
    ReactionFixture::TearDown();
  }
  // Phase 5's collision tickers after the entity phase: contacts, then the commits.
  static void CollisionPhase() {
    ActorCollisionManager::GetManager()->UpdateDetection();
    ActorCollisionManager::GetManager()->UpdateStatus();
  }
  qor::async::TaskScheduler scheduler_{2};
};

TEST_F(DamageMachineTest, AShotEnemyIsBlownIntoTheWallFallsAndGetsUp) {
  DrivenCharacter& enemy = Fighter(2, 0, 105);  // the wedge's walls meet at (10, 105)
  CharacterStatus* status = enemy.character_status();
  status->lie_time_min_ms = 200.0f;
  status->lie_time_max_ms = 400.0f;
  const float centre[3] = {0.0f, 0.0f, 0.0f};  // on the root node, which the frames place
  ASSERT_NE(status->AddSphere(ActorCollisionGroup::kDamage, centre, 1.0f, &enemy.control_node), nullptr);
  const std::vector<uint8_t> machine = ReactionMachine();
  enemy.state_machine->AddState(9, machine.data(), machine.size());
  ASSERT_TRUE(enemy.state_machine->RequestState(9, 0));

  // The attacker: a shape beside the enemy toward -x that asks for a blow (kind 3).
  CharacterStatus attacker(nullptr, 5);
  attacker.owner_id = 999;
  AttackCollisionParam param;
  param.damage = 30;
  param.reaction_kind = 3;
  param.knock_back[0] = 12.0f;
  param.knock_back[1] = 4.0f;

  std::vector<uint32_t> path;
  const auto frame = [&] {
    CollisionPhase();
    enemy.inputs.clear();
    if (status->hit_result().hit) enemy.inputs.insert(H("HIT"));
    if (enemy.state_machine->behavior_starting == 0 && enemy.state_machine->current_player != nullptr) {
      const std::string done = "DONE_" + std::to_string(enemy.state_machine->current_player->CurrentStateId());
      enemy.inputs.insert(H(done.c_str()));
    }
    MachineFrame(enemy);
    const uint32_t b = Behaviour(enemy);
    if (b != 0 && (path.empty() || path.back() != b)) path.push_back(b);
  };
  for (int i = 0; i < 10; ++i) frame();
  ASSERT_EQ(path, std::vector<uint32_t>{H("GROUND_LOCOMOTION_MOVE_STOP")});

  const float at[3] = {1.0f, 0.0f, 105.0f};
  ASSERT_NE(attacker.AddAttackSphere(at, 0.6f, &param, 0, 1), nullptr);
  float farthest = 0.0f;
  for (int i = 0; i < 400 && Behaviour(enemy) != H("DAMAGE_REACTION_GROUND_RETURN"); ++i) {
    frame();
    if (i == 2) attacker.DisableAttackShape(0, 1);
    farthest = std::max(farthest, enemy.position()[0]);
  }
  EXPECT_EQ(status->hit_points.current, 70);
  EXPECT_EQ(status->damage.reaction_kind, 3u);
  EXPECT_FLOAT_EQ(status->damage.hit_direction[0], 1.0f);
  const std::vector<uint32_t> expected = {H("GROUND_LOCOMOTION_MOVE_STOP"), H("DAMAGE_REACTION_BLOW"),
                                          H("DAMAGE_REACTION_WALL_HIT"), H("DAMAGE_REACTION_LIE_DOWN"),
                                          H("DAMAGE_REACTION_GROUND_RETURN")};
  EXPECT_EQ(path, expected);
  EXPECT_GT(farthest, 7.0f) << "flew up to the wedge";
  EXPECT_LT(std::sin(enemy.root_yaw()), -0.3f) << "faces along the wall's normal, back toward -x";
  EXPECT_NE(Move(enemy).move_flags & core::EntityMove::kGrounded, 0) << "on its feet on the ground";
  attacker.RemoveShapes(ActorCollisionGroup::kAll);
  status->RemoveShapes(ActorCollisionGroup::kAll);
}

}  // namespace
}  // namespace app::actor::testing
