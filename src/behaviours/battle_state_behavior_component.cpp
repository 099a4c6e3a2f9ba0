#include "behaviours/battle_state_behavior_component.h"

#include <cmath>
#include <iterator>
#include <string_view>

#include "behaviours/behavior_keys.h"
#include "behaviours/behavior_support.h"
#include "behaviours/common/common_behaviors.h"
#include "behaviours/locomotion/floating_locomotion.h"
#include "behaviours/locomotion/ground_locomotion.h"
#include "behaviours/locomotion/strafe_locomotion.h"
#include "behaviours/shooting/shooting_attack.h"
#include "entity/animation/animation_layer.h"
#include "entity/animation/animation_set.h"
#include "entity/animation/entity_animation.h"
#include "entity/core/entity_operations.h"

namespace app::actor {

using Battle = CharacterComponentForBattleStateBehavior;

const zk::TypeTag Battle::kTypeTag{"app::actor::CharacterComponentForBattleStateBehavior"};
const zk::TypeTag Battle::BehaviorWorkForAttack::kTypeTag{"BehaviorWorkForAttack"};
const zk::TypeTag Battle::BehaviorWorkForApproachAttack::kTypeTag{"BehaviorWorkForApproachAttack"};
const zk::TypeTag Battle::BehaviorWorkForAerialApproachAttack::kTypeTag{"BehaviorWorkForAerialApproachAttack"};
const zk::TypeTag Battle::BehaviorWorkForApproachWarp::kTypeTag{"BehaviorWorkForApproachWarp"};
const zk::TypeTag Battle::BehaviorWorkForAvoid::kTypeTag{"BehaviorWorkForAvoid"};
const zk::TypeTag Battle::BehaviorWorkForLocationWarp::kTypeTag{"BehaviorWorkForLocationWarp"};
const zk::TypeTag Battle::BehaviorWorkForLandingWarp::kTypeTag{"BehaviorWorkForLandingWarp"};
const zk::TypeTag Battle::BehaviorWorkForSneakingBarrel::kTypeTag{"BehaviorWorkForSneakingBarrel"};
const zk::TypeTag Battle::BehaviorWorkForTakedownAttack::kTypeTag{"BehaviorWorkForTakedownAttack"};

Battle::CharacterComponentForBattleStateBehavior(Character* owner) : CharacterComponentForStateBehavior(owner) {}

void Battle::ResetBehaviorWorks() {
  CharacterComponentForStateBehavior::ResetBehaviorWorks();
  battle_work = nullptr;
}

void Battle::UnmarkBehaviorWorks() {
  CharacterComponentForStateBehavior::UnmarkBehaviorWorks();
  keep_battle_work = 0;
}

void Battle::ReleaseUnmarkedWorks(bool begun) {
  CharacterComponentForStateBehavior::ReleaseUnmarkedWorks(begun);
  if (keep_battle_work == 0) battle_work = nullptr;
}

namespace {

// The switches over the key hashes, each part in its own file.
Battle::EnterStep SwitchBattleEnterStep(uint32_t key) {
  namespace k = behavior_key;
  switch (key) {
    case k::kCommonAttack:
      return &behaviors::EnterCommonAttack;
    case k::kCommonApproachAttack:
      return &behaviors::EnterCommonApproachAttack;
    case k::kCommonAerialApproachAttack:
      return &behaviors::EnterCommonAerialApproachAttack;
    case k::kCommonApproachWarp:
      return &behaviors::EnterCommonApproachWarp;
    case k::kCommonAvoid:
      return &behaviors::EnterCommonAvoid;
    case k::kCommonGroundMove:
      return &behaviors::EnterCommonGroundMove;
    case k::kCommonGroundMoveLoop:
      return &behaviors::EnterCommonGroundMoveLoop;
    case k::kCommonStrafeAttack:
      return &behaviors::EnterCommonStrafeAttack;
    default:
      if (Battle::EnterStep enter = behaviors::FindAerialBattleEnterStep(key)) return enter;
      if (Battle::EnterStep enter = behaviors::FindSneakingEnterStep(key)) return enter;
      return behaviors::FindShootingEnterStep(key);
  }
}

// The switches' answers for every battle key, in an open-addressed table the key's hash
// picks a slot of (a behaviour starts at every state change of every character, and the
// switch chain costs a search in each of its four parts for the keys it does not hold).
// Only keys listed in kBattleNames are looked up in the switches, so every battle key
// with an enter step must be listed there.
class BattleEnterTable {
 public:
  BattleEnterTable() {
    for (std::string_view name : behavior_key::kBattleNames) {
      const uint32_t key = qor::util::NameHash(name);
      Battle::EnterStep enter = SwitchBattleEnterStep(key);
      if (enter == nullptr) continue;
      uint32_t at = SlotOf(key);
      while (slots_[at].enter != nullptr) at = (at + 1) & (kSlots - 1);
      slots_[at] = {key, enter};
    }
  }
  Battle::EnterStep Find(uint32_t key) const {
    for (uint32_t at = SlotOf(key);; at = (at + 1) & (kSlots - 1)) {
      const Slot& slot = slots_[at];
      if (slot.enter == nullptr || slot.key == key) return slot.enter;
    }
  }

