// Event and condition blocks of the battle behaviours: the first byte picks the behaviour
// entered, the second the event or condition; the rest is the block, copied to its exact
// size so that a read past its end is caught. Every name is handled whatever the block,
// and a few frames of the behaviour then run on whatever the block set.
#include <cmath>
#include <memory>
#include <vector>

#include "behaviours/battle_state_behavior_component.h"
#include "behaviours/register_state_behavior_types.h"
#include "characters/character.h"
#include "entity/core/entity_system.h"
#include "runtime/name_hash.h"
#include "support/fuzz_check.h"

namespace {
const char* const kBehaviors[] = {"COMMON_ATTACK", "COMMON_APPROACH_ATTACK", "COMMON_AERIAL_APPROACH_ATTACK",
                                  "COMMON_APPROACH_WARP", "COMMON_AVOID"};
const char* const kEvents[] = {"SET_AERIAL_APPROACH", "SET_APPROACH",    "SET_APPROACH_WARP",  "SET_ATTACK_STATE",
                               "START_ATTACK_HOMING", "SHIFT_ATTACK_TARGET", "CHANGE_ATTACK", "SET_AVOID_LAUNCH",
                               "SET_AVOID_TURN",      "SET_AVOID_DURATION", "SET_AVOID_INPUT", "MARK_ATTACK_MOTION",
                               "SET_CHARACTER_FLAG_8", "SPAWN_RETICLE_ATTACK"};
const char* const kConditions[] = {"APPROACH_RESULT", "ATTACK_FOLLOW_UP_REVERSED", "ATTACK_FOLLOW_UP_IS",
                                   "ATTACK_ACTION_IDLE", "ATTACK_TARGET_OUTSIDE", "ATTACK_HIT_LANDED"};
constexpr size_t kEventCount = sizeof kEvents / sizeof kEvents[0];
constexpr size_t kConditionCount = sizeof kConditions / sizeof kConditions[0];
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static core::EntitySystem* system = [] {
    auto* s = new core::EntitySystem(nullptr);
    s->ReserveEntities(16);
    core::EntitySystem::SetInstance(s);
    app::actor::RegisterStateBehaviorTypes();
    return s;
  }();
  (void)system;
  if (size < 2) return 0;
  const uint8_t which = data[0], name = data[1];
  std::vector<uint8_t> block(data + 2, data + size);
  using Battle = app::actor::CharacterComponentForBattleStateBehavior;
  auto c = std::make_unique<app::actor::Character>("fuzz", 1);
  c->AttachMove();
  c->AddComponent(new app::actor::ActorComponentForAttackAction);
  c->AddComponent(new app::actor::CharacterComponentForAttackHoming);
  auto* target = new app::actor::ActorComponentForActionTarget;
  target->has_target = 1;
  target->target_point[2] = 5.0f;
  c->AddComponent(target);
  auto* b = new Battle(c.get());
  FUZZ_CHECK(c->SetStateBehaviorComponent(b));
  const uint32_t key = qor::util::NameHash(kBehaviors[which % 5]);
  c->OnStateEnter(key);
  const app::actor::BehaviorBlock view(block.data(), static_cast<uint32_t>(block.size()));
  const size_t pick = name % (kEventCount + kConditionCount);
  if (pick < kEventCount) {
    FUZZ_CHECK(b->HandleBehaviorEventBlock(qor::util::NameHash("character"), qor::util::NameHash(kEvents[pick]),
                                           view, 0));
  } else {
    bool answer = false;
    FUZZ_CHECK(b->QueryBehaviorConditionBlock(qor::util::NameHash("behavior"),
                                              qor::util::NameHash(kConditions[pick - kEventCount]), view, &answer));
  }
  for (int frame = 0; frame < 3; ++frame) {
    c->AcceptStateChange(key);
    c->OnBehaviorUpdate(0.016666666f);
  }
  c->OnStateExit(key);
  return 0;
}
