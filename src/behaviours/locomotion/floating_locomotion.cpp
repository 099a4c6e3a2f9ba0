#include "behaviours/locomotion/floating_locomotion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "actors/collision_world/collision_mesh_worlds.h"
#include "actors/collision_world/collision_world_queries.h"
#include "behaviours/behavior_keys.h"
#include "behaviours/behavior_support.h"
#include "behaviours/locomotion/facing.h"
#include "behaviours/locomotion/ground_locomotion.h"
#include "behaviours/locomotion/jump_locomotion.h"
#include "behaviours/locomotion/locomotion_form.h"
#include "behaviours/locomotion/locomotion_steps.h"
#include "characters/character_component.h"
#include "entity/move/entity_move_collision.h"
#include "runtime/util/thread_random.h"

namespace app::actor {
const zk::TypeTag BehaviorWorkForFloatingLocomotion::kTypeTag{"BehaviorWorkForFloatingLocomotion"};
const zk::TypeTag BehaviorWorkForRisingLocomotion::kTypeTag{"BehaviorWorkForRisingLocomotion"};
const zk::TypeTag BehaviorWorkForAltitudeMove::kTypeTag{"BehaviorWorkForAltitudeMove"};
const zk::TypeTag BehaviorWorkForStageDiveLocomotion::kTypeTag{"BehaviorWorkForStageDiveLocomotion"};
}  // namespace app::actor

