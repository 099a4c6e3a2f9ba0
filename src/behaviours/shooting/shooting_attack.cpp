#include "behaviours/shooting/shooting_attack.h"

#include <algorithm>
#include <cmath>

#include "actors/actor_component.h"
#include "behaviours/behavior_support.h"
#include "behaviours/locomotion/ground_locomotion.h"
#include "behaviours/locomotion/strafe_locomotion.h"
#include "characters/character.h"
#include "entity/core/entity_operations.h"

namespace app::actor::behaviors {

const zk::TypeTag BehaviorWorkForShootingAttack::kTypeTag{"BehaviorWorkForShootingAttack"};
const zk::TypeTag BehaviorWorkForTargetingGroundMove::kTypeTag{"BehaviorWorkForTargetingGroundMove"};
const zk::TypeTag BehaviorWorkForWhirlShootingAttack::kTypeTag{"BehaviorWorkForWhirlShootingAttack"};

namespace {
using Battle = CharacterComponentForBattleStateBehavior;
using ShotWork = BehaviorWorkForShootingAttack;
using TargetingWork = BehaviorWorkForTargetingGroundMove;
using WhirlWork = BehaviorWorkForWhirlShootingAttack;
using qor::util::NameHashConst;

constexpr uint32_t kSetWhirlShot = NameHashConst("SET_WHIRL_SHOT");
constexpr uint32_t kEndWhirlShot = NameHashConst("END_WHIRL_SHOT");
constexpr uint32_t kTargetingMoveResult = NameHashConst("TARGETING_MOVE_RESULT");
// The step directions by key, in direction order.
constexpr uint32_t kDirectionKeys[5] = {NameHashConst("FRONT"), NameHashConst("BACK"), NameHashConst("LEFT"),
                                        NameHashConst("RIGHT"), NameHashConst("NONE")};
constexpr uint32_t kNoStep = 4;
constexpr float kQuarterPi = 0.7853982f;
constexpr float kThreeQuarterPi = 2.3561945f;

Battle* AsBattle(CharacterComponentForStateBehavior* c) { return static_cast<Battle*>(c); }

const ShotWork* CurrentShot(CharacterComponentForStateBehavior* component) {
  if (component == nullptr || !component->IsA(&Battle::kTypeTag)) return nullptr;
  const ShotWork* work = AsBattle(component)->BattleWorkAs<ShotWork>();
  return work != nullptr && work->hasTarget != 0 ? work : nullptr;
}

// The stance filter of the motion events: passes without a check, or without a
// StandardAction component, or when its stance is the block's.
bool PassesStance(const Character* owner, uint8_t check, uint8_t stance) {
  if (check == 0) return true;
  const auto* action = owner->FindComponent<ActorComponentForStandardAction>();
  return action == nullptr || action->stance == stance;
}

// An aim job has reached its target once it is on and its blend has run out.
bool AimJobOnTarget(const ActorPhysics::Job* job) { return job->active != 0 && job->blend_frames <= 0.0f; }

// Updates.
bool ShootingUpdate(CharacterComponentForStateBehavior* c, float step) {
  Battle* b = AsBattle(c);
  if (ShotWork* work = b->BattleWorkAs<ShotWork>()) {
    UpdateAttackWork(b, step, work);
    UpdateShootingAim(b, work, step, true, nullptr, nullptr);
  }
  return false;
}

bool TargetingGroundMoveUpdate(CharacterComponentForStateBehavior* c, float step) {
  Battle* b = AsBattle(c);
  TargetingWork* work = b->BattleWorkAs<TargetingWork>();
  if (work == nullptr) return false;
  UpdateAttackWork(b, step, work);
  float yaw = 0.0f, remaining = 0.0f;
  UpdateShootingAim(b, work, step, false, &yaw, &remaining);
  work->stepDirection = kNoStep;
  Character* owner = b->owner_character();
  core::EntityMove* m = MoveOf(owner);
  if (m == nullptr) return false;
  const auto* input = owner->FindComponent<ActorComponentForMoveInput>();
  if (input != nullptr && input->input_level > 0.0f) {
    // The world yaw of the input, negated and folded back above -pi.
    float d = -Wrap(input->input_world_yaw);
    if (d < -qor::math::kPi) d += qor::math::kTwoPi;
    const float s = FormValue(owner, kFormStrafeAccel);
    work->stepDirection = TargetingStepDirection(d);
    // Forward, backward, along +x, along -x, in the character's frame.
    const float drives[4][3] = {{0.0f, 0.0f, s}, {0.0f, 0.0f, -s}, {s, 0.0f, 0.0f}, {-s, 0.0f, 0.0f}};
    const float* drive = drives[work->stepDirection];
    const float limit = FormValue(owner, kFormStrafeSpeed);
    std::copy_n(drive, 3, m->steer_direction);
    m->max_speed[0] = limit, m->max_speed[1] = 0.0f, m->max_speed[2] = limit;
    m->acceleration_model = 3;
    m->steer_mode = 1;
  } else {
    DriveOff(m);
  }
  SetBrake(m, FormValue(owner, kFormStrafeBrake), FormValue(owner, kFormVerticalBrake), 3);
  return false;
}

bool WhirlUpdate(CharacterComponentForStateBehavior* c, float step) {
  Battle* b = AsBattle(c);
  WhirlWork* work = b->BattleWorkAs<WhirlWork>();
  if (work == nullptr) return false;
  UpdateAttackWork(b, step, work);
  Character* owner = b->owner_character();
  float centre[3] = {work->targetPoint[0], work->targetPoint[1], work->targetPoint[2]};
  if (work->hasTarget == 0) {
    const auto* target = static_cast<const Actor*>(core::FindActorById(work->targetActorId));
    if (work->targetActorId != 0 && target != nullptr && target->HasTypeName(Character::kTypeHash))
      std::copy_n(target->position(), 3, centre);
  }
  const float* p = owner->position();
  SetActorYaw(owner, std::atan2(centre[0] - p[0], centre[2] - p[2]));
  if (core::EntityMove* m = MoveOf(owner)) {
    if (work->whirlPhase == 1) {
      const float launch[3] = {work->launchSpeed, 0.0f, 0.0f};
      m->SetVelocity(launch, false);
      work->whirlPhase = 2;
    } else if (work->whirlPhase == 2) {
      m->acceleration_model = 2;
      m->steer_direction[0] = work->sideAccel, m->steer_direction[1] = 0.0f, m->steer_direction[2] = 0.0f;
      m->max_speed[0] = m->max_speed[1] = m->max_speed[2] = work->sideLimit;
      m->steer_mode = 2;
      SetBrake(m, work->sideBrake, work->sideBrake, 2);
    }
  }
  UpdateShootingAim(b, work, step, true, nullptr, nullptr);
  return false;
}

void ShootingExit(CharacterComponentForStateBehavior* c) {
  Battle* b = AsBattle(c);
  ShotWork* work = b->BattleWorkAs<ShotWork>();
  if (work != nullptr && work->aimJob != nullptr) {
    work->aimJob->Disable(1, kAimJobOffFrames);
    work->aimJob->end_flag = 1;
  }
  EndAttackWork(b, work);
}

void Install(Battle* b, CharacterComponentForStateBehavior::UpdateFunction update) {
  b->update_function = update;
  b->exit_function = &ShootingExit;
}

// Enters.
void EnterShootingAttack(Battle* b) {
  ShotWork* work = b->BattleWorkAs<ShotWork>();
  bool continued = false;
  if (work != nullptr) {
    b->keep_battle_work = 1;
    continued = work->nextChosen != 0;
  } else {
    work = b->PlaceBattleWork<ShotWork>();
  }
  SetUpAttackWork(b, work, continued, false);
  ChooseAimTurnRate(b, work);
  Install(b, &ShootingUpdate);
}

void EnterTargetingGroundMove(Battle* b) {
  TargetingWork* work = b->PlaceBattleWork<TargetingWork>();
  work->stepDirection = kNoStep;
  SetUpAttackWork(b, work, false, false);
  ChooseAimTurnRate(b, work);
  Install(b, &TargetingGroundMoveUpdate);
}

void EnterWhirlShootingAttack(Battle* b) {
  WhirlWork* work = b->PlaceBattleWork<WhirlWork>();
  SetUpAttackWork(b, work, false, false);
  ChooseAimTurnRate(b, work);
  Install(b, &WhirlUpdate);
}

void SetWhirlShot(Battle* b, BehaviorBlock k) {
  WhirlWork* work = b->BattleWorkAs<WhirlWork>();
  if (work == nullptr || !k.Holds(0x13) || !PassesStance(b->owner_character(), k.U8(0x11), k.U8(0x12))) return;
  const bool clockwise = k.U8(0x10) != 0;
  const float s = clockwise ? 1.0f : -1.0f;
  work->whirlPhase = 1;
  work->launchSpeed = s * k.F32(0x00);
  work->sideLimit = k.F32(0x04);
  work->sideAccel = s * k.F32(0x08);
  work->sideBrake = s * k.F32(0x0C);
  work->clockwise = clockwise ? 1 : 0;
}

void EndWhirlShot(Battle* b, BehaviorBlock k) {
  if (!k.Holds(8)) return;
  if (WhirlWork* work = b->BattleWorkAs<WhirlWork>()) work->whirlPhase = 3;
  core::EntityMove* m = MoveOf(b->owner_character());
  if (m == nullptr) return;
  const float seconds = k.F32(0), floor = k.F32(4);
  if (seconds > 0.0f && floor > 0.0f) {
    const float local[3] = {m->local_velocity[0], m->local_velocity[1], m->local_velocity[2]};
    m->SetVelocity(local, false);
    const float brake = std::max(floor, m->speed / seconds);
    SetBrake(m, brake, brake, 2);
  } else {
    static const float kZero[3] = {0.0f, 0.0f, 0.0f};
    m->SetVelocity(kZero, true);
  }
}
}  // namespace

uint32_t TargetingStepDirection(float d) {
  if (d >= -kThreeQuarterPi && d <= -kQuarterPi) return 2;
  if (d >= kQuarterPi && d <= kThreeQuarterPi) return 3;
  return std::fabs(d) >= kQuarterPi ? 1 : 0;
}

void ChooseAimTurnRate(Battle* component, ShotWork* work) {
  Character* owner = component->owner_character();
  const auto* action = owner->FindComponent<ActorComponentForStandardAction>();
  const auto* attack = owner->FindComponent<ActorComponentForAttackAction>();
  const CharacterStatus* status = owner->character_status();
  float rate = action != nullptr ? action->aim_turn_rate : 0.0f;
  if (!(rate > 0.0f) && attack != nullptr && attack->attacks_used != 0 && status != nullptr)
    rate = status->aerial_aim_turn_rate;
  if (!(rate > 0.0f) && action != nullptr) rate = action->turn_rate;
  if (!(rate > 0.0f)) rate = FormValue(owner, kFormAimTurnRate);
  work->aimTurnRate = rate;
}

void UpdateShootingAim(Battle* component, ShotWork* work, float elapsed, bool hold_aim, float* out_yaw,
                       float* out_remaining) {
  float rate = work->aimTurnRate;
  // The aim target: the current work's target point when it is an attack with a target.
  const AttackWork* current = component->BattleWorkAs<AttackWork>();
  if (current != nullptr && current->hasTarget == 0) current = nullptr;
  ActorPhysics::Job* job = work->aimJob;
  if (job == nullptr) {
    if (hold_aim) return;
  } else {
    if (job->active != 0) {
      SetIKTarget(job, &ShotTargetLookCallback, work->aimTurnRate, component);
      job->Enable(1, 0.0f);
    }
    if (hold_aim && !AimJobOnTarget(job)) rate = 0.0f;
  }
  if (current == nullptr || work->noBodyTurn != 0 || !(std::fabs(rate) > kTiny)) return;
  Character* owner = component->owner_character();
  const float* p = owner->position();
  const float yaw = Wrap(std::atan2(current->targetPoint[0] - p[0], current->targetPoint[2] - p[2]));
  const float remaining = owner->TurnToward(yaw, elapsed * 60.0f * rate);
  if (out_yaw != nullptr) *out_yaw = yaw;
  if (out_remaining != nullptr) *out_remaining = remaining;
}

bool ShotTargetLookCallback(void* context, float out_point[3]) {
  const ShotWork* work = CurrentShot(static_cast<CharacterComponentForStateBehavior*>(context));
  if (work == nullptr) return false;
  std::copy_n(work->targetPoint, 3, out_point);
  return true;
}

bool GetCurrentShotTargetOffset(CharacterComponentForStateBehavior* component, const float origin[3], float out[3]) {
  const ShotWork* work = CurrentShot(component);
  if (work == nullptr) return false;
  for (int i = 0; i < 3; ++i) out[i] = work->targetPoint[i] - origin[i];
  return true;
}

void SetShootingAimJob(Battle* component, float aim_turn_rate, float value, uint32_t word, uint32_t job_kind,
                       uint8_t no_body_turn) {
  ShotWork* work = component->BattleWorkAs<ShotWork>();
  if (work == nullptr || work->aimJob != nullptr) return;
  work->aimTurnRate = aim_turn_rate;
  work->aimValue = value;
  work->aimWord = word;
  work->aimJob = FindPhysicsJob(&component->owner_character()->physics_jobs, job_kind);
  work->noBodyTurn = no_body_turn;
}

ShootingEnterStep FindShootingEnterStep(uint32_t key) {
  switch (key) {
    case kCommonShootingAttack:
      return &EnterShootingAttack;
    case kCommonTargetingGroundMove:
      return &EnterTargetingGroundMove;
    case kCommonWhirlShootingAttack:
      return &EnterWhirlShootingAttack;
    default:
      return nullptr;
  }
}

bool HandleShootingEvent(Battle* component, uint32_t category, uint32_t name, BehaviorBlock k) {
  if (category == ActionCategory::kCollision && name == kSetShootingAimJobEvent) {
    if (k.Holds(17)) SetShootingAimJob(component, k.F32(0), k.F32(4), k.U32(8), k.U32(12), k.U8(16));
    return true;
  }
  if (category != ActionCategory::kCharacter) return false;
  if (name == kSetWhirlShot) {
    SetWhirlShot(component, k);
    return true;
  }
  if (name == kEndWhirlShot) {
    EndWhirlShot(component, k);
    return true;
  }
  return false;
}

bool QueryShootingCondition(Battle* component, uint32_t category, uint32_t name, BehaviorBlock k, bool* result) {
  if (category != ActionCategory::kBehavior || name != kTargetingMoveResult) return false;
  bool answer = false;
  const TargetingWork* work = component->BattleWorkAs<TargetingWork>();
  if (work != nullptr && k.Holds(4)) {
    const uint32_t key = k.U32(0);
    answer = work->stepDirection <= kNoStep && kDirectionKeys[work->stepDirection] == key;
  }
  if (result != nullptr) *result = answer;
  return true;
}

}  // namespace app::actor::behaviors
