#include "behaviours/boss/boss_work.h"

#include <cmath>
#include <cstring>

#include "actors/collision_world/collision_mesh_worlds.h"
#include "behaviours/behavior_support.h"
#include "behaviours/locomotion/ground_locomotion.h"
#include "characters/character.h"
#include "characters/character_barrel.h"
#include "characters/character_component.h"
#include "collision/collision_records.h"
#include "entity/core/entity_operations.h"
#include "entity/move/collision_mesh_world.h"
#include "entity/move/entity_move.h"
#include "entity/move/entity_move_collision.h"
#include "entity/move/entity_move_contact.h"
#include "scene/nodes/control_node.h"

namespace app::actor {

using behaviors::kTiny;
using behaviors::MoveOf;

namespace {
constexpr float kArmAxis[3] = {-1.0f, 0.0f, 0.0f};

void WorldPositionOf(const qor::node::ControlNode* node, float out[3]) {
  const auto& m = node->world->m;
  out[0] = m[0][3], out[1] = m[1][3], out[2] = m[2][3];
}

void SetBit(uint8_t& byte, uint8_t bit, bool on) {
  byte = on ? static_cast<uint8_t>(byte | bit) : static_cast<uint8_t>(byte & ~bit);
}
}  // namespace

void SetDefaultWorkTarget(CharacterComponentForBattleStateBehavior* component, AttackWork* work) {
  if (work->hasTarget != 0) return;
  Character* owner = component->owner_character();
  float f[3];
  GetActorForwardAxis(owner, f);
  const float* p = owner->position();
  const float half = 0.5f * behaviors::BodyHeightOf(owner);
  for (int i = 0; i < 3; ++i) work->targetPoint[i] = p[i] + 10.0f * f[i];
  work->targetPoint[1] += half;
}

void SetUpThrowWork(CharacterComponentForBattleStateBehavior* component, AttackWork* work, ArmThrowWork* arm,
                    uint32_t first_bone, const char* bone_pattern, uint32_t bone_count) {
  SetDefaultWorkTarget(component, work);
  arm->boneCount = bone_count;
  arm->firstBone = first_bone;
  std::memset(arm->bonePattern, 0, sizeof arm->bonePattern);
  if (bone_pattern != nullptr) std::strncpy(arm->bonePattern, bone_pattern, sizeof arm->bonePattern - 1);
}

void ArmWorkTimer(CharacterComponentForBattleStateBehavior*, ArmThrowWork* arm, uint32_t job_kind, float max_angle,
                  float blend_seconds) {
  arm->ik.jobKind = job_kind;
  arm->ik.maxAngle = max_angle;
  arm->ik.blendSeconds = blend_seconds;
  arm->ikStart = 1;
}

void ArmWorkPhase(CharacterComponentForBattleStateBehavior*, ArmThrowWork* arm, float extra_reach, float rise_rate,
                  float hold_seconds, float fall_seconds, float reach_margin) {
  arm->flags |= ArmThrowWork::kActive;
  arm->holdSeconds = hold_seconds;
  arm->reachMargin = reach_margin;
  arm->extraReach = extra_reach;
  arm->riseRate = rise_rate;
  arm->fallSeconds = fall_seconds;
}

bool StepWorkPhase(CharacterComponentForBattleStateBehavior*, float elapsed, ArmThrowWork* arm) {
  StretchArmRecord& a = arm->arm;
  switch (arm->phase) {
    case 0:
      a.length += elapsed * arm->riseRate;
      if (a.length >= a.maxLength) {
        a.length = a.maxLength;
        arm->phase = 1;
      }
      return false;
    case 1:
      if (arm->holdSeconds > 0.0f) {
        arm->holdSeconds -= elapsed;
      } else {
        arm->phase = 2;
        // A fall of no time would divide by zero (and by 0/0 never end): it is over at once.
        arm->riseRate = arm->fallSeconds > 0.0f ? (a.maxLength - a.minLength) / arm->fallSeconds : INFINITY;
      }
      return false;
    case 2:
      if (arm->fallSeconds <= 0.0f) {
        a.length = a.minLength;
        return true;
      }
      a.length -= elapsed * arm->riseRate;
      if (a.length <= a.minLength) {
        a.length = a.minLength;
        return true;
      }
      return false;
    default:
      return true;
  }
}

bool UpdateThrowWork(CharacterComponentForBattleStateBehavior* component, float elapsed, AttackWork* work,
                     ArmThrowWork* arm) {
  bool finished = false;
  if ((arm->flags & ArmThrowWork::kActive) != 0) {
    StretchArmRecord& a = arm->arm;
    if (a.root == nullptr) {
      FindArmBones(component, &a, arm->firstBone, arm->bonePattern, arm->boneCount, kArmAxis);
      if (a.root != nullptr) {
        float r[3];
        WorldPositionOf(a.root, r);
        const float d[3] = {work->targetPoint[0] - r[0], work->targetPoint[1] - r[1], work->targetPoint[2] - r[2]};
        const float n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        const float reach = arm->extraReach + arm->reachMargin;
        TerrainCollisionWorld* world = GetTerrainCollisionWorld();
        if (world != nullptr && n > kTiny && reach > 0.0f) {
          core::CollisionMeshQuery q;
          for (int i = 0; i < 3; ++i) q.direction[i] = d[i] / n * reach;
          q.include_mask = boss_work::kThrowIncludeMask;
          q.exclude_mask = boss_work::kThrowExcludeMask;
          zk::CollisionHitRecord hit;
          if (core::RaycastCollisionMeshes(*world, r, q, &hit) && hit.hit != 0) {
            const float h[3] = {hit.point[0] - r[0], hit.point[1] - r[1], hit.point[2] - r[2]};
            const float distance = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
            arm->extraReach = std::fmax(distance - arm->reachMargin - a.minLength, 0.0f);
          }
        }
      }
      a.maxLength = a.minLength + arm->extraReach;
    }
    finished = StepWorkPhase(component, elapsed, arm);
    StretchArm(component, &a, arm->bonePattern, arm->boneCount, kArmAxis);
    if (finished && arm->ik.job != nullptr) arm->ik.job->Disable(1, arm->fallSeconds * 60.0f);
  }
  if (arm->ikStart != 0) {
    if (work->hasTarget != 0 && arm->ik.job == nullptr) behaviors::StartWorkIKJob(component, &arm->ik);
    arm->ikStart = 0;
  }
  return finished;
}

void EndThrowWork(CharacterComponentForBattleStateBehavior* component, ArmThrowWork* arm) {
  if (arm->ik.job != nullptr) arm->ik.job->Disable(1, 0.0f);
  arm->arm.length = arm->arm.minLength;
  StretchArm(component, &arm->arm, arm->bonePattern, arm->boneCount, kArmAxis);
}

void UpdateTakedownMove(CharacterComponentForBattleStateBehavior* component, TakedownWork* work) {
  Character* owner = component->owner_character();
  Character* victim = owner;
  if (core::Entity* e = core::FindActorById(work->victimActorId);
      e != nullptr && e->HasTypeHash(Character::kTypeHash)) {
    victim = static_cast<Character*>(e);
  }
  const float* vp = victim->position();
  const float* op = owner->position();
  float dx = vp[0] - op[0], dz = vp[2] - op[2];
  const float h = std::sqrt(dx * dx + dz * dz);
  float base_yaw;
  if (h > kTiny) {
    base_yaw = std::atan2(dx, dz);
    dx /= h, dz /= h;
  } else {
    float f[3];
    GetActorForwardAxis(owner, f);
    dx = f[0], dz = f[2];
    base_yaw = owner->root_yaw();
  }
  core::EntityMove* m = MoveOf(owner);
  const core::EntityMoveCollision* c = m != nullptr ? m->collision : nullptr;
  const float r = c != nullptr ? c->worker.radius + c->worker.skin : behaviors::BodyRadiusOf(owner);
  const float height = c != nullptr ? c->worker.height : behaviors::BodyHeightOf(owner);
  const float radius = c != nullptr ? c->worker.radius : behaviors::BodyRadiusOf(owner);
  const float s = 2.0f * radius + height - 2.0f * r;
  const float out = behaviors::BodyRadiusOf(victim) + work->placeDistance;
  const float y = vp[1] + work->placeHeight + behaviors::BodyHeightOf(victim);
  TerrainCollisionWorld* world = GetTerrainCollisionWorld();
  for (int k = 0; k < 4; ++k) {
    const float a = static_cast<float>(k) * 1.5707964f;
    const float ca = std::cos(a), sa = std::sin(a);
    const float x = dx * ca + dz * sa, z = dz * ca - dx * sa;
    const float candidate[3] = {vp[0] - x * out, y, vp[2] - z * out};
    bool blocked = false;
    if (world != nullptr) {
      core::CollisionMeshQuery q;
      if (c != nullptr) q.include_mask = c->worker.wall_mask, q.exclude_mask = c->worker.exclude_mask;
      // The capsule is the sphere swept upward by s; the sweep reports only what it runs
      // into, so the sphere is also tested where the capsule begins and ends.
      const float delta[3] = {0.0f, s, 0.0f};
      const float none[3] = {0.0f, 0.0f, 0.0f};
      const float top[3] = {candidate[0], candidate[1] + s, candidate[2]};
      zk::CollisionHitRecord hit;
      blocked = core::PickCollisionMeshes(*world, candidate, none, r, q, &hit) ||
                core::PickCollisionMeshes(*world, top, none, r, q, &hit) ||
                core::PickCollisionMeshes(*world, candidate, delta, r, q, &hit);
    }
    if (!blocked || k == 0) {
      core::SetActorPosition(owner, candidate);
      SetActorYaw(owner, base_yaw + a);
    }
    if (!blocked) return;
  }
}

void SetBodyCollisionSuspended(CharacterComponentForStateBehavior* component, bool suspended) {
  core::EntityMove* m = MoveOf(component->owner_character());
  if (m == nullptr) return;
  constexpr uint8_t bit = behaviors::kBehaviorSuspendBit;
  if (suspended) {
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    m->SetVelocity(zero, true);
  }
  SetBit(m->no_gravity, bit, suspended);
  if (m->collision != nullptr) {
    m->collision->SetLandingSwitch(bit, suspended);
    m->collision->SetWallSwitch(bit, suspended);
  }
  if (m->contact != nullptr) {
    if (suspended) {
      m->contact->Disable();
    } else {
      m->contact->Enable();
    }
  }
  SetBit(m->config_flags, boss_work::kTakedownMoveBits, suspended);
}

bool UpdateSneakingBarrel(CharacterComponentForStateBehavior* component, bool skip_stage) {
  const auto* sneaking = component->owner_character()->FindComponent<CharacterComponentForSneakingAction>();
  CharacterBarrel* barrel = sneaking != nullptr ? sneaking->GetBarrel() : nullptr;
  if (barrel == nullptr) return false;
  if (!skip_stage) barrel->UpdateStage();
  return barrel->finished != 0;
}

void SetUpStayMove(CharacterComponentForStateBehavior* component, float stop_brake, float stop_vertical_brake) {
  core::EntityMove* m = MoveOf(component->owner_character());
  if (m == nullptr) return;
  behaviors::DriveOff(m);
  behaviors::SetBrake(m, stop_brake, stop_vertical_brake, 3);
}

void DetachMoveContact(CharacterComponentForStateBehavior* component) {
  core::EntityMove* m = MoveOf(component->owner_character());
  if (m != nullptr && m->carried != nullptr) m->DetachContact();
}

}  // namespace app::actor