 private:
  // About four times the battle keys, so that nearly every look-up ends at its first slot and
  // an empty slot always ends a probe.
  static constexpr uint32_t kSlots = 128;
  static_assert(std::size(behavior_key::kBattleNames) * 2 < kSlots);
  static uint32_t SlotOf(uint32_t key) { return (key * 0x9E3779B1u) >> 25; }
  struct Slot {
    uint32_t key = 0;
    Battle::EnterStep enter = nullptr;
  };
  Slot slots_[kSlots];
};

}  // namespace

Battle::EnterStep Battle::FindBattleEnterStep(uint32_t key) {
  static const BattleEnterTable table;
  return table.Find(key);
}

bool Battle::BeginBehavior(uint32_t key) {
  if (EnterStep enter = FindBattleEnterStep(key)) {
    enter(this);
    return true;
  }
  return CharacterComponentForStateBehavior::BeginBehavior(key);
}

void Battle::LeaveBehavior(float step) {
  RunBehaviorTurn(step);
  CharacterComponentForStateBehavior::LeaveBehavior(step);
}

void Battle::SetBehaviorTurn(float speed, float tolerance, float time_left) {
  turn_speed = speed;
  turn_tolerance = tolerance;
  turn_time_left = time_left;
}

void Battle::RunBehaviorTurn(float step) {
  if (!(turn_time_left > 0.0f)) return;
  turn_time_left -= step;
  Character* owner = owner_character();
  const auto* target = owner->FindComponent<ActorComponentForActionTarget>();
  if (target == nullptr || target->has_target == 0) return;
  float point[3];
  if (target->target_actor_id == 0) {
    point[0] = target->target_point[0], point[1] = target->target_point[1], point[2] = target->target_point[2];
  } else {
    const auto* actor = static_cast<const Actor*>(core::FindActorById(target->target_actor_id));
    if (actor == nullptr || !actor->HasTypeName(Actor::kTypeHash)) return;
    point[0] = actor->position()[0], point[1] = actor->position()[1], point[2] = actor->position()[2];
  }
  const float* p = owner->position();
  const float dx = point[0] - p[0], dy = point[1] - p[1], dz = point[2] - p[2];
  const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (length <= behaviors::kTiny) return;
  const float target_yaw = std::atan2(dx / length, dz / length);
  const float diff = behaviors::FoldedDifference(owner->root_yaw(), target_yaw);
  if (std::fabs(diff) <= turn_tolerance) return;
  const float desired = diff > 0.0f ? target_yaw - turn_tolerance : target_yaw + turn_tolerance;
  owner->TurnToward(desired, step * turn_speed);
}

bool Battle::QueryBehaviorCondition(uint32_t category, uint32_t name, const void* data, uint32_t size,
                                    bool* result) {
  return QueryBehaviorConditionBlock(category, name, BehaviorBlock(data, size), result);
}

bool Battle::HandleBehaviorEvent(uint32_t category, uint32_t name, const void* data, uint32_t size, uint32_t layer) {
  return HandleBehaviorEventBlock(category, name, BehaviorBlock(data, size), static_cast<int32_t>(layer));
}


}  // namespace app::actor
