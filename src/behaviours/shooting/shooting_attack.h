#pragma once
// The shooting attacks of ranged attackers: a standing shot (COMMON_SHOOTING_ATTACK), a
// shot while side-stepping on the ground (COMMON_TARGETING_GROUND_MOVE) and a shot while
// circling the target (COMMON_WHIRL_SHOOTING_ATTACK). They are attack works (the attack
// work's target, follow-ups and end) that turn the body toward the target and point the
// aiming IK job at it every frame; the state machine ends them.
//
// The aim job is given by the character's motion event of the category "collision"
// named "SetShootingAimJob" (block: f32 turn rate, f32 and u32 of the aiming state, u32
// job kind, u8 no-body-turn), once per shot. The stand-in physics jobs have no IK solver:
// an aim job counts as having reached its target once it is on and fully blended in.
#include <cstdint>

#include "actors/actor_physics.h"
#include "behaviours/attack_work.h"
#include "behaviours/behavior_block.h"
#include "runtime/name_hash.h"

namespace app::actor::behaviors {

inline constexpr uint32_t kCommonShootingAttack = qor::util::NameHashConst("COMMON_SHOOTING_ATTACK");
inline constexpr uint32_t kCommonTargetingGroundMove = qor::util::NameHashConst("COMMON_TARGETING_GROUND_MOVE");
inline constexpr uint32_t kCommonWhirlShootingAttack = qor::util::NameHashConst("COMMON_WHIRL_SHOOTING_ATTACK");
inline constexpr uint32_t kSetShootingAimJobEvent = qor::util::NameHashConst("SetShootingAimJob");
// The form record's default aim turn rate (radians per frame): a field of our own.
inline constexpr uint32_t kFormAimTurnRate = 35;
// The blend of the aim job's switch-off at a shot's exit, in frames.
inline constexpr float kAimJobOffFrames = 10.0f;

class BehaviorWorkForShootingAttack : public AttackWork {
 public:
  static const zk::TypeTag kTypeTag;
  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || AttackWork::IsA(tag); }

  ActorPhysics::Job* aimJob = nullptr;  // the aiming IK job while the shot aims
  // The aiming state: the turn rate (radians per frame), the event's f32 and u32 that
  // follow it, and whether the body stays unturned.
  float aimTurnRate = 0.0f;
  float aimValue = 0.0f;
  uint32_t aimWord = 0;
  uint8_t noBodyTurn = 0;
};

class BehaviorWorkForTargetingGroundMove : public BehaviorWorkForShootingAttack {
 public:
  static const zk::TypeTag kTypeTag;
  bool IsA(const zk::TypeTag* tag) const override {
    return tag == &kTypeTag || BehaviorWorkForShootingAttack::IsA(tag);
  }
  // 0 forward, 1 backward, 2 along +x, 3 along -x (the character's frame), 4 no step.
  uint32_t stepDirection = 0;
};

class BehaviorWorkForWhirlShootingAttack : public BehaviorWorkForShootingAttack {
 public:
  static const zk::TypeTag kTypeTag;
  bool IsA(const zk::TypeTag* tag) const override {
    return tag == &kTypeTag || BehaviorWorkForShootingAttack::IsA(tag);
  }
  uint32_t whirlPhase = 0;  // 0 waiting, 1 launch requested, 2 circling, 3 ended
  float launchSpeed = 0.0f;
  float sideLimit = 0.0f;
  float sideAccel = 0.0f;
  float sideBrake = 0.0f;
  uint8_t clockwise = 0;
};

// The side-step of the targeting ground move for d, the input's world yaw negated and
// folded above -pi: 2 (+x) for d in [-3 pi/4, -pi/4], 3 (-x) in [pi/4, 3 pi/4], else 1
// (backward) when |d| >= pi/4, else 0 (forward).
uint32_t TargetingStepDirection(float d);

// The aim turn rate: the first positive of the StandardAction's aim turn rate, the
// status's aerial one (while the AttackAction's attacks-used counter is not 0), the
// StandardAction's turn rate; else the form record's default (also when 0).
void ChooseAimTurnRate(CharacterComponentForBattleStateBehavior* component, BehaviorWorkForShootingAttack* work);
// Points the aim job at the shot's target and turns the body toward it at the aim turn
// rate; with hold_aim the body waits while the aim job has not reached the target, and
// nothing at all happens without an aim job. Writes the target yaw and what is left of
// the turn to the outputs given (null: none).
void UpdateShootingAim(CharacterComponentForBattleStateBehavior* component, BehaviorWorkForShootingAttack* work,
                       float elapsed, bool hold_aim, float* out_yaw, float* out_remaining);
// The aim job's target: the current shot's target point (false when the current work is
// not a shooting work with a target). Context: the state behaviour component.
bool ShotTargetLookCallback(void* context, float out_point[3]);
bool GetCurrentShotTargetOffset(CharacterComponentForStateBehavior* component, const float origin[3], float out[3]);
// Takes the shot's aim job and aiming state once: only while the current work is a
// shooting work without an aim job.
void SetShootingAimJob(CharacterComponentForBattleStateBehavior* component, float aim_turn_rate, float value,
                       uint32_t word, uint32_t job_kind, uint8_t no_body_turn);

// The battle component's entries: the enter steps of the three keys (null for others),
// the events SET_WHIRL_SHOT, END_WHIRL_SHOT (category "character") and SetShootingAimJob
// (category "collision"), and the condition TARGETING_MOVE_RESULT (category "behavior").
// Each answers false for names it does not know.
using ShootingEnterStep = void (*)(CharacterComponentForBattleStateBehavior* component);
ShootingEnterStep FindShootingEnterStep(uint32_t key);
bool HandleShootingEvent(CharacterComponentForBattleStateBehavior* component, uint32_t category, uint32_t name,
                         BehaviorBlock block);
bool QueryShootingCondition(CharacterComponentForBattleStateBehavior* component, uint32_t category, uint32_t name,
                            BehaviorBlock block, bool* result);

}  // namespace app::actor::behaviors
