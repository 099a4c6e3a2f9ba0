#include "actors/target_search.h"

#include <cmath>

#include "actors/actor.h"
#include "actors/actor_component.h"
#include "actors/actor_world_hooks.h"
#include "collision/collision_checker.h"
#include "collision/collision_shape_3d.h"
#include "collision/collision_shape_group.h"
#include "entity/core/entity_operations.h"

namespace app::actor {

namespace {
constexpr float kPi = 3.14159265f;
constexpr float kTiny = 1.1920929e-7f;

// The horizontal angle between d and (x, z); 0 when either is zero.
float BearingOffset(const float direction[3], float x, float z) {
  const float dl = std::sqrt(direction[0] * direction[0] + direction[2] * direction[2]);
  const float tl = std::sqrt(x * x + z * z);
  if (dl <= kTiny || tl <= kTiny) return 0.0f;
  float c = (direction[0] * x + direction[2] * z) / (dl * tl);
  c = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);
  return std::acos(c);
}

void RaisedPosition(const Actor* actor, float out[3]) {
  const float* p = actor->position();
  out[0] = p[0];
  out[1] = p[1] + actor->body_height * 0.5f;
  out[2] = p[2];
}

void TargetPoint(const Actor* owner, const Actor* target, uint32_t request, float param_a, float param_b,
                 float out[3]) {
  if ((request & 0xFFFFu) == kTargetSearchKindCenter) {
    GetTargetCenter(owner, target, owner->position(), param_a, param_b, out);
  } else {
    RaisedPosition(target, out);
  }
}

void EyePoint(const Actor* owner, float eye_height, float out[3]) {
  const float* p = owner->position();
  out[0] = p[0];
  out[1] = p[1] + eye_height;
  out[2] = p[2];
}
}  // namespace

bool TestTargetPointInCone(const float origin[3], const float direction[3], const float point[3],
                           const TargetSearchVolume& volume) {
  const float dx = point[0] - origin[0];
  const float dy = point[1] - origin[1];
  const float dz = point[2] - origin[2];
  if (!(std::sqrt(dx * dx + dz * dz) <= volume.reach)) return false;
  if (dy > volume.above || -dy > volume.below) return false;
  if (volume.cone >= kPi) return true;
  return BearingOffset(direction, dx, dz) <= volume.cone;
}

bool TestTargetShapeInCone(const float origin[3], const float direction[3], uint32_t shape_id,
                           const TargetSearchVolume& volume) {
  if (shape_id == 0) return false;
  auto* shape = static_cast<zk::CollisionShape3D*>(zk::CollisionChecker::FindShape(shape_id));
  if (shape == nullptr || !shape->IsEnabled()) return false;
  if (shape->HasParentGroup() && !shape->GetParentGroup()->IsEnabled()) return false;
  float p[3];
  shape->GetPosition(p);
  return TestTargetPointInCone(origin, direction, p, volume);
}

void GetTargetCenter(const Actor* owner, const Actor* target, const float from[3], float raise, float pull,
                     float out[3]) {
  (void)owner;
  const float* p = target->position();
  out[0] = p[0];
  out[1] = p[1] + target->body_height * 0.5f + raise;
  out[2] = p[2];
  if (!(pull > 0.0f)) return;
  const float dx = from[0] - p[0];
  const float dz = from[2] - p[2];
  const float length = std::sqrt(dx * dx + dz * dz);
  if (length <= kTiny) return;
  const float t = (pull < length ? pull : length) / length;
  out[0] += dx * t;
  out[2] += dz * t;
}

bool FindAttackTarget(const Actor* owner, uint32_t request, const float direction[3], float eye_height,
                      uint32_t flags, const TargetSearchVolume& volume, float param_a, float param_b,
                      TargetSearchResult* out) {
  (void)flags;
  if (owner == nullptr || out == nullptr) return false;
  float eye[3];
  EyePoint(owner, eye_height, eye);
  const bool by_direction = (request >> 16) == kTargetSearchOptionAlternative;
  const Actor* best = nullptr;
  float best_score = 0.0f;
  const ActorIdList list = LockWorldActorList();
  for (uint32_t i = 0; i < list.count; ++i) {
    auto* candidate = static_cast<Actor*>(core::FindActorById(list.ids[i]));
    if (candidate == nullptr || candidate == owner || !candidate->HasTypeName(Actor::kTypeHash)) continue;
    if ((candidate->team_mask & owner->team_mask) != 0) continue;
    float point[3];
    RaisedPosition(candidate, point);
    if (!TestTargetPointInCone(eye, direction, point, volume)) continue;
    const float dx = point[0] - eye[0];
    const float dy = point[1] - eye[1];
    const float dz = point[2] - eye[2];
    const float score = by_direction ? BearingOffset(direction, dx, dz) : dx * dx + dy * dy + dz * dz;
    if (best == nullptr || score < best_score) {
      best = candidate;
      best_score = score;
    }
  }
  bool found = false;
  if (best != nullptr) {
    // Still under the list lock: the actor cannot leave the world meanwhile.
    out->actor_id = core::AcquireActorId(const_cast<Actor*>(best));
    out->shape_id = 0;
    TargetPoint(owner, best, request, param_a, param_b, out->point);
    found = out->actor_id != 0;
  }
  UnlockWorldActorList(list);
  return found;
}

bool FindAimPoint(const Actor* owner, uint32_t request, const float direction[3], const Actor* target,
                  float eye_height, uint32_t flags, const TargetSearchVolume& volume, float param_a, float param_b,
                  TargetSearchResult* out) {
  if (owner == nullptr || out == nullptr) return false;
  if (target == nullptr) {
    return FindAttackTarget(owner, request, direction, eye_height, flags, volume, param_a, param_b, out);
  }
  float eye[3];
  EyePoint(owner, eye_height, eye);
  float point[3];
  RaisedPosition(target, point);
  if (!TestTargetPointInCone(eye, direction, point, volume)) return false;
  out->actor_id = core::AcquireActorId(const_cast<Actor*>(target));
  out->shape_id = 0;
  TargetPoint(owner, target, request, param_a, param_b, out->point);
  return true;
}

}  // namespace app::actor
