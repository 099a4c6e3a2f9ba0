#pragma once
// The attack work every attack behaviour shares: set up on enter, updated each frame,
// ended on exit. It finds and tracks the attack's target, opens and closes the follow-up
// windows the motion events ask for, and steers the attacker through its AttackHoming
// component (a timed turn and a timed, eased lunge).
#include <cstdint>

#include "behaviours/battle_state_behavior_component.h"

namespace app::actor {

using AttackWork = CharacterComponentForBattleStateBehavior::BehaviorWorkForAttack;
using ApproachAttackWork = CharacterComponentForBattleStateBehavior::BehaviorWorkForApproachAttack;

// The fields of an attack record the behaviours read; a character without an attack
// table or entry, or with an entry too short for the layout (0x32 bytes), gets the
// defaults (distances 200, cone pi, everything else 0).
struct AttackRecordView {
  static constexpr uint32_t kSize = 0x32;
  bool present = false;
  float word0 = 0.0f;
  float distance_a = 200.0f, distance_b = 200.0f, distance_c = 200.0f;
  float cone = 3.14159265f;
  uint32_t search_request = 0;
  float search_a = 0.0f, search_b = 0.0f;
  float max_lunge = 0.0f, stop_distance = 0.0f, turn_angle = 0.0f, free_lunge = 0.0f;
  uint8_t flag_a = 0;
  uint8_t fixed_lunge = 0;
};
AttackRecordView ReadAttackRecord(Character* owner, uint32_t attack_id);

void SetUpAttackWork(CharacterComponentForBattleStateBehavior* component, AttackWork* work, bool continued,
                     bool keep_limit);
void UpdateAttackWork(CharacterComponentForBattleStateBehavior* component, float elapsed, AttackWork* work);
void EndAttackWork(CharacterComponentForBattleStateBehavior* component, AttackWork* work);
void ResetAttackComponent(CharacterComponentForBattleStateBehavior* component);
bool GetAttackWorkTargetPosition(CharacterComponentForBattleStateBehavior* component, float out[3],
                                 const AttackWork* work);
void SetAttackStateBit(CharacterComponentForBattleStateBehavior* component, AttackWork* work, uint32_t name,
                       bool open);
void SetUpAttackHomingWork(CharacterComponentForBattleStateBehavior* component, AttackWork* work, float duration,
                           uint32_t kind);
void RefreshAttackTarget(CharacterComponentForBattleStateBehavior* component, AttackWork* work);
void RefreshAttackInput(CharacterComponentForBattleStateBehavior* component, AttackWork* work);
void UpdateAttackHoming(CharacterComponentForBattleStateBehavior* component, float elapsed, AttackWork* work);
bool UpdateApproachAttack(CharacterComponentForBattleStateBehavior* component, ApproachAttackWork* work,
                          float elapsed);

// The world position of a target shape that counts (enabled, its group enabled, a
// non-zero id); false otherwise.
bool FindTargetShapePosition(uint32_t shape_id, float out[3]);

}  // namespace app::actor