namespace app::actor::behaviors {

namespace {
using Component = CharacterComponentForStateBehavior;
using Battle = CharacterComponentForBattleStateBehavior;
using Floating = BehaviorWorkForFloatingLocomotion;
using Rising = BehaviorWorkForRisingLocomotion;
using Altitude = BehaviorWorkForAltitudeMove;
using Dive = BehaviorWorkForStageDiveLocomotion;

float Lerp(const float range[2], float r) { return range[0] + (range[1] - range[0]) * r; }
// 1 at or above the high speed, the share between low and high, 0 below low.
float SpeedRatio(float speed, const float range[2]) {
  if (speed >= range[1]) return 1.0f;
  if (speed > range[0] && range[1] > range[0]) return (speed - range[0]) / (range[1] - range[0]);
  return 0.0f;
}
// Yaw and pitch of a direction; with no horizontal part yaw 0 and pitch -+pi/2.
void Aim(const float d[3], float* yaw, float* pitch) {
  const float h = std::sqrt(d[0] * d[0] + d[2] * d[2]);
  if (std::fabs(d[0]) <= kTiny && std::fabs(d[2]) <= kTiny) {
    *yaw = 0.0f;
    *pitch = d[1] < 0.0f ? qor::math::kPi / 2 : -qor::math::kPi / 2;
    return;
  }
  *yaw = std::atan2(d[0], d[2]);
  *pitch = -std::atan2(d[1], h);
}
void SetHover(core::EntityMove* m, bool on) {
  if (m == nullptr) return;
  m->no_gravity = on ? static_cast<uint8_t>(m->no_gravity | kHoverBit) : static_cast<uint8_t>(m->no_gravity & ~kHoverBit);
}
void SetIgnoreGround(core::EntityMove* m, bool on) {
  if (m == nullptr || m->collision == nullptr) return;
  uint8_t& s = m->collision->no_ground;
  s = on ? static_cast<uint8_t>(s | 0x04) : static_cast<uint8_t>(s & ~0x04);
}
template <typename W>
W* ReuseOrPlace(Battle* b) {
  if (W* w = b->BattleWorkAs<W>()) {
    b->keep_battle_work = 1;
    return w;
  }
  return b->PlaceBattleWork<W>();
}

float EaseOut(float from, float to, float u) { return from + (to - from) * (1.0f - (1.0f - u) * (1.0f - u)); }

// Behaviours ------------------------------------------------------------------------------

bool FloatingStep(Component* c, float step) {
  return UpdateFloatingMove(c, static_cast<Battle*>(c)->BattleWorkAs<Floating>(), step);
}
bool FloatingStopStep(Component* c, float) {
  FaceActionTargetTimed(c);
  return false;
}
bool RisingStep(Component* c, float step) {
  return UpdateRisingMove(c, static_cast<Battle*>(c)->BattleWorkAs<Rising>(), step);
}

void EnterFloating(Battle* b, bool fresh) {
  if (fresh) {
    b->PlaceBattleWork<Floating>();
  } else {
    ReuseOrPlace<Floating>(b);
  }
  SetHover(MoveOf(b->owner_character()), true);
  b->update_function = &FloatingStep;
  b->exit_function = nullptr;
}
void EnterFloatingMove(Battle* b) { EnterFloating(b, false); }
void EnterFloatingMoveStart(Battle* b) { EnterFloating(b, true); }
void EnterFloatingMoveStop(Battle* b) {
  Floating* w = ReuseOrPlace<Floating>(b);
  core::EntityMove* m = MoveOf(b->owner_character());
  DriveOff(m);
  if (m != nullptr) SetBrake(m, w->stopBrake, w->stopVerticalBrake, 3);
  b->update_function = &FloatingStopStep;
  b->exit_function = nullptr;
}
void EnterRising(Battle* b, bool fresh) {
  if (fresh) {
    b->PlaceBattleWork<Rising>();
  } else {
    ReuseOrPlace<Rising>(b);
  }
  b->update_function = &RisingStep;
  b->exit_function = nullptr;
}
void EnterRisingMove(Battle* b) { EnterRising(b, false); }
void EnterRisingMoveStart(Battle* b) { EnterRising(b, true); }

bool AltitudeStep(Component* component, float step) {
  Character* c = component->owner_character();
  auto* keeper = c->FindComponent<CharacterComponentForMaintainAltitude>();
  Altitude* w = static_cast<Battle*>(component)->BattleWorkAs<Altitude>();
  if (keeper == nullptr || w == nullptr) return true;
  if (w->armed == 0) return false;
  if (w->started == 0) {
    TerrainCollisionWorld* world = GetTerrainCollisionWorld();
    const core::EntityMove* m = MoveOf(c);
    const uint32_t include = m != nullptr && m->collision != nullptr && m->collision->worker.ground_mask != 0
                                 ? m->collision->worker.ground_mask
                                 : 1u;
    const float ground = world != nullptr ? SweepSphereAgainstWorld(*world, c->position(), 0.0f, include, 0, nullptr)
                                          : kNoGroundHeight;
    if (!(ground > kNoGroundHeight)) return true;
    const float y = c->position()[1];
    const float r = w->randomHeight != 0 ? qor::util::ThreadRandom::Get().NextFloat() : 0.0f;
    if (!AltitudeTarget(ground, y, keeper->max_height, keeper->min_gap, w->randomHeight != 0, r, &w->targetHeight))
      return true;
    ClampRiseToCeiling(component, &w->targetHeight);
    w->ramp.Start(y, w->targetHeight, w->duration, &EaseOut);
    w->started = 1;
    if (const auto* target = c->FindComponent<ActorComponentForActionTarget>(); target != nullptr && target->has_target) {
      const float dx = target->target_point[0] - c->position()[0], dz = target->target_point[2] - c->position()[2];
      if (std::fabs(dx) > kTiny || std::fabs(dz) > kTiny) {
        const float from = Wrap(c->root_yaw());  // the short way, over the move
        c->StartTurnFrom(from, from + FoldedDifference(from, std::atan2(dx, dz)), w->duration * 60.0f);
      }
    }
  }
  w->ramp.Advance(step);
  keeper->held_altitude = w->ramp.value;
  return w->ramp.elapsed > w->ramp.duration;
}

void AltitudeExit(Component* component) {
  Character* c = component->owner_character();
  core::EntityMove* m = MoveOf(c);
  SetHover(m, false);
  SetIgnoreGround(m, false);
  if (auto* keeper = c->FindComponent<CharacterComponentForMaintainAltitude>(); keeper != nullptr && !keeper->IsActive())
    keeper->Start(c->position()[1]);
}

void EnterAltitudeMove(Battle* b) {
  Altitude* w = b->PlaceBattleWork<Altitude>();
  w->ramp.Reset();
  Character* c = b->owner_character();
  core::EntityMove* m = MoveOf(c);
  b->update_function = nullptr;
  b->exit_function = nullptr;
  if (m == nullptr) return;
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  m->SetVelocity(zero, true);
  if (auto* keeper = c->FindComponent<CharacterComponentForMaintainAltitude>(); keeper != nullptr && !keeper->IsActive())
    keeper->Start(c->position()[1]);
  SetHover(m, true);
  SetIgnoreGround(m, true);
  b->update_function = &AltitudeStep;
  b->exit_function = &AltitudeExit;
}

bool DiveFallStep(Component* component, float step) {
  const core::EntityMove* m = MoveOf(component->owner_character());
  if (m != nullptr && (m->move_flags & core::EntityMove::kGrounded) != 0) return true;
  UpdateStageDiveMove(component, static_cast<Battle*>(component)->BattleWorkAs<Dive>(), step, true);
  return false;
}
bool DiveRiseStep(Component* component, float step) {
  return UpdateStageDiveMove(component, static_cast<Battle*>(component)->BattleWorkAs<Dive>(), step, false);
}
void DiveExit(Component* component, bool falling) {
  Character* c = component->owner_character();
  core::EntityMove* m = MoveOf(c);
  DriveOff(m);
  if (m != nullptr) {
    m->terminal_fall_speed = FormValue(c, kFormFallSpeedLimit);
    m->fall_approach = form::VerticalBrake(c);
    if (!falling) SetHover(m, false);
  }
  c->SetFlag(falling ? Character::kFlagStageDiveFalling : Character::kFlagStageDiveRising, false);
}
void DiveFallExit(Component* component) { DiveExit(component, true); }
void DiveRiseExit(Component* component) { DiveExit(component, false); }

void EnterStageDive(Battle* b, bool falling) {
  Dive* w = b->PlaceBattleWork<Dive>();
  Character* c = b->owner_character();
  const float* p = c->position();
  float target[3] = {p[0], falling ? 0.0f : p[1], p[2]};
  // A destination whose x is the "none" value holds no point: the default target then.
  if (auto* t = c->FindComponent<ActorComponentForActionTarget>();
      t != nullptr && t->destination_point[0] != ActorComponentForActionTarget::kNoDestination) {
    for (int i = 0; i < 3; ++i) target[i] = t->destination_point[i];
    if (!falling) t->destination_point[0] = ActorComponentForActionTarget::kNoDestination;
  }
  w->homingRange = falling ? 100.0f : 10.0f;
  SetUpStageDiveWork(b, w, target, falling);
  c->SetFlag(falling ? Character::kFlagStageDiveFalling : Character::kFlagStageDiveRising, true);
  b->update_function = falling ? &DiveFallStep : &DiveRiseStep;
  b->exit_function = falling ? &DiveFallExit : &DiveRiseExit;
}
void EnterStageDiveFall(Battle* b) { EnterStageDive(b, true); }
void EnterStageDiveRise(Battle* b) { EnterStageDive(b, false); }

namespace key {
constexpr uint32_t kFloatingMove = qor::util::NameHashConst("COMMON_FLOATING_MOVE");
constexpr uint32_t kFloatingMoveStart = qor::util::NameHashConst("COMMON_FLOATING_MOVE_START");
constexpr uint32_t kFloatingMoveStop = qor::util::NameHashConst("COMMON_FLOATING_MOVE_STOP");
constexpr uint32_t kRisingMove = qor::util::NameHashConst("COMMON_RISING_MOVE");
constexpr uint32_t kRisingMoveStart = qor::util::NameHashConst("COMMON_RISING_MOVE_START");
constexpr uint32_t kAltitudeMove = qor::util::NameHashConst("COMMON_ALTITUDE_MOVE");
constexpr uint32_t kStageDiveFall = qor::util::NameHashConst("COMMON_STAGE_DIVE_FALL");
constexpr uint32_t kStageDiveRise = qor::util::NameHashConst("COMMON_STAGE_DIVE_RISE");
constexpr uint32_t kSetFloatingMove = qor::util::NameHashConst("SET_FLOATING_MOVE");
constexpr uint32_t kSetAltitudeMoveTime = qor::util::NameHashConst("SET_ALTITUDE_MOVE_TIME");
constexpr uint32_t kSetRisingMove = qor::util::NameHashConst("SET_RISING_MOVE");
constexpr uint32_t kMarkStageDive = qor::util::NameHashConst("MARK_STAGE_DIVE");
}  // namespace key

}  // namespace

bool UpdateFloatingMove(Component* component, Floating* w, float elapsed) {
  if (w == nullptr || w->active == 0) return false;
  Character* c = component->owner_character();
  const auto* target = c->FindComponent<ActorComponentForActionTarget>();
  if (target == nullptr) return true;
  if (w->initialised == 0) {
    GetActorForwardAxis(c, w->direction);
    w->initialised = 1;
  }
  const float frames = elapsed * 60.0f;
  bool follow_pitch = true;
  float d[3] = {w->direction[0], w->direction[1], w->direction[2]};
  if (target->destination_point[0] == ActorComponentForActionTarget::kNoDestination) {
    if (const auto* reticle = c->FindComponent<CharacterComponentForTargetingReticle>();
        reticle != nullptr && reticle->reticle_has_target != 0) {
      for (int i = 0; i < 3; ++i) d[i] = reticle->target_point[i] - c->position()[i];
    }
  } else {
    for (int i = 0; i < 3; ++i) d[i] = target->destination_point[i] - c->position()[i];
    follow_pitch = target->follow_pitch != 0;
  }
  for (int i = 0; i < 3; ++i) w->direction[i] = d[i];
  if (w->flee != 0) {
    for (float& v : d) v = -v;
  }
  float yaw, pitch;
  Aim(d, &yaw, &pitch);
  const float yaw_diff = FoldedDifference(c->root_yaw(), yaw);
  const float pitch_diff = FoldedDifference(w->pitch, pitch);

  if (w->riseCountdown >= 0.0f) {
    w->riseCountdown -= frames;
    if (w->riseElapsed < w->riseFrames) {
      w->riseElapsed = std::min(w->riseElapsed + frames, w->riseFrames);
      const float ratio = w->riseFrames > 0.0f ? w->riseElapsed / w->riseFrames : 1.0f;
      c->SetActorPositionXYZ(w->riseBase[0], w->riseBase[1] + std::sin(ratio * qor::math::kPi / 2) * w->riseHeight,
                             w->riseBase[2]);
    }
    if (w->turnDelay >= 0.0f) {
      w->turnDelay -= frames;
      if (w->turnDelay < 0.0f) {
        const float from = Wrap(c->root_yaw());
        c->StartTurnFrom(from, from + yaw_diff, w->turnDuration);
      }
    }
    return false;
  }
  core::EntityMove* m = MoveOf(c);
  if (m != nullptr) {
    const float a = w->flee != 0 ? -w->accelRange[1] : w->accelRange[1];
    float drive[3] = {0.0f, 0.0f, a};
    if (follow_pitch) drive[1] = -std::sin(w->pitch) * a, drive[2] = std::cos(w->pitch) * a;
    for (int i = 0; i < 3; ++i) m->steer_direction[i] = drive[i], m->max_speed[i] = w->speedRange[1];
    m->acceleration_model = 2;
    m->steer_mode = 2;
    m->brake_model = 2;
    for (float& b : m->brake_rate) b = w->brakeRange[1];
  }
  c->AddYaw(std::clamp(yaw_diff, -frames * w->turnRate, frames * w->turnRate));
  if (follow_pitch) w->pitch = Wrap(w->pitch + std::clamp(pitch_diff, -frames * w->pitchRate, frames * w->pitchRate));
  const float r = SpeedRatio(m != nullptr ? m->speed : 0.0f, w->speedRange);
  w->turnRate = Lerp(w->turnRateRange, r);
  if (follow_pitch) w->pitchRate = Lerp(w->pitchRateRange, r);
  return false;
}

bool UpdateRisingMove(Component* component, Rising* w, float elapsed) {
  if (w == nullptr) return false;
  Character* c = component->owner_character();
  core::EntityMove* m = MoveOf(c);
  if (w->launched == 0) {
    if (w->active == 0) return false;
    float vy = FormValue(c, kFormRiseSpeed);
    if (const auto* action = c->FindComponent<ActorComponentForStandardAction>();
        action != nullptr && (action->flag_word & 0x8u) == 0)
      vy = FormValue(c, kFormSecondRiseSpeed);
    if (m != nullptr) {
      const float v[3] = {m->local_velocity[0], vy, m->local_velocity[2]};
      m->SetVelocity(v, false);
    }
    w->launched = 1;
  }
  const auto* input = c->FindComponent<ActorComponentForMoveInput>();
  const float b = InputBlend(input != nullptr ? input->input_level : 0.0f);
  const float speed = Lerp(w->speedRange, b), accel = Lerp(w->accelRange, b), brake = Lerp(w->brakeRange, b);
  ForwardDrive(m, accel, speed);
  const float turn = input != nullptr ? input->input_angle : 0.0f;
  const float limit = elapsed * 60.0f * w->turnRate;
  c->AddYaw(std::clamp(turn, -limit, limit));
  if (m != nullptr) {
    SetBrake(m, brake, 0.0f, 3);
    const float h = std::sqrt(m->world_velocity[0] * m->world_velocity[0] + m->world_velocity[2] * m->world_velocity[2]);
    w->turnRate = Lerp(w->turnRateRange, SpeedRatio(h, w->speedRange));
  }
  return false;
}

void SetUpStageDiveWork(Component* component, Dive* w, const float target[3], bool falling) {
  Character* c = component->owner_character();
  const float* p = c->position();
  float dir[3];
  for (int i = 0; i < 3; ++i) w->start[i] = p[i], w->target[i] = target[i], dir[i] = target[i] - p[i];
  const float l = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
  for (int i = 0; i < 3; ++i) w->direction[i] = l > kTiny ? dir[i] / l : 0.0f;
  core::EntityMove* m = MoveOf(c);
  if (!falling) {
    w->speed = FormValue(c, kFormDiveRiseSpeed);
    w->brake = FormValue(c, kFormDiveRiseBrake);
    if (m != nullptr) {
      const float v[3] = {w->direction[0] * w->speed, w->direction[1] * w->speed, w->direction[2] * w->speed};
      m->SetVelocity(v, true);
      SetHover(m, true);
      m->brake_model = 1;
      for (float& b : m->brake_rate) b = 0.0f;
    }
    if (std::fabs(w->direction[0]) > kTiny || std::fabs(w->direction[2]) > kTiny)
      SetActorYaw(c, std::atan2(w->direction[0], w->direction[2]));
  } else {
    w->speed = FormValue(c, kFormDiveFallSpeed);
    w->brake = FormValue(c, kFormDiveFallBrake);
    if (m != nullptr) {
      SetBrake(m, FormValue(c, kFormDiveGlideBrake), 0.0f, 3);
      m->terminal_fall_speed = w->speed;
      m->fall_approach = w->brake;
    }
  }
  c->lean_level = 0.5f;
}

bool UpdateStageDiveMove(Component* component, Dive* w, float elapsed, bool falling) {
  if (w == nullptr) return false;
  Character* c = component->owner_character();
  core::EntityMove* m = MoveOf(c);
  if (m == nullptr) return false;
  const float* p = c->position();
  float cvec[3] = {0.0f, 0.0f, 0.0f};
  if (!falling) {
    const float o[3] = {p[0] - w->start[0], p[1] - w->start[1], p[2] - w->start[2]};
    StageDiveLineCorrection(w->direction, o, cvec);
    const float landing = FormValue(c, kFormDiveLandingSpeed);
    if (m->brake_rate[0] == 0.0f && m->brake_rate[1] == 0.0f &&
        StageDiveRiseShouldBrake(w->target[1] - p[1], w->direction[1], landing, m->speed, w->brake)) {
      m->brake_model = 1;
      for (float& b : m->brake_rate) b = w->brake;
    }
    if (m->brake_rate[0] != 0.0f && m->speed <= landing) return true;
  } else {
    cvec[0] = w->target[0] - p[0];
    cvec[2] = w->target[2] - p[2];
  }
  const float cl = std::sqrt(cvec[0] * cvec[0] + cvec[1] * cvec[1] + cvec[2] * cvec[2]);
  const float ratio = cl > kTiny && w->homingRange > 0.0f ? cl / w->homingRange : 0.0f;
  float steer = FormValue(c, kFormDiveSteerSpeed) * c->move_speed_scale;
  float drive[3] = {0.0f, 0.0f, 0.0f};
  float limit = 0.0f, lean = 0.5f;
  const float* v = m->world_velocity;
  if (ratio <= 1.0f) {
    const auto* input = c->FindComponent<ActorComponentForMoveInput>();
    if ((w->flags & Dive::kSteerByInput) != 0 && input != nullptr && input->input_level > kTiny) {
      const float i[3] = {std::sin(input->input_world_yaw), 0.0f, std::cos(input->input_world_yaw)};
      steer *= input->input_level;
      if (i[0] * cvec[0] + i[2] * cvec[2] <= 0.0f) steer *= 1.0f - ratio;
      limit = std::max(i[0] * v[0] + i[2] * v[2], 0.0f) + steer;
      for (int k = 0; k < 3; ++k) drive[k] = i[k] * steer;
      if (std::fabs(input->input_angle) > kTiny) lean = 0.5f - 0.5f * input->input_angle / (qor::math::kPi / 2);
    }
  } else {
    const float u[3] = {cvec[0] / cl, cvec[1] / cl, cvec[2] / cl};
    for (int k = 0; k < 3; ++k) drive[k] = u[k] * steer;
    limit = std::max(u[0] * v[0] + u[1] * v[1] + u[2] * v[2], 0.0f) + steer;
  }
  // The approach drive (mode 1) is a world direction; the move turns it into its frame.
  for (int k = 0; k < 3; ++k) m->steer_direction[k] = drive[k], m->max_speed[k] = limit;
  m->acceleration_model = 1;
  m->steer_mode = 0;
  EaseBlend(&c->lean_level, lean, elapsed);
  return false;
}

bool AltitudeTarget(float ground, float y, float max_height, float min_gap, bool random, float r, float* target) {
  if (!random) {
    *target = ground + max_height;
    return true;
  }
  if (max_height < 2.0f * min_gap) return false;
  const float top = ground + max_height;
  if (y >= top) {
    *target = ground + r * ((top - min_gap) - ground);
  } else if (ground < y) {
    *target = ground + r * (max_height - 2.0f * min_gap);
    if (*target >= y - min_gap) *target += 2.0f * min_gap;
  } else {
    *target = (ground + min_gap) + r * (top - (ground + min_gap));
  }
  return true;
}

Battle::EnterStep FindAerialBattleEnterStep(uint32_t k) {
  switch (k) {
    case key::kFloatingMove:
      return &EnterFloatingMove;
    case key::kFloatingMoveStart:
      return &EnterFloatingMoveStart;
    case key::kFloatingMoveStop:
      return &EnterFloatingMoveStop;
    case key::kRisingMove:
      return &EnterRisingMove;
    case key::kRisingMoveStart:
      return &EnterRisingMoveStart;
    case key::kAltitudeMove:
      return &EnterAltitudeMove;
    case key::kStageDiveFall:
      return &EnterStageDiveFall;
    case key::kStageDiveRise:
      return &EnterStageDiveRise;
    default:
      return nullptr;
  }
}

bool HandleAerialBattleEvent(Battle* b, uint32_t name, BehaviorBlock k, int32_t layer) {
  Character* owner = b->owner_character();
  switch (name) {
    case key::kSetFloatingMove:
      if (Floating* w = b->BattleWorkAs<Floating>(); w != nullptr && k.Holds(0x3d)) {
        GetActorForwardAxis(owner, w->direction);
        for (int i = 0; i < 2; ++i) {
          w->speedRange[i] = k.F32(0x0c + 4 * i);
          w->accelRange[i] = k.F32(0x14 + 4 * i);
          w->brakeRange[i] = k.F32(0x1c + 4 * i);
        }
        w->turnRate = 0.0f;
        w->turnRateRange[0] = k.F32(0x24) * kFrameSeconds;
        w->turnRateRange[1] = k.F32(0x28) * kFrameSeconds;
        w->pitchRate = 0.0f;
        w->pitchRateRange[0] = k.F32(0x2c) * kFrameSeconds;
        w->pitchRateRange[1] = k.F32(0x30) * kFrameSeconds;
        w->stopBrake = k.F32(0x34);
        w->stopVerticalBrake = k.F32(0x38);
        w->pitch = 0.0f;
        for (int i = 0; i < 3; ++i) w->riseBase[i] = owner->position()[i];
        const float a = k.F32(0), bb = k.F32(4), cc = k.F32(8);
        w->riseFrames = a * 60.0f;
        w->turnDuration = a * 60.0f - bb * 60.0f;
        w->turnDelay = bb * 60.0f;
        w->riseCountdown = cc * 60.0f + a * 60.0f;
        w->riseElapsed = 0.0f;
        // The rise height: the StandardAction's mode word, a word that holds an f32.
        uint32_t word = 0;
        if (const auto* action = owner->FindComponent<ActorComponentForStandardAction>()) word = action->mode_word;
        std::memcpy(&w->riseHeight, &word, 4);
        if (!std::isfinite(w->riseHeight)) w->riseHeight = 0.0f;
        w->active = 1;
        w->flee = k.U8(0x3c) != 0 ? 1 : 0;
      }
      return true;
    case key::kSetAltitudeMoveTime:
      if (Altitude* w = b->BattleWorkAs<Altitude>(); w != nullptr && k.Holds(5)) {
        w->duration = MotionFramesToSeconds(owner, layer, k.F32(0)) - kTiny;
        w->armed = 1;
        w->randomHeight = k.U8(4) != 0 ? 1 : 0;
      }
      return true;
    case key::kSetRisingMove:
      if (Rising* w = b->BattleWorkAs<Rising>(); w != nullptr && k.Holds(0x20)) {
        for (int i = 0; i < 2; ++i) {
          w->speedRange[i] = k.F32(4 * i);
          w->accelRange[i] = k.F32(8 + 4 * i);
          w->brakeRange[i] = k.F32(16 + 4 * i);
        }
        w->turnRate = 0.0f;
        w->turnRateRange[0] = k.F32(0x18) * kFrameSeconds;
        w->turnRateRange[1] = k.F32(0x1c) * kFrameSeconds;
        w->active = 1;
      }
      return true;
    case key::kMarkStageDive:
      if (Dive* w = b->BattleWorkAs<Dive>()) w->flags |= Dive::kSteerByInput;
      return true;
    default:
      return false;
  }
}

}  // namespace app::actor::behaviors
