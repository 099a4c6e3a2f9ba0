#include "behaviours/bosses/ostrud_state_behavior_component.h"

#include <cmath>

#include "actors/actor_component.h"
#include "actors/actor_services.h"
#include "actors/collision_world/collision_mesh_worlds.h"
#include "actors/collision_world/collision_world_queries.h"
#include "behaviours/attack_work.h"
#include "behaviours/behavior_support.h"
#include "behaviours/boss/boss_work.h"
#include "behaviours/owner_binding_callback.h"
#include "characters/character.h"
#include "characters/character_links.h"
#include "entity/core/entity_operations.h"
#include "entity/move/entity_move.h"
#include "entity/move/entity_move_collision.h"
#include "runtime/math/vector_ops.h"

namespace app::actor {

using Ostrud = CharacterOstrudComponentForStateBehavior;
using Underground = Ostrud::BehaviorWorkForUndergroundMove;
using Ravask = Ostrud::BehaviorWorkForRavaskAttack;
using Eruption = Ostrud::BehaviorWorkForEruptionAttack;
using WarpSign = Ostrud::BehaviorWorkForWarpPreliminary;
using behaviors::kFrameSeconds;
using behaviors::kTiny;
using behaviors::MoveOf;

const zk::TypeTag Ostrud::kTypeTag{"app::actor::CharacterOstrudComponentForStateBehavior"};
const zk::TypeTag Underground::kTypeTag{"BehaviorWorkForUndergroundMove"};
const zk::TypeTag Ravask::kTypeTag{"BehaviorWorkForRavaskAttack"};
const zk::TypeTag Eruption::kTypeTag{"BehaviorWorkForEruptionAttack"};
const zk::TypeTag WarpSign::kTypeTag{"BehaviorWorkForWarpPreliminary"};

namespace {
constexpr uint32_t kCharacterUnique = qor::util::NameHashConst("character_unique");
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kHalfPi = 1.5707964f;
// tan 50 degrees taken in f32.
constexpr float kSteepRise = 1.1917536f;
constexpr float kEmergeRise = 200.0f;

float WrapAngle(float a) {
  if (a < 0.0f || a >= kTwoPi) {
    a -= std::trunc(a / kTwoPi) * kTwoPi;
    if (a < 0.0f) a += kTwoPi;
  }
  return a;
}

// The owner's forward axis in x and z, normalised.
void FlatForward(const Character* owner, float f[3]) {
  const qor::math::Matrix34& world = *owner->control_node.world;
  const float s = owner->control_node.scale[2];
  f[0] = s != 0.0f ? world.m[0][2] / s : world.m[0][2];
  f[1] = 0.0f;
  f[2] = s != 0.0f ? world.m[2][2] / s : world.m[2][2];
  const float length = std::sqrt(f[0] * f[0] + f[2] * f[2]);
  if (length != 0.0f) f[0] /= length, f[2] /= length;
}

float CollisionRadius(const Character* owner) {
  const core::EntityMove* m = MoveOf(owner);
  return m != nullptr && m->collision != nullptr ? m->collision->worker.radius + m->collision->worker.skin : 0.0f;
}

void StopMove(Character* owner) {
  if (core::EntityMove* m = MoveOf(owner)) {
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    m->SetVelocity(zero, true);
  }
}

void EndAttack(Ostrud* self) {
  if (AttackWork* attack = self->BattleWorkAs<AttackWork>()) EndAttackWork(self, attack);
}

bool UndergroundStep(CharacterComponentForStateBehavior* component, float step) {
  auto* self = static_cast<Ostrud*>(component);
  Underground* w = self->WorkAs<Underground>();
  if (w == nullptr) return false;
  Character* owner = self->owner_character();
  float level = 1.0f, yaw = owner->root_yaw();
  if (const auto* input = owner->FindComponent<ActorComponentForMoveInput>()) {
    level = input->input_level;
    yaw = input->input_angle;
  }
  return self->UpdateUndergroundMove(w, step, level, yaw);
}

void UndergroundExit(CharacterComponentForStateBehavior* component) {
  auto* self = static_cast<Ostrud*>(component);
  Character* owner = self->owner_character();
  if (const auto* target = owner->FindComponent<ActorComponentForActionTarget>();
      target != nullptr && target->has_target != 0 && target->target_actor_id == 0) {
    const float* p = owner->position();
    SetActorYaw(owner, std::atan2(target->target_point[0] - p[0], target->target_point[2] - p[2]));
  }
  if (Underground* w = self->WorkAs<Underground>()) Ostrud::EndTrailInPlace(w);
}

bool RavaskStep(CharacterComponentForStateBehavior* component, float step) {
  auto* self = static_cast<Ostrud*>(component);
  AttackWork* attack = self->BattleWorkAs<AttackWork>();
  if (attack != nullptr) UpdateAttackWork(self, step, attack);
  Ravask* w = self->WorkAs<Ravask>();
  if (w == nullptr || (w->flags & Underground::kArmed) == 0) return false;
  if ((w->ravaskFlags & Ravask::kTrailStarted) == 0) {
    self->PlayUndergroundTrail(w);
    w->ravaskFlags |= Ravask::kTrailStarted;
  }
  Character* owner = self->owner_character();
  float d2 = 0.0f, yaw = owner->root_yaw();
  float t[3];
  if (attack != nullptr && GetAttackWorkTargetPosition(self, t, attack)) {
    const float* p = owner->position();
    const float v[3] = {t[0] - p[0], t[1] - p[1], t[2] - p[2]};
    d2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    yaw = std::fabs(v[0]) <= kTiny && std::fabs(v[2]) <= kTiny ? 0.0f : std::atan2(v[0], v[2]);
  }
  if (w->timeLimit > 0.0f) w->timeLimit -= step;
  if (d2 < w->closeDistanceSquared || w->timeLimit <= 0.0f) {
    StopMove(owner);
    Ostrud::EndTrailInPlace(w);
    w->ravaskFlags = static_cast<uint8_t>((w->ravaskFlags & ~Ravask::kReached) |
                                          (d2 < w->closeDistanceSquared ? Ravask::kReached : 0));
    return true;
  }
  return self->UpdateUndergroundMove(w, step, 1.0f, yaw);
}

void RavaskExit(CharacterComponentForStateBehavior* component) {
  auto* self = static_cast<Ostrud*>(component);
  EndAttack(self);
  if (Ravask* w = self->WorkAs<Ravask>()) Ostrud::EndTrailInPlace(w);
}

bool EruptionStep(CharacterComponentForStateBehavior* component, float step) {
  auto* self = static_cast<Ostrud*>(component);
  if (AttackWork* attack = self->BattleWorkAs<AttackWork>()) UpdateAttackWork(self, step, attack);
  if (Eruption* w = self->WorkAs<Eruption>(); w != nullptr && w->ikStart != 0) {
    behaviors::StartWorkIKJob(self, &w->ikRequest);
    w->ikStart = 0;
  }
  return false;
}

void EruptionExit(CharacterComponentForStateBehavior* component) {
  auto* self = static_cast<Ostrud*>(component);
  EndAttack(self);
  if (Eruption* w = self->WorkAs<Eruption>()) behaviors::StopWorkIKJobTimed(self, &w->ikRequest, w->endBlendSeconds);
}

bool WarpSignStep(CharacterComponentForStateBehavior* component, float step) {
  WarpSign* w = static_cast<Ostrud*>(component)->WorkAs<WarpSign>();
  if (w == nullptr) return true;
  if (w->timer > 0.0f) w->timer -= step;
  return w->timer <= 0.0f;
}

bool Expected(BehaviorBlock k, bool statement) { return k.U8(0) != 0 ? statement : !statement; }
}  // namespace

Ostrud::CharacterOstrudComponentForStateBehavior(Character* owner) : CharacterComponentForBattleStateBehavior(owner) {}

bool Ostrud::UpdateUndergroundMove(Underground* w, float step, float level, float wanted_yaw) {
  if ((w->flags & Underground::kArmed) == 0) return false;
  Character* owner = owner_character();
  if (w->timer > 0.0f) w->timer -= step;
  switch (w->phase) {
    case Underground::kDriving:
      DriveUnderground(w, step, level, wanted_yaw);
      if (IsUndergroundBlocked()) {
        w->timer = w->pauseTime;
        w->phase = Underground::kPaused;
        w->probeCount = 1;
        StopMove(owner);
      }
      break;
    case Underground::kPaused:
      if (w->timer <= 0.0f) {
        w->timer = w->emergeTime;
        w->phase = Underground::kSearching;
      }
      break;
    case Underground::kSearching:
      FindEmergePoint(w);
      if (w->timer <= 0.0f) {
        if (w->probeCount == 0) {
          w->timer = w->afterTime;
          w->phase = Underground::kSurfaced;
          owner->warp_request = 1;
          if (core::EntityMove* m = MoveOf(owner)) {
            m->SetPosition(w->emergePoint, true);
          } else {
            core::SetActorPosition(owner, w->emergePoint);
          }
        } else if (static_cast<float>(w->probeCount) >= ostrud::kGiveUpProbes) {
          return true;
        }
      }
      break;
    case Underground::kSurfaced:
      if (w->timer <= 0.0f) {
        w->probeCount = 0;
        w->phase = Underground::kDriving;
      }
      break;
    default:
      break;
  }
  MoveTrailToOwner(w);
  return false;
}

void Ostrud::DriveUnderground(Underground* w, float step, float level, float wanted_yaw) {
  Character* owner = owner_character();
  core::EntityMove* m = MoveOf(owner);
  const float yaw = owner->root_yaw();
  float d = WrapAngle(wanted_yaw) - WrapAngle(yaw);
  if (d > kPi) {
    d -= kTwoPi;
  } else if (d < -kPi) {
    d += kTwoPi;
  }
  const float speed = w->speedMin + (w->speedMax - w->speedMin) * level;
  const float accel = w->accelMin + (w->accelMax - w->accelMin) * level;
  const float brake = w->brakeMin + (w->brakeMax - w->brakeMin) * level;
  float drive[3] = {0.0f, 0.0f, accel};
  bool step_yaw = false;
  if (w->turnStarted == 0) {
    owner->StartTurn(yaw + d, 10.0f);
    w->turnStarted = 1;
  } else if (owner->IsTurning()) {
    drive[0] = accel * std::sin(d);
    drive[2] = accel * std::cos(d);
  } else {
    step_yaw = true;
  }
  if (m != nullptr) {
    for (int i = 0; i < 3; ++i) m->steer_direction[i] = drive[i];
    m->max_speed[0] = speed, m->max_speed[1] = 0.0f, m->max_speed[2] = speed;
    m->acceleration_model = 3;
    m->steer_mode = 1;
    behaviors::SetBrake(m, brake, 0.0f, 3);
  }
  if (step_yaw) {
    const float limit = step * 60.0f * w->turnRate;
    owner->AddYaw(std::fmax(-limit, std::fmin(limit, d)));
  }
  // The rate for the next step from the horizontal speed. A divisor of about 0 (a Ravask
  // set to speed 0) takes the lowest rate instead of dividing, and the rate stays within
  // its bounds: below accelMin the formula goes under the lowest rate and can turn
  // negative, and a negative step limit would swing the yaw away from the wanted one.
  const float h = m != nullptr ? std::sqrt(m->world_velocity[0] * m->world_velocity[0] +
                                           m->world_velocity[2] * m->world_velocity[2])
                               : 0.0f;
  const float divisor = w->speedMax - w->accelMin;
  float rate = w->turnRateMin;
  if (std::fabs(divisor) > kTiny)
    rate = w->turnRateMin + (h - w->accelMin) / divisor * 0.2f * (w->turnRateMax - w->turnRateMin);
  if (!std::isfinite(rate)) rate = w->turnRateMin;
  w->turnRate = std::fmin(std::fmax(rate, w->turnRateMin), w->turnRateMax);
}

bool Ostrud::IsUndergroundBlocked() const {
  Character* owner = owner_character();
  const core::EntityMove* m = MoveOf(owner);
  const float* p = owner->position();
  float f[3];
  FlatForward(owner, f);
  if (m != nullptr && m->collision != nullptr && (m->move_flags & core::EntityMove::kMotionStopped) != 0) {
    const float* c = m->collision->worker.wall_point;
    float u[3] = {c[0] - p[0], 0.0f, c[2] - p[2]};
    const float length = std::sqrt(u[0] * u[0] + u[2] * u[2]);
    if (length > 0.0f) u[0] /= length, u[2] /= length;
    if (u[0] * f[0] + u[2] * f[2] >= ostrud::kWallCosine) return true;
  }
  core::CollisionMeshWorld* world = GetTerrainCollisionWorld();
  if (world == nullptr) return true;
  const float a = (m != nullptr ? m->speed : 0.0f) * 0.016666668f * (GetGameFrameTime() * 60.0f);
  const float r = CollisionRadius(owner) + a;
  const float q[3] = {p[0] + f[0] * r, p[1], p[2] + f[2] * r};
  zk::CollisionHitRecord hit;
  const float g = SweepSphereAgainstWorld(*world, q, kSteepRise * a + behaviors::BodyHeightOf(owner),
                                          ostrud::kProbeInclude, ostrud::kProbeExclude, &hit);
  if (!qor::math::IsValidHeight(g) || hit.hit == 0 || (hit.mesh_category & 1u) == 0) return true;
  const float v[3] = {q[0] - p[0], g - p[1], q[2] - p[2]};
  const float slope = std::fabs(v[0]) <= kTiny && std::fabs(v[2]) <= kTiny
                          ? (v[1] >= 0.0f ? kHalfPi : -kHalfPi)
                          : std::atan2(v[1], std::sqrt(v[0] * v[0] + v[2] * v[2]));
  return std::fabs(slope) > ostrud::kSteepest;
}

void Ostrud::FindEmergePoint(Underground* w) const {
  if (w->probeCount == 0) return;
  const uint32_t c = w->probeCount++;
  Character* owner = owner_character();
  core::CollisionMeshWorld* world = GetTerrainCollisionWorld();
  if (world == nullptr) return;
  const float* p = owner->position();
  float f[3];
  FlatForward(owner, f);
  const float r = CollisionRadius(owner);
  const float ahead = r + 0.1f + 2.0f * r * static_cast<float>(c);
  const float q[3] = {p[0] + f[0] * ahead, p[1], p[2] + f[2] * ahead};
  zk::CollisionHitRecord hit;
  const float g = SweepSphereAgainstWorld(*world, q, kEmergeRise, ostrud::kProbeInclude, ostrud::kProbeExclude, &hit);
  if (qor::math::IsValidHeight(g) && hit.hit != 0 && (hit.mesh_category & 1u) != 0) {
    w->emergePoint[0] = q[0], w->emergePoint[1] = g, w->emergePoint[2] = q[2];
    w->probeCount = 0;
  }
}

void Ostrud::PlayUndergroundTrail(Underground* w) {
  // A trail still kept is ended first: overwritten it would play for ever.
  EndTrailInPlace(w);
  w->trailEffect = {};
  app::system::EffectService* service = GetActorEffectService();
  if (service == nullptr) return;
  Character* owner = owner_character();
  OwnerBinding binding{owner, nullptr, false};
  service->PlayEffectEx(w->trailEffect, owner->effect_group, ostrud::kUndergroundTrail, owner->position(),
                        qor::math::kIdentityQuaternion, BindToOwner(binding));
}

void Ostrud::MoveTrailToOwner(Underground* w) const {
  if (!HasEffectInstance(w->trailEffect)) return;
  app::system::EffectService* service = GetActorEffectService();
  if (service == nullptr) return;
  app::system::EffectReference ref = service->GetInstance(w->trailEffect);
  if (!ref) return;
  const float* p = owner_character()->position();
  app::system::EffectRequest::SetTransform(ref.get(), p[0], p[1], p[2], qor::math::kIdentityQuaternion);
}

void Ostrud::EndTrailInPlace(Underground* w) { EndEffectInPlace(w->trailEffect); }

bool Ostrud::BeginBehavior(uint32_t key) {
  Character* owner = owner_character();
  core::EntityMove* m = MoveOf(owner);
  switch (key) {
    case ostrud::kUndergroundMoveStart:
      PlaceWork<Underground>();
      return true;
    case ostrud::kUndergroundMove:
      if (Underground* w = WorkAs<Underground>()) {
        keep_character_work = 1;
        PlayUndergroundTrail(w);
        update_function = &UndergroundStep;
        exit_function = &UndergroundExit;
      }
      return true;
    case ostrud::kRavaskAttack: {
      if (m == nullptr) return true;
      PlaceWork<Ravask>();
      AttackWork* attack = PlaceBattleWork<AttackWork>();
      SetUpAttackWork(this, attack, false, false);
      update_function = &RavaskStep;
      exit_function = &RavaskExit;
      return true;
    }
    case ostrud::kEruptionAttack: {
      PlaceWork<Eruption>();
      AttackWork* attack = PlaceBattleWork<AttackWork>();
      SetUpAttackWork(this, attack, false, false);
      update_function = &EruptionStep;
      exit_function = &EruptionExit;
      return true;
    }
    case ostrud::kWarpPreliminary: {
      if (m == nullptr) return true;
      WarpSign* w = PlaceWork<WarpSign>();
      if (app::system::EffectService* service = GetActorEffectService()) {
        OwnerBinding binding{owner, nullptr, false};
        service->PlayEffectWithOptions(w->signEffect, owner->effect_group, ostrud::kWarpSign, owner->position(),
                                       qor::math::kIdentityQuaternion, BindToOwner(binding));
      }
      w->timer = ostrud::kWarpSignSeconds;
      update_function = &WarpSignStep;
      return true;
    }
    default:
      return CharacterComponentForBattleStateBehavior::BeginBehavior(key);
  }
}

bool Ostrud::QueryBehaviorConditionBlock(uint32_t category, uint32_t name, BehaviorBlock k, bool* result) {
  if (category == ActionCategory::kCharacter && name == ostrud::kRavaskReached) {
    // A work of another class leaves the answer as it was.
    if (const Ravask* w = WorkAs<Ravask>(); w != nullptr && k.Holds(1) && result != nullptr)
      *result = Expected(k, (w->ravaskFlags & Ravask::kReached) != 0);
    return true;
  }
  return CharacterComponentForBattleStateBehavior::QueryBehaviorConditionBlock(category, name, k, result);
}

bool Ostrud::HandleBehaviorEventBlock(uint32_t category, uint32_t name, BehaviorBlock k, int32_t layer) {
  if (category != kCharacterUnique)
    return CharacterComponentForBattleStateBehavior::HandleBehaviorEventBlock(category, name, k, layer);
  switch (name) {
    case ostrud::kSetEruptionIk:
      if (Eruption* w = WorkAs<Eruption>(); w != nullptr && k.Holds(16)) {
        w->ikRequest.jobKind = k.U32(0);
        w->ikRequest.maxAngle = k.F32(4) * kFrameSeconds;
        w->ikRequest.blendSeconds = MotionFramesToSeconds(owner_character(), layer, k.F32(8));
        w->ikStart = 1;
        w->endBlendSeconds = k.F32(12);
      }
      return true;
    case ostrud::kSetRavask:
      if (Ravask* w = WorkAs<Ravask>(); w != nullptr && k.Holds(36)) {
        w->closeDistanceSquared = k.F32(0) * k.F32(0);
        w->timeLimit = k.F32(4);
        w->speedMin = 0.0f, w->speedMax = k.F32(8);
        w->accelMin = 0.0f, w->accelMax = k.F32(12);
        w->brakeMin = 0.0f, w->brakeMax = k.F32(16);
        w->turnRate = 0.0f, w->turnRateMin = 0.0f, w->turnRateMax = k.F32(20) * kFrameSeconds;
        w->pauseTime = k.F32(24), w->emergeTime = k.F32(28), w->afterTime = k.F32(32);
        w->flags |= Underground::kArmed;
      }
      return true;
    case ostrud::kSetUndergroundMove:
      if (Underground* w = WorkAs<Underground>(); w != nullptr && k.Holds(44)) {
        w->speedMin = k.F32(0), w->speedMax = k.F32(4);
        w->accelMin = k.F32(8), w->accelMax = k.F32(12);
        w->brakeMin = k.F32(16), w->brakeMax = k.F32(20);
        w->turnRateMin = k.F32(24) * kFrameSeconds, w->turnRateMax = k.F32(28) * kFrameSeconds;
        w->pauseTime = k.F32(32), w->emergeTime = k.F32(36), w->afterTime = k.F32(40);
        w->flags |= Underground::kArmed;
        w->turnRate = 0.0f;
      }
      return true;
    default:
      return CharacterComponentForBattleStateBehavior::HandleBehaviorEventBlock(category, name, k, layer);
  }
}

}  // namespace app::actor
