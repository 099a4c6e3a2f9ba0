// Path steering of the NPC controllers: paths asked of the world's path finder through
// the control world hooks, followed point by point with corner smoothing, jumps toward
// link points on other heights, back-off after failures and re-paths of old paths.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "actors/actor_component.h"
#include "characters/character.h"
#include "characters/point_pickers.h"
#include "control/manager/character_control_manager.h"
#include "control/manager/control_world_hooks.h"
#include "control/npc/npc_components.h"
#include "control/npc/npc_controller.h"
#include "entity/move/collision_mesh_world.h"
#include "entity/move/entity_move.h"
#include "runtime/math/vector_ops.h"
#include "runtime/name_hash.h"

namespace app::game::action {

namespace {
using C = NonPlayableCharacterController;
using Answer = ControlWorldHooks::PathAnswer;
constexpr uint32_t kActionAcceptTag = qor::util::NameHashConst("ActionAcceptTag");
constexpr uint32_t kAttackAcceptTag = qor::util::NameHashConst("AttackAcceptTag");
constexpr float kBackOffFrames = 120.0f;
constexpr float kRepathAge = 600.0f;
constexpr float kSameGoal2 = 16.0f;

Answer Poll(const void* request) {
  if (request == nullptr) return Answer{};
  ControlWorldHooks* hooks = GetControlWorldHooks();
  return hooks != nullptr ? hooks->PollPath(request) : Answer{};
}
bool IsLink(const Answer& a, int32_t i) { return (a.point_flags[i] & Answer::kJumpLink) != 0; }
const float* Point(const Answer& a, int32_t i) { return a.points + 3 * i; }
// Flat unit vector from a to b; false when they share x and z.
bool FlatUnit(const float* a, const float* b, float out[3]) {
  const float dx = b[0] - a[0], dz = b[2] - a[2], l = std::sqrt(dx * dx + dz * dz);
  out[0] = out[1] = out[2] = 0.0f;
  if (l <= 0.0f) return false;
  out[0] = dx / l, out[2] = dz / l;
  return true;
}
float FlatDistance(const float* a, const float* b) { return std::hypot(b[0] - a[0], b[2] - a[2]); }
const core::EntityMove* MoveOf(const app::actor::Character* c) { return static_cast<const core::EntityMove*>(c->move); }
// The move part's motion bit.
bool Moving(const core::EntityMove* m) { return m != nullptr && (m->move_flags & core::EntityMove::kLanded) != 0; }
}  // namespace

void C::ClearPathSteering() {
  if (ControlWorldHooks* hooks = GetControlWorldHooks()) {
    for (void*& h : path.handles) {
      if (h != nullptr) hooks->ReleasePath(h);
    }
  }
  path = PathSteering{};
}

bool C::ActivePathFound() const { return Poll(path.handles[path.active]).state == Answer::kFound; }

bool C::ActivePathAtLastPoint() const {
  const Answer a = Poll(path.handles[path.active]);
  return a.state == Answer::kFound && path.point + 1 >= a.point_count;
}

bool C::NeedRepath(const float goal[3]) {
  if (path.failure_time != 0.0f) {
    if (path.age - path.failure_time < kBackOffFrames) return false;
    path.failure_time = 0.0f;
  }
  bool failed = false;
  if (void* pending = path.handles[path.active ^ 1]) {
    const uint32_t st = Poll(pending).state;
    if (st != Answer::kFailed) return false;
    failed = true;
  } else {
    void* active = path.handles[path.active];
    if (active == nullptr) return true;
    const Answer a = Poll(active);
    if (a.state == Answer::kFailed) {
      failed = true;
    } else {
      const float dx = goal[0] - path.active_goal[0], dy = goal[1] - path.active_goal[1],
                  dz = goal[2] - path.active_goal[2];
      const bool same_goal = dx * dx + dy * dy + dz * dz <= kSameGoal2;
      return !(path.age <= kRepathAge && same_goal && a.point_count > 1 && path.point + 1 < a.point_count);
    }
  }
  if (failed && path.failure_time == 0.0f) path.failure_time = path.age;
  return true;
}

bool C::SteerTo(const float from[3], const float goal[3], bool direct, bool wide_area) {
  for (int i = 0; i < 3; ++i) path.direction[i] = path.to_end[i] = goal[i] - from[i];
  path.height_delta = 0.0f;
  if (direct) return true;
  ControlWorldHooks* hooks = GetControlWorldHooks();
  if (hooks == nullptr) return true;
  path.age += step;
  void*& pending = path.handles[path.active ^ 1];
  if (pending != nullptr && hooks->PollPath(pending).state == Answer::kFound) {
    if (path.handles[path.active] != nullptr) hooks->ReleasePath(path.handles[path.active]);
    path.handles[path.active] = nullptr;
    path.active ^= 1;
    std::memcpy(path.active_goal, path.pending_goal, sizeof(path.active_goal));
    path.age = 0.0f;
    path.point = 0;
  }
  const bool needed = NeedRepath(goal);
  if (needed) {
    float start[3] = {from[0], app::actor::ProbeGroundHeight(from), from[2]};
    float end[3] = {goal[0], app::actor::ProbeGroundHeight(goal), goal[2]};
    void* request = nullptr;
    if (qor::math::IsValidHeight(start[1]) && qor::math::IsValidHeight(end[1])) {
      // Area 0 always, then one bit from bit 3 up per further area the character may use:
      // three with the wide-area flag; the form records keep no area count of their own,
      // so none otherwise.
      const uint32_t areas = wide_area ? 3u : 0u;
      uint32_t include = 1;
      for (uint32_t k = 0; k < areas; ++k) include |= 8u << k;
      request = hooks->RequestPath(start, end, include);
    }
    if (request == nullptr) {
      if (path.failure_time == 0.0f) path.failure_time = path.age;
      return true;
    }
    void*& slot = path.handles[path.active ^ 1];
    if (slot != nullptr) hooks->ReleasePath(slot);
    slot = request;
    std::memcpy(path.pending_goal, goal, sizeof(path.pending_goal));
  }
  const Answer a = Poll(path.handles[path.active]);
  if (a.state == Answer::kFound && a.point_count > 0) {
    NextPathPoint();
    const float* last = Point(a, a.point_count - 1);
    for (int i = 0; i < 3; ++i) path.to_end[i] = last[i] - from[i];
    path.stuck_time = 0.0f;
  } else if (!needed) {
    path.stuck_time += step;
  } else {
    // Just asked: a wall right ahead stops the character until the path comes.
    float dir[3];
    core::CollisionMeshWorld* world = manager_ != nullptr ? manager_->collision_world() : nullptr;
    if (world != nullptr && FlatUnit(from, goal, dir)) {
      core::CollisionMeshQuery q;
      const float len = character_->body_radius + 0.1f;
      for (int i = 0; i < 3; ++i) q.direction[i] = dir[i] * len;
      q.include_mask = 4;
      q.exclude_mask = 256;
      if (core::RaycastCollisionMeshes(*world, from, q, nullptr)) path.direction[0] = path.direction[1] = path.direction[2] = 0.0f;
    }
  }
  return true;
}

void C::NextPathPoint() {
  const Answer a = Poll(path.handles[path.active]);
  const int32_t i = path.point;
  if (a.state != Answer::kFound || i < 0 || i + 1 >= a.point_count) return;
  const float* p = character_->position();
  const float* next = Point(a, i + 1);
  FlatUnit(p, next, path.direction);
  std::memcpy(path.waypoint, next, sizeof(path.waypoint));
  float segment[3];
  FlatUnit(Point(a, i), next, segment);
  const float dot = segment[0] * path.direction[0] + segment[2] * path.direction[2];
  const float to_next = FlatDistance(p, next);
  bool advance = dot < 0.8660254f;  // the corner is passed by more than 30 degrees
  // A link is taken only by a character whose radius covers the way to it.
  const bool onto_link = !IsLink(a, i) && IsLink(a, i + 1);
  if (onto_link) advance = character_->body_radius > 0.85f && character_->body_radius >= to_next;
  if (advance) path.point = static_cast<int16_t>(i + 1);
  if (i + 2 < a.point_count && !IsLink(a, i + 1) && !IsLink(a, i + 2) && to_next < 1.0f) {
    float after[3];
    FlatUnit(next, Point(a, i + 2), after);
    float blend[3];
    for (int k = 0; k < 3; ++k) blend[k] = path.direction[k] * to_next + after[k] * (1.0f - to_next);
    const float l = std::hypot(blend[0], blend[2]);
    if (l > 0.0f) path.direction[0] = blend[0] / l, path.direction[1] = 0.0f, path.direction[2] = blend[2] / l;
  }
  if (IsLink(a, i) || (onto_link && advance)) path.height_delta = next[1] - p[1];
}

bool C::FollowPathStep(bool run) {
  auto* sa = standard_action();
  if ((path.jump_flags & 4) == 0 && std::fabs(path.height_delta) > 0.3f) {
    path.jump_flags = 4;
    std::memcpy(path.jump_target, path.waypoint, sizeof(path.jump_target));
  }
  if ((path.jump_flags & 4) != 0) {
    auto* at = action_target();
    const core::EntityMove* m = MoveOf(character_);
    const bool accepting = character_->HasTag(kActionAcceptTag) || character_->HasTag(kAttackAcceptTag);
    if (at != nullptr) std::memcpy(at->target_point, path.jump_target, sizeof(at->target_point));
    const bool on_ground = character_->IsOnGround();
    if ((path.jump_flags & 1) == 0) {
      if (on_ground && !Moving(m)) {
        const float vy = m != nullptr ? m->world_velocity[1] : 0.0f;
        if (accepting && vy == 0.0f) path.jump_flags |= 1;
      } else if (!on_ground) {
        path.jump_flags = 0;  // left the ground before launching: the jump is dropped
        path.height_delta = 0.0f;
      }
    } else if ((path.jump_flags & 2) == 0) {
      const float* p = character_->position();
      float h = path.jump_target[1] - p[1];
      float d = FlatDistance(p, path.jump_target);
      if (d == 0.0f) d = 1.0f;
      if (h >= 0.0f) {
        core::CollisionMeshWorld* world = manager_ != nullptr ? manager_->collision_world() : nullptr;
        if (world != nullptr) {
          const float yaw = character_->root_yaw();
          core::CollisionMeshQuery q;
          const float len = 1.5f * character_->body_radius;
          q.direction[0] = std::sin(yaw) * len, q.direction[1] = 0.0f, q.direction[2] = std::cos(yaw) * len;
          if (core::RaycastCollisionMeshes(*world, p, q, nullptr)) h += 1.0f;
        }
        h += 0.2f;
        d *= 2.0f;
      } else {
        h = 1.0f;
      }
      const float angle = std::max(0.7853982f, std::atan(4.0f * h / d));
      float g = 9.8f;
      if (m != nullptr) g *= m->gravity_scale * m->gravity_factor.load(std::memory_order_relaxed);
      const float v = std::sqrt(2.0f * g * h);
      if (sa != nullptr) {
        sa->request_word |= 0x4;
        sa->jump_launch[0] = 0.0f, sa->jump_launch[1] = v, sa->jump_launch[2] = v / std::tan(angle);
        sa->jump_velocity = v;
        sa->jump_up = path.jump_target[1] - p[1] >= 0.0f ? 1 : 0;
      }
      if (at != nullptr) std::memcpy(at->destination_point, path.jump_target, sizeof(at->destination_point));
      if (character_->idle == 0) path.jump_flags |= 2;
    } else {
      if (sa != nullptr) {
        sa->move_yaw = character_->root_yaw();
        sa->move_amount = m != nullptr && m->world_velocity[1] < 0.0f ? 0.45f : 0.4f;
      }
      if (on_ground && !Moving(m) && accepting) {
        path.jump_flags = 0;
        path.height_delta = 0.0f;
      }
    }
    return false;
  }
  if (path.direction[0] == 0.0f && path.direction[1] == 0.0f && path.direction[2] == 0.0f) return true;
  if (sa != nullptr) {
    sa->move_yaw = std::atan2(path.direction[0], path.direction[2]);
    sa->move_amount = run ? 0.9f : 0.4f;
  }
  return true;
}

bool C::IsStepClear(const float direction[3]) {
  if (HasFoundPath()) return true;
  if (path.stuck_time == 0.0f) return true;
  core::CollisionMeshWorld* world = manager_ != nullptr ? manager_->collision_world() : nullptr;
  float flat[3];
  const float zero[3] = {};
  if (world == nullptr || !FlatUnit(zero, direction, flat)) return true;
  core::CollisionMeshQuery q;
  const float len = character_->body_radius + 0.1f;
  for (int i = 0; i < 3; ++i) q.direction[i] = flat[i] * len;
  q.include_mask = 4;
  q.exclude_mask = 256;
  return !core::RaycastCollisionMeshes(*world, character_->position(), q, nullptr);
}

}  // namespace app::game::action
