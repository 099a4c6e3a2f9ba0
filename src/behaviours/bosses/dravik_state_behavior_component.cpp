#include "behaviours/bosses/dravik_state_behavior_component.h"

#include <cmath>

#include "actors/actor_component.h"
#include "actors/collision_world/collision_mesh_worlds.h"
#include "behaviours/behavior_support.h"
#include "behaviours/bosses/boss_points.h"
#include "behaviours/bosses/quorrel_state_behavior_component.h"
#include "behaviours/common/common_behaviors.h"
#include "behaviours/locomotion/facing.h"
#include "characters/attack/attack_object_fan.h"
#include "characters/character.h"
#include "entity/core/entity_operations.h"
#include "entity/move/collision_mesh_world.h"
#include "entity/move/entity_move_collision.h"
#include "runtime/math/vector_ops.h"
#include "runtime/util/thread_random.h"

namespace app::actor {

using Dravik = CharacterDravikComponentForStateBehavior;
using VelsprintWork = Dravik::BehaviorWorkForVelsprint;
using WarpWork = Dravik::BehaviorWorkForWarp;
using AvoidWork = CharacterComponentForBattleStateBehavior::BehaviorWorkForAvoid;
using AttackWork = CharacterComponentForBattleStateBehavior::BehaviorWorkForAttack;

const zk::TypeTag Dravik::kTypeTag{"app::actor::CharacterDravikComponentForStateBehavior"};
const zk::TypeTag VelsprintWork::kTypeTag{"BehaviorWorkForVelsprint"};
const zk::TypeTag WarpWork::kTypeTag{"BehaviorWorkForWarp"};

namespace {
constexpr uint32_t kCharacter = qor::util::NameHashConst("character");
constexpr uint32_t kCharacterUnique = qor::util::NameHashConst("character_unique");
using behaviors::kTiny;

bool DashStep(CharacterComponentForStateBehavior* component, float step) {
  auto* self = static_cast<Dravik*>(component);
  VelsprintWork* w = self->WorkAs<VelsprintWork>();
  if (w == nullptr) return false;
  if (w->dashRequested != 0) {
    static constexpr float kDirections[6][3] = {{-1, 0, 0}, {1, 0, 0}, {-1, 0, 1}, {1, 0, 1}, {-1, 1, 0}, {1, 1, 0}};
    const uint32_t k = w->direction < 6 ? w->direction : 0;
    qor::math::Vector3 d{kDirections[k][0], kDirections[k][1], kDirections[k][2]};
    qor::math::NormalizeVector3(d);
    w->dashSide = static_cast<uint8_t>(k & 1u);
    if (core::EntityMove* m = behaviors::MoveOf(self->owner_character())) {
      const float v[3] = {d.x * w->dashSpeed, d.y * w->dashSpeed, d.z * w->dashSpeed};
      m->SetVelocity(v, false);
      behaviors::SetBrake(m, 0.0f, 0.0f, 1);
    }
    w->dashRequested = 0;
    w->dashStarted = 1;
  }
  if (w->dashStarted != 0) w->dashFrames -= step * 60.0f;
  // Frames of 1/60 s counted in f32 leave a remainder below the tolerance at the end.
  if (w->dashStarted == 0 || w->dashFrames > kTiny) {
    behaviors::FaceActionTarget(self, step, false);
    return false;
  }
  return true;
}

bool FaceStep(CharacterComponentForStateBehavior* component, float step) {
  behaviors::FaceActionTarget(component, step, false);
  return false;
}
bool FaceByRateStep(CharacterComponentForStateBehavior* component, float step) {
  behaviors::FaceActionTarget(component, step, true);
  return false;
}
bool NeverFinished(CharacterComponentForStateBehavior*, float) { return false; }

bool WarpStep(CharacterComponentForStateBehavior* component, float) {
  auto* self = static_cast<Dravik*>(component);
  WarpWork* w = self->WorkAs<WarpWork>();
  if (w == nullptr || w->warpRequested == 0) return false;
  Character* owner = self->owner_character();
  core::EntityMove* m = behaviors::MoveOf(owner);
  float to[3] = {owner->position()[0], owner->position()[1], owner->position()[2]};
  const auto* target = owner->FindComponent<ActorComponentForActionTarget>();
  if (target != nullptr && target->target_point[0] != behaviors::kNoDirection) {
    for (int i = 0; i < 3; ++i) to[i] = target->target_point[i];
  } else if (m != nullptr && m->collision != nullptr) {
    const float ground = m->collision->worker.ground.point[1];
    if (std::isfinite(ground) && qor::math::IsValidHeight(ground)) to[1] = ground;
  }
  owner->warp_request = 1;
  if (m != nullptr) {
    m->SetPosition(to, true);
    static const float kZero[3] = {0.0f, 0.0f, 0.0f};
    m->SetVelocity(kZero, true);
  } else {
    core::SetActorPosition(owner, to);
  }
  return true;
}

}  // namespace

Dravik::CharacterDravikComponentForStateBehavior(Character* owner) : CharacterComponentForBattleStateBehavior(owner) {}

bool Dravik::BeginBehavior(uint32_t key) {
  Character* owner = owner_character();
  for (uint32_t k = 0; k < 6; ++k) {
    if (key != dravik::kVelsprintKeys[k]) continue;
    auto* w = new (work_area_) BehaviorWorkForVelsprint();
    w->direction = k;
    character_work = w;
    keep_character_work = 1;
    owner->pending_turn = 0.0f;
    update_function = &DashStep;
    return true;
  }
  switch (key) {
    case dravik::kVelsprintEnd:
      if (WorkAs<BehaviorWorkForVelsprint>() != nullptr) keep_character_work = 1;
      owner->pending_turn = 0.0f;
      update_function = &FaceStep;
      return true;
    case dravik::kFaceTarget:
      update_function = &FaceByRateStep;
      return true;
    case dravik::kAvoid: {
      // A fresh avoid work (no chain, no avoid count spent) with the common update and
      // exit, aimed at the last attacker.
      AvoidWork* w = PlaceBattleWork<AvoidWork>();
      behaviors::InstallCommonAvoidSteps(this);
      w->direction = owner->root_yaw();
      w->duration = 2.0f;
      const CharacterStatus* status = owner->character_status();
      core::Entity* e = status != nullptr && status->last_attacker_id != 0
                            ? core::FindActorById(status->last_attacker_id)
                            : nullptr;
      if (e != nullptr && e->HasTypeHash(Actor::kTypeHash)) {
        const float* a = static_cast<Actor*>(e)->position();
        const float* p = owner->position();
        if (std::fabs(a[0] - p[0]) > kTiny || std::fabs(a[2] - p[2]) > kTiny) {
          w->direction = std::atan2(a[0] - p[0], a[2] - p[2]);
        }
      }
      return true;
    }
    case dravik::kWarp:
      character_work = new (work_area_) BehaviorWorkForWarp();
      keep_character_work = 1;
      update_function = &WarpStep;
      return true;
    case dravik::kReturnHome:
      update_function = &NeverFinished;
      exit_function = &ReturnQuorrelToForm1;
      return true;
    default:
      break;
  }
  return CharacterComponentForBattleStateBehavior::BeginBehavior(key);
}

bool Dravik::SideFree() const {
  Character* owner = owner_character();
  const core::EntityMove* m = behaviors::MoveOf(owner);
  float length = 5.0f + 1.0f;
  uint32_t include = 0xFFFFFFFFu, exclude = 0;
  if (m != nullptr && m->collision != nullptr) {
    const auto& worker = m->collision->worker;
    length += worker.radius + worker.skin;
    if ((worker.ground_mask | worker.wall_mask) != 0) include = worker.ground_mask | worker.wall_mask;
    exclude = worker.exclude_mask;
  }
  const qor::math::Matrix34& world = *owner->control_node.world;
  float axis[3] = {world.m[0][0], world.m[1][0], world.m[2][0]};
  const float scale = owner->control_node.scale[0];
  if (std::fabs(scale) > kTiny) {
    for (float& a : axis) a /= scale;
  }
  bool hit[2] = {false, false};
  if (core::CollisionMeshWorld* terrain = GetTerrainCollisionWorld()) {
    for (int side = 0; side < 2; ++side) {
      const float sign = side == 0 ? -length : length;
      core::CollisionMeshQuery ray;
      for (int i = 0; i < 3; ++i) ray.direction[i] = axis[i] * sign;
      ray.include_mask = include;
      ray.exclude_mask = exclude;
      hit[side] = core::RaycastCollisionMeshes(*terrain, owner->position(), ray, nullptr);
    }
  }
  if (hit[0] == hit[1]) return (~qor::util::ThreadRandom::Get().NextU32() & 1u) != 0;
  return hit[1];
}

void Dravik::ShootFan(BehaviorBlock k) {
  if (!k.Holds(32) || BattleWorkAs<AttackWork>() == nullptr) return;
  Character* owner = owner_character();
  auto* attack = owner->GetAttackActionComponent();
  if (attack == nullptr || attack->shots_left == 0) return;
  const float offset[3] = {k.F32(8), k.F32(12), k.F32(16)};
  float origin[3];
  behaviors::BoneOffsetPoint(owner, k.U32(4), offset, origin);
  AttackFanOptions options;
  options.target_shape_id = k.U32(24);
  options.group = k.U32(28);
  SpawnAttackObjectFan(owner, k.U32(0), origin, attack->shots_per_fan, k.F32(20), options, false);
  attack->shots_left = attack->shots_left > attack->shots_per_fan ? attack->shots_left - attack->shots_per_fan : 0;
}

bool Dravik::QueryBehaviorConditionBlock(uint32_t category, uint32_t name, BehaviorBlock k, bool* result) {
  if (category == kCharacter) {
    if (name == dravik::kSideFree) {
      const bool free = SideFree();
      *result = k.Holds(1) && k.U8(0) == 0 ? !free : free;
      return true;
    }
    if (name == dravik::kVelsprintSide) {
      if (const auto* w = WorkAs<BehaviorWorkForVelsprint>()) *result = w->dashSide != 0;
      return true;
    }
  }
  return CharacterComponentForBattleStateBehavior::QueryBehaviorConditionBlock(category, name, k, result);
}

bool Dravik::HandleBehaviorEventBlock(uint32_t category, uint32_t name, BehaviorBlock k, int32_t layer) {
  if (category == kCharacterUnique) {
    switch (name) {
      case dravik::kShootFan:
        ShootFan(k);
        return true;
      case dravik::kWarpGo:
        if (auto* w = WorkAs<BehaviorWorkForWarp>()) w->warpRequested = 1;
        return true;
      case dravik::kVelsprintGo:
        if (auto* w = WorkAs<BehaviorWorkForVelsprint>(); w != nullptr && k.Holds(8)) {
          const float duration = k.F32(4);
          // A duration of (nearly) nothing would divide by zero: no dash is set up.
          if (std::fabs(duration) > kTiny) {
            w->dashFrames = duration * 60.0f;
            w->dashSpeed = k.F32(0) / duration;
            w->dashRequested = 1;
          }
        }
        return true;
      default:
        break;
    }
  }
  return CharacterComponentForBattleStateBehavior::HandleBehaviorEventBlock(category, name, k, layer);
}

}  // namespace app::actor
