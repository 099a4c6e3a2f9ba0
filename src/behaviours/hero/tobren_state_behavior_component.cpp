// The hero's component: his behaviour keys, the extra-mode commands, the conditions about
// his works and modes, and his motions' events (category "character_unique").
#include "behaviours/hero/tobren_state_behavior_component.h"

#include <cmath>

#include "behaviours/hero/extra_mode_control.h"
#include "behaviours/hero/hero_behaviors.h"
#include "characters/character.h"

namespace app::actor {

using Tobren = CharacterTobrenComponentForStateBehavior;

const zk::TypeTag Tobren::kTypeTag{"app::actor::CharacterTobrenComponentForStateBehavior"};
const zk::TypeTag Tobren::BehaviorWorkForHookingArm::kTypeTag{"BehaviorWorkForHookingArm"};
const zk::TypeTag Tobren::BehaviorWorkForHookingJump::kTypeTag{"BehaviorWorkForHookingJump"};
const zk::TypeTag Tobren::BehaviorWorkForHookingRocket::kTypeTag{"BehaviorWorkForHookingRocket"};
const zk::TypeTag Tobren::BehaviorWorkForHookingTarzan::kTypeTag{"BehaviorWorkForHookingTarzan"};
const zk::TypeTag Tobren::BehaviorWorkForHovering::kTypeTag{"BehaviorWorkForHovering"};
const zk::TypeTag Tobren::BehaviorWorkForForm3RushMove::kTypeTag{"BehaviorWorkForForm3RushMove"};
const zk::TypeTag Tobren::BehaviorWorkForForm2ClairvoyanceSnipe::kTypeTag{"BehaviorWorkForForm2ClairvoyanceSnipe"};
const zk::TypeTag Tobren::BehaviorWorkForCommonSensationWarp::kTypeTag{"BehaviorWorkForCommonSensationWarp"};
const zk::TypeTag Tobren::BehaviorWorkForCommonKorrabashAttack::kTypeTag{"BehaviorWorkForCommonKorrabashAttack"};
const zk::TypeTag Tobren::BehaviorWorkForReticleAttack::kTypeTag{"BehaviorWorkForReticleAttack"};

namespace {
using qor::util::NameHashConst;
using namespace behaviors::hero;
using ArmWork = Tobren::BehaviorWorkForHookingArm;
using JumpWork = Tobren::BehaviorWorkForHookingJump;
using RocketWork = Tobren::BehaviorWorkForHookingRocket;
using HoverWork = Tobren::BehaviorWorkForHovering;
using RushWork = Tobren::BehaviorWorkForForm3RushMove;
using SnipeWork = Tobren::BehaviorWorkForForm2ClairvoyanceSnipe;
using WarpWork = Tobren::BehaviorWorkForCommonSensationWarp;
using KorrabashWork = Tobren::BehaviorWorkForCommonKorrabashAttack;

namespace cmd {
constexpr uint32_t kStartExtraMode = NameHashConst("START_EXTRA_MODE");
constexpr uint32_t kEndExtraMode = NameHashConst("END_EXTRA_MODE");
constexpr uint32_t kSetSlowTimeGuard = NameHashConst("SET_SLOW_TIME_GUARD");
constexpr uint32_t kClearSlowTimeGuard = NameHashConst("CLEAR_SLOW_TIME_GUARD");
}  // namespace cmd

namespace cond {
constexpr uint32_t kIsKorrabashReturn = NameHashConst("IS_KORRABASH_RETURN");
constexpr uint32_t kHookArmCanHook = NameHashConst("HOOK_ARM_CAN_HOOK");
constexpr uint32_t kHookArmReleased = NameHashConst("HOOK_ARM_RELEASED");
constexpr uint32_t kHookArmFlagA = NameHashConst("HOOK_ARM_FLAG_A");
constexpr uint32_t kHookArmHasTarget = NameHashConst("HOOK_ARM_HAS_TARGET");
constexpr uint32_t kHookRocketTimerZero = NameHashConst("HOOK_ROCKET_TIMER_ZERO");
constexpr uint32_t kHookRocketFlagB = NameHashConst("HOOK_ROCKET_FLAG_B");
constexpr uint32_t kTarzanArrived = NameHashConst("TARZAN_ARRIVED");
constexpr uint32_t kIsExtraMode = NameHashConst("IS_EXTRA_MODE");
constexpr uint32_t kReticleOnSwingRoute = NameHashConst("RETICLE_ON_SWING_ROUTE");
constexpr uint32_t kHookArmIsLeft = NameHashConst("HOOK_ARM_IS_LEFT");
}  // namespace cond

namespace ev {
constexpr uint32_t kReticleRequestClear = NameHashConst("RETICLE_REQUEST_CLEAR");
constexpr uint32_t kReticleRequestSet = NameHashConst("RETICLE_REQUEST_SET");
constexpr uint32_t kReticleRequestPoint = NameHashConst("RETICLE_REQUEST_POINT");
constexpr uint32_t kKorrabashRiseRequest = NameHashConst("KORRABASH_RISE_REQUEST");
constexpr uint32_t kKorrabashRise = NameHashConst("KORRABASH_RISE");
constexpr uint32_t kKorrabashReturn = NameHashConst("KORRABASH_RETURN");
constexpr uint32_t kStageAttackSphere = NameHashConst("STAGE_ATTACK_SPHERE");
constexpr uint32_t kHookArmMotionTimeA = NameHashConst("HOOK_ARM_MOTION_TIME_A");
constexpr uint32_t kHookArmMotionTimeB = NameHashConst("HOOK_ARM_MOTION_TIME_B");
constexpr uint32_t kHookArmMotionFrames = NameHashConst("HOOK_ARM_MOTION_FRAMES");
constexpr uint32_t kHookJumpSwingParams = NameHashConst("HOOK_JUMP_SWING_PARAMS");
constexpr uint32_t kHookRocketRangeParams = NameHashConst("HOOK_ROCKET_RANGE_PARAMS");
constexpr uint32_t kHoveringParams = NameHashConst("HOVERING_PARAMS");
constexpr uint32_t kSensationWarpGo = NameHashConst("SENSATION_WARP_GO");
constexpr uint32_t kClairvoyanceSnipeFire = NameHashConst("CLAIRVOYANCE_SNIPE_FIRE");
constexpr uint32_t kRushMoveTime = NameHashConst("RUSH_MOVE_TIME");
constexpr uint32_t kRushMoveGo = NameHashConst("RUSH_MOVE_GO");
}  // namespace ev

// Status state bit that keeps the hook from being taken, and the slow-time guard's bar.
constexpr uint32_t kStatusNoHook = 0x20;
constexpr uint32_t kStatusNoSlowTimeGuard = 0x200000;

float D(BehaviorBlock k, uint32_t i) { return k.F32(4 * i); }

Tobren::EnterStepFn FindHeroEnter(uint32_t key);
}  // namespace

Tobren::CharacterTobrenComponentForStateBehavior(Character* owner) : CharacterComponentForBattleStateBehavior(owner) {}

namespace {
Tobren::EnterStepFn FindHeroEnter(uint32_t key) {
  switch (key) {
    case kHookingArm:
      return &EnterHookingArm;
    case kHookingJump:
      return &EnterHookingJump;
    case kHookingRocket:
      return &EnterHookingRocket;
    case kHookingTarzan:
      return &EnterHookingTarzan;
    case kHookingTarzanSwing:
      return &EnterHookingTarzanSwing;
    case kHovering:
      return &EnterHovering;
    case kForm3RushMove:
      return &EnterForm3RushMove;
    case kReticleAttack:
      return &EnterReticleAttack;
    case kSuspendGravity:
      return &EnterSuspendGravity;
    case kKorrabashAttack:
      return &EnterKorrabashAttack;
    case kSensationWarp:
      return &EnterSensationWarp;
    case kClairvoyanceSnipe:
      return &EnterClairvoyanceSnipe;
    default:
      return nullptr;
  }
}
}  // namespace

bool Tobren::BeginBehavior(uint32_t key) {
  if (EnterStepFn enter = FindHeroEnter(key)) {
    enter(this);
    return true;
  }
  return CharacterComponentForBattleStateBehavior::BeginBehavior(key);
}

bool Tobren::ExecuteBehaviorCommand(uint32_t category, uint32_t name, const void* data) {
  if (category != ActionCategory::kCharacter)
    return CharacterComponentForBattleStateBehavior::ExecuteBehaviorCommand(category, name, data);
  Character* owner = owner_character();
  CharacterTobrenComponentForExtraModeControl* mode = GetTobrenExtraModeControl(owner);
  CharacterStatus* status = owner->character_status();
  switch (name) {
    case cmd::kStartExtraMode: {
      if (mode == nullptr || data == nullptr) return true;
      const uint32_t which = BehaviorBlock(data, 4).U32(0);
      if (which == extra_mode::kReticleMode) mode->StartReticleMode();
      else if (which == extra_mode::kSlowTimeMode) mode->StartSlowTimeMode();
      return true;
    }
    case cmd::kEndExtraMode:
      if (mode != nullptr) mode->EndExtraModes();
      return true;
    case cmd::kSetSlowTimeGuard:
      if (mode != nullptr && mode->slowTimeModeOn != 0 && owner->form_index() == 0 && status != nullptr &&
          ((status->flags_word | status->state_word) & kStatusNoSlowTimeGuard) == 0)
        status->slow_time_guard = 1;
      return true;
    case cmd::kClearSlowTimeGuard:
      if (status != nullptr) status->slow_time_guard = 0;
      return true;
    default:
      return CharacterComponentForBattleStateBehavior::ExecuteBehaviorCommand(category, name, data);
  }
}

bool Tobren::QueryBehaviorConditionBlock(uint32_t category, uint32_t name, BehaviorBlock k, bool* result) {
  if (category != ActionCategory::kCharacter)
    return CharacterComponentForBattleStateBehavior::QueryBehaviorConditionBlock(category, name, k, result);
  Character* owner = owner_character();
  const ArmWork* arm = TobrenWorkAs<ArmWork>();
  const RocketWork* rocket = TobrenWorkAs<RocketWork>();
  // A condition whose work is not current leaves the answer as it was.
  auto answer = [result](bool value) {
    if (result != nullptr) *result = value;
  };
  switch (name) {
    case cond::kIsKorrabashReturn:
      if (const KorrabashWork* w = TobrenWorkAs<KorrabashWork>()) answer(w->riseStep == 3);
      return true;
    case cond::kHookArmCanHook:
      if (arm != nullptr) {
        const CharacterStatus* status = owner->character_status();
        const bool barred = status != nullptr && ((status->flags_word | status->state_word) & kStatusNoHook) != 0;
        answer((arm->data.resultFlags & HookingArmData::kGroundAhead) != 0 && !barred);
      }
      return true;
    case cond::kHookArmReleased:
      if (arm != nullptr) answer((arm->data.resultFlags & HookingArmData::kFailed) != 0);
      return true;
    case cond::kHookArmFlagA:
      if (arm != nullptr) answer((arm->data.phaseFlags & HookingArmData::kPulling) != 0);
      return true;
    case cond::kHookArmHasTarget:
      if (arm != nullptr) answer(arm->data.hookedActorId != 0);
      return true;
    case cond::kHookRocketTimerZero:
      if (rocket != nullptr) answer(rocket->data.climbDuration == 0.0f);
      return true;
    case cond::kHookRocketFlagB:
      if (rocket != nullptr) answer((rocket->data.wallFlags & HookingRocketData::kWallHit) != 0);
      return true;
    case cond::kTarzanArrived:
      if (const SwingWork* w = TobrenWorkAs<SwingWork>(); w != nullptr && k.Holds(1)) {
        const bool arrived = (w->swingFlags & SwingWork::kArrived) != 0;
        answer(k.U8(0) != 0 ? arrived : !arrived);
      }
      return true;
    case cond::kIsExtraMode: {
      const CharacterTobrenComponentForExtraModeControl* mode = GetTobrenExtraModeControl(owner);
      if (mode == nullptr || !k.Holds(4)) return true;
      const uint32_t which = k.U32(0);
      if (which == extra_mode::kReticleMode) answer(mode->reticleModeOn != 0);
      else if (which == extra_mode::kSlowTimeMode) answer(mode->slowTimeModeOn != 0);
      else if (which == extra_mode::kAnyExtraMode) answer(mode->reticleModeOn != 0 || mode->slowTimeModeOn != 0);
      return true;
    }
    case cond::kReticleOnSwingRoute:
      if (const auto* reticle = owner->FindComponent<CharacterComponentForTargetingReticle>();
          reticle != nullptr && k.Holds(1))
        answer(k.U8(0) != 0 ? reticle->swing_route_id != 0 : reticle->swing_route_id == 0);
      return true;
    case cond::kHookArmIsLeft:
      answer(nextArmIsLeft != 0);
      return true;
    default:
      return CharacterComponentForBattleStateBehavior::QueryBehaviorConditionBlock(category, name, k, result);
  }
}

bool Tobren::HandleBehaviorEventBlock(uint32_t category, uint32_t name, BehaviorBlock k, int32_t layer) {
  if (category != tobren::kCharacterUnique)
    return CharacterComponentForBattleStateBehavior::HandleBehaviorEventBlock(category, name, k, layer);
  Character* owner = owner_character();
  ArmWork* arm = TobrenWorkAs<ArmWork>();
  ReticleAttackWork* reticle = BattleWorkAs<ReticleAttackWork>();
  switch (name) {
    case ev::kReticleRequestClear:
      if (reticle != nullptr) reticle->launchState = 0;
      return true;
    case ev::kReticleRequestSet:
      if (reticle != nullptr) reticle->launchState = 1;
      return true;
    case ev::kReticleRequestPoint:
      if (reticle != nullptr && k.Holds(16)) {
        reticle->launchState = 0;
        reticle->launchSpeed = D(k, 0);
        reticle->cruiseSpeed = D(k, 1);
        reticle->cruiseAcceleration = D(k, 2);
        reticle->drag = D(k, 3);
      }
      return true;
    case ev::kKorrabashRiseRequest:
      if (KorrabashWork* w = TobrenWorkAs<KorrabashWork>(); w != nullptr && k.Holds(12)) {
        w->riseMode = 1;
        for (uint32_t i = 0; i < 3; ++i) w->riseHeights[i] = D(k, i);
      }
      return true;
    case ev::kKorrabashRise:
      if (KorrabashWork* w = TobrenWorkAs<KorrabashWork>()) w->riseStep = 1;
      return true;
    case ev::kKorrabashReturn:
      if (KorrabashWork* w = TobrenWorkAs<KorrabashWork>()) w->riseStep = 3;
      return true;
    case ev::kStageAttackSphere: {
      CharacterStatus* status = owner->character_status();
      if (status != nullptr && k.Holds(8) && status->PassesStageGate(k.U32(0)))
        status->AddCharacterAttackSphere(owner->position(), 1.0f, 0, 0, k.U32(4));
      return true;
    }
    case ev::kHookArmMotionTimeA:
      if (arm != nullptr && k.Holds(4)) arm->data.brakeDuration = MotionFramesToSeconds(owner, layer, D(k, 0));
      return true;
    case ev::kHookArmMotionTimeB:
      if (arm != nullptr && k.Holds(8)) {
        arm->data.reachDuration = MotionFramesToSeconds(owner, layer, D(k, 0));
        arm->data.pullSpeed = D(k, 1);
      }
      return true;
    case ev::kHookArmMotionFrames:
      if (arm != nullptr && k.Holds(8)) {
        arm->data.turnDuration = MotionFramesToSeconds(owner, layer, D(k, 0)) * 60.0f;
        arm->data.releaseParam = k.U32(4);
      }
      return true;
    case ev::kHookJumpSwingParams:
      if (JumpWork* w = TobrenWorkAs<JumpWork>(); w != nullptr && k.Holds(20)) {
        w->data.duration = D(k, 0);
        w->data.launchTime = D(k, 1);
        w->data.gravityScale = owner->ScaleBySpeed(D(k, 2));
        w->data.upwardSpeed = D(k, 3);
        w->data.forwardSpeed = D(k, 4);
      }
      return true;
    case ev::kHookRocketRangeParams:
      if (RocketWork* w = TobrenWorkAs<RocketWork>(); w != nullptr && k.Holds(44)) {
        const CharacterStatus* status = owner->character_status();
        const uint32_t gate = k.U32(0);
        if (gate == 0 || (status != nullptr && status->PassesStageGate(gate))) {
          HookingRocketData& r = w->data;
          r.endPitch = D(k, 1);
          r.endSpeed = D(k, 2);
          r.launchSpeed = D(k, 3);
          r.upperPitch = -std::fmin(D(k, 4), D(k, 5));
          r.lowerPitch = -std::fmax(D(k, 4), D(k, 5));
          r.glideBrake = D(k, 6);
          r.turnRate = D(k, 7) / 60.0f;
          r.gravityLevel = D(k, 8);
          r.gravityBackward = D(k, 9);
          r.gravityForward = D(k, 10);
        }
      }
      return true;
    case ev::kHoveringParams:
      if (HoverWork* w = TobrenWorkAs<HoverWork>(); w != nullptr && k.Holds(44)) {
        w->brakeTime = MotionFramesToSeconds(owner, layer, D(k, 0));
        w->carryFactor = D(k, 1);
        w->steerSpeed = D(k, 2);
        w->baseSpeed = D(k, 3);
        w->steerAccel = D(k, 4);
        w->brakeRate = D(k, 5);
        w->gravityBase = D(k, 6);
        w->startFallSpeed = D(k, 7);
        w->turnRateSide = D(k, 8);
        w->turnRateBack = D(k, 9);
        const CharacterStatus* status = owner->character_status();
        w->glideTime = status != nullptr ? status->ApplyModifier(1, D(k, 10)) : D(k, 10);
      }
      return true;
    case ev::kSensationWarpGo:
      if (WarpWork* w = TobrenWorkAs<WarpWork>(); w != nullptr && k.Holds(4)) {
        w->warpFlags |= WarpWork::kGo;
        w->warpDistance = D(k, 0);
      }
      return true;
    case ev::kClairvoyanceSnipeFire:
      if (SnipeWork* w = TobrenWorkAs<SnipeWork>(); w != nullptr && k.Holds(8)) {
        w->snipeFlags |= SnipeWork::kFire;
        w->snipeAttack = k.U32(0);
        w->coneCos = std::cos(D(k, 1));
      }
      return true;
    case ev::kRushMoveTime:
      if (RushWork* w = TobrenWorkAs<RushWork>(); w != nullptr && k.Holds(4))
        w->rushMotionTime = MotionFramesToSeconds(owner, layer, D(k, 0));
      return true;
    case ev::kRushMoveGo:
      if (RushWork* w = TobrenWorkAs<RushWork>(); w != nullptr && k.Holds(8)) {
        w->rushSpeed = D(k, 0);
        w->rushDrive = D(k, 1);
        w->rushFlags |= RushWork::kGo;
      }
      return true;
    default:
      return CharacterComponentForBattleStateBehavior::HandleBehaviorEventBlock(category, name, k, layer);
  }
}

}  // namespace app::actor
