#include "behaviours/enemies/enemy_state_behavior_components.h"

#include <cmath>

#include "actors/actor_component.h"
#include "actors/collision_world/collision_mesh_worlds.h"
#include "actors/collision_world/collision_world_queries.h"
#include "behaviours/attack_work.h"
#include "behaviours/behavior_support.h"
#include "behaviours/locomotion/facing.h"
#include "behaviours/locomotion/locomotion_form.h"
#include "characters/character.h"
#include "entity/core/entity_operations.h"
#include "entity/move/entity_move.h"
#include "runtime/math/vector_ops.h"

namespace app::actor {

using Dagger = CharacterDaggerComponentForStateBehavior;
using Orderly = CharacterOrderlyComponentForStateBehavior;
using Zakomeka = CharacterZakomekaComponentForStateBehavior;
using TurningRunWork = Dagger::BehaviorWorkForTurningRun;
using StompWork = Zakomeka::BehaviorWorkForStompAttack;
using behaviors::kTiny;
using behaviors::MoveOf;

const zk::TypeTag Dagger::kTypeTag{"app::actor::CharacterDaggerComponentForStateBehavior"};
const zk::TypeTag Orderly::kTypeTag{"app::actor::CharacterOrderlyComponentForStateBehavior"};
const zk::TypeTag Zakomeka::kTypeTag{"app::actor::CharacterZakomekaComponentForStateBehavior"};
const zk::TypeTag TurningRunWork::kTypeTag{"BehaviorWorkForTurningRun"};
const zk::TypeTag StompWork::kTypeTag{"BehaviorWorkForStompAttack"};

namespace {
// The move's drive and brake: mode, vector, per-axis limit, lock; brake mode and rate.
void SetDrive(core::EntityMove* m, uint32_t mode, const float vector[3], float limit, uint32_t lock,
              uint32_t brake_mode, float brake) {
  m->acceleration_model = mode;
  for (int i = 0; i < 3; ++i) m->steer_direction[i] = vector[i], m->max_speed[i] = limit;
  m->steer_mode = lock;
  behaviors::SetBrake(m, brake, brake, brake_mode);
}

bool TurningRunStep(CharacterComponentForStateBehavior* component, float step) {
  auto* self = static_cast<Dagger*>(component);
  TurningRunWork* w = self->TurningRunWork();
  Character* owner = component->owner_character();
  if (w == nullptr) return false;
  if (auto* target = owner->FindComponent<ActorComponentForActionTarget>(); target != nullptr && target->has_target == 0) {
    target->target_actor_id = 0;
    for (int i = 0; i < 3; ++i) target->target_point[i] = w->aimPoint[i];
    target->has_target = 1;
    target->aim_pitch = 0;
  }
  behaviors::FaceActionTarget(component, step, true);
  if (const auto* action = owner->FindComponent<ActorComponentForAttackAction>()) {
    const uint32_t need = w->side == 0 ? enemy::kRunRequestSide0 : enemy::kRunRequestSide1;
    if ((action->request_bits & need) == 0) return false;
  }
  core::EntityMove* m = MoveOf(owner);
  if (m == nullptr) return false;
  const float n = 1.0f / std::sqrt(1.01f);
  const float d[3] = {(w->side == 0 ? 1.0f : -1.0f) * n, 0.0f, 0.1f * n};
  float limit, drive, drag;
  if ((owner->locomotion_mode & 0x3) == 0x1) {
    limit = form::WalkSpeed(owner), drive = form::WalkAccel(owner);
    drag = form::WalkBrake(owner);
  } else {
    limit = form::RunSpeed(owner) * owner->move_speed_scale, drive = form::RunAccel(owner);
    drag = form::RunBrake(owner);
  }
  const float v[3] = {d[0] * drive, d[1] * drive, d[2] * drive};
  SetDrive(m, 2, v, limit, 2, 2, drag);
  return false;
}

bool StompStep(CharacterComponentForStateBehavior* component, float step) {
  auto* self = static_cast<Zakomeka*>(component);
  if (AttackWork* attack = self->BattleWorkAs<AttackWork>()) UpdateAttackWork(self, step, attack);
  StompWork* w = self->StompWork();
  core::EntityMove* m = MoveOf(self->owner_character());
  if (w == nullptr || m == nullptr) return false;
  if (w->landingSet == 1 && (m->move_flags & core::EntityMove::kGrounded) == 0 && w->launched == 0) {
    const float* p = self->owner_character()->position();
    float u[3] = {w->landingPoint[0] - p[0], w->landingPoint[1] - p[1], w->landingPoint[2] - p[2]};
    const float n = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    if (n > kTiny) {
      for (float& x : u) x /= n;
    }
    const float v[3] = {u[0] * w->accelRange[1], u[1] * w->accelRange[1], u[2] * w->accelRange[1]};
    SetDrive(m, 1, v, w->speedRange[1], 2, 1, w->brakeRange[1]);
    w->launched = 1;
  }
  return false;
}

void StompExit(CharacterComponentForStateBehavior* component) {
  auto* self = static_cast<Zakomeka*>(component);
  if (AttackWork* attack = self->BattleWorkAs<AttackWork>()) EndAttackWork(self, attack);
}
}  // namespace

Dagger::CharacterDaggerComponentForStateBehavior(Character* owner) : CharacterComponentForBattleStateBehavior(owner) {}

Dagger::BehaviorWorkForTurningRun* Dagger::TurningRunWork() const {
  return character_work != nullptr && character_work->IsA(&TurningRunWork::kTypeTag)
             ? static_cast<BehaviorWorkForTurningRun*>(character_work)
             : nullptr;
}

bool Dagger::BeginBehavior(uint32_t key) {
  if (key == enemy::kTurningRun || key == enemy::kTurningRunReverse) {
    BeginTurningRun(key == enemy::kTurningRun ? 0 : 1);
    return true;
  }
  return CharacterComponentForBattleStateBehavior::BeginBehavior(key);
}

void Dagger::BeginTurningRun(uint8_t side) {
  auto* w = new (work_area_) BehaviorWorkForTurningRun();
  character_work = w;
  keep_character_work = 1;
  w->side = side;
  Character* owner = owner_character();
  if (core::EntityMove* m = MoveOf(owner)) {
    const float v[3] = {1.0f, 0.0f, 0.0f};
    m->SetVelocity(v, false);
  }
  float f[3];
  GetActorForwardAxis(owner, f);
  for (int i = 0; i < 3; ++i) w->aimPoint[i] = owner->position()[i] + 5.0f * f[i];
  update_function = &TurningRunStep;
  exit_function = nullptr;
}

Orderly::CharacterOrderlyComponentForStateBehavior(Character* owner)
    : CharacterComponentForBattleStateBehavior(owner) {}

bool Orderly::HandleBehaviorEventBlock(uint32_t category, uint32_t name, BehaviorBlock block, int32_t layer) {
  if (category == enemy::kCharacterUnique && name == enemy::kSetEnemyFlag) {
    owner_character()->control_flags |= Character::kControlFlag11;
    return true;
  }
  return CharacterComponentForBattleStateBehavior::HandleBehaviorEventBlock(category, name, block, layer);
}

Zakomeka::CharacterZakomekaComponentForStateBehavior(Character* owner)
    : CharacterComponentForBattleStateBehavior(owner) {}

Zakomeka::BehaviorWorkForStompAttack* Zakomeka::StompWork() const {
  return character_work != nullptr && character_work->IsA(&BehaviorWorkForStompAttack::kTypeTag)
             ? static_cast<BehaviorWorkForStompAttack*>(character_work)
             : nullptr;
}

bool Zakomeka::BeginBehavior(uint32_t key) {
  if (key == enemy::kStompAttack) {
    BeginStompAttack();
    return true;
  }
  return CharacterComponentForBattleStateBehavior::BeginBehavior(key);
}

bool Zakomeka::HandleBehaviorEventBlock(uint32_t category, uint32_t name, BehaviorBlock block, int32_t layer) {
  if (category == enemy::kCharacterUnique && name == enemy::kSetStomp) {
    SetStompTarget(block);
    return true;
  }
  if (category != ActionCategory::kCharacter) return false;
  return CharacterComponentForBattleStateBehavior::HandleBehaviorEventBlock(category, name, block, layer);
}

void Zakomeka::BeginStompAttack() {
  character_work = new (work_area_) BehaviorWorkForStompAttack();
  keep_character_work = 1;
  AttackWork* attack = PlaceBattleWork<AttackWork>();
  core::EntityMove* m = MoveOf(owner_character());
  if (m == nullptr) return;
  SetUpAttackWork(this, attack, false, false);
  m->no_gravity |= behaviors::kBehaviorSuspendBit;
  update_function = &StompStep;
  exit_function = &StompExit;
}

void Zakomeka::SetStompTarget(BehaviorBlock k) {
  BehaviorWorkForStompAttack* w = StompWork();
  if (w == nullptr || !k.Holds(12)) return;
  const float a = k.F32(0), b = k.F32(4), max_distance = k.F32(8);
  w->speedRange[0] = w->speedRange[1] = a;
  w->accelRange[0] = w->accelRange[1] = b;
  w->brakeRange[0] = w->brakeRange[1] = 0.0f;
  w->turnRate = 0.0f;
  w->turnRateRange[0] = w->turnRateRange[1] = 0.0f;
  w->pitchRate = 0.0f;
  w->pitchRateRange[0] = w->pitchRateRange[1] = 0.0f;
  w->stopBrake = w->stopVerticalBrake = 0.0f;
  Character* owner = owner_character();
  const float* o = owner->position();
  AttackWork* attack = BattleWorkAs<AttackWork>();
  float p[3];
  bool have = attack != nullptr && GetAttackWorkTargetPosition(this, p, attack);
  if (!have && attack != nullptr) {
    core::Entity* e = core::FindActorById(attack->targetActorId);
    if (e != nullptr && e->HasTypeHash(Character::kTypeHash)) {
      const float* t = static_cast<Character*>(e)->position();
      p[0] = t[0], p[1] = t[1], p[2] = t[2];
      have = true;
    }
  }
  if (!have) {
    // Kept as the data expects: height 0, not the ground under the owner.
    w->landingPoint[0] = o[0], w->landingPoint[1] = 0.0f, w->landingPoint[2] = o[2];
    w->landingSet = 1;
    return;
  }
  float h = kNoGroundHeight;
  if (TerrainCollisionWorld* world = GetTerrainCollisionWorld())
    h = SweepSphereAgainstWorld(*world, p, 0.0f, 5, 0x100, nullptr);
  if (!qor::math::IsValidHeight(h) || o[1] <= h) {
    float d[3] = {p[0] - o[0], -o[1], p[2] - o[2]};
    if (std::fabs(d[0]) <= kTiny && std::fabs(d[1]) <= kTiny && std::fabs(d[2]) <= kTiny) GetActorForwardAxis(owner, d);
    const float yaw = std::atan2(d[0], d[2]);
    const float c = std::cos(1.0471976f), s = std::sin(1.0471976f);
    w->landingPoint[0] = o[0] + 10.0f * std::sin(yaw) * c;
    w->landingPoint[1] = o[1] - 10.0f * s;
    w->landingPoint[2] = o[2] + 10.0f * std::cos(yaw) * c;
  } else {
    p[1] = h;
    const float dx = p[0] - o[0], dz = p[2] - o[2];
    const float horizontal = std::sqrt(dx * dx + dz * dz);
    if (horizontal > max_distance) {
      p[0] = o[0] + max_distance * dx / horizontal;
      p[2] = o[2] + max_distance * dz / horizontal;
    }
    w->landingPoint[0] = p[0], w->landingPoint[1] = p[1], w->landingPoint[2] = p[2];
  }
  w->landingSet = 1;
}

}  // namespace app::actor
