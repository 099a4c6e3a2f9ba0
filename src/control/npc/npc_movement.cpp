// The movement steps of the return and post commands: steering toward a point with the
// look point the character faces on the way, walking straight at a point, and the checks
// that end a return into the territory or a move back to the post.
#include <cmath>
#include <cstring>

#include "actors/actor_component.h"
#include "characters/character.h"
#include "control/manager/control_world_hooks.h"
#include "control/npc/npc_components.h"
#include "control/npc/npc_controller.h"

namespace app::game::action {

namespace {
using C = NonPlayableCharacterController;
constexpr uint8_t kSent = 1;
constexpr uint32_t kMoveStart = 0x80, kMove = 0x100;
constexpr float kStuckLimit = 600.0f;

float FlatDistance(const float* a, const float* b) { return std::hypot(b[0] - a[0], b[2] - a[2]); }
}  // namespace

void C::PostPoint(float out[3]) const {
  ControlWorldHooks* hooks = GetControlWorldHooks();
  if (route != nullptr && hooks != nullptr) {
    const ControlWorldHooks::MoveRouteView v = hooks->ViewMoveRoute(route);
    if (route_point < v.point_count) {
      std::memcpy(out, v.points + uint64_t{ControlWorldHooks::MoveRouteView::kPointSize} * route_point, 12);
      return;
    }
  }
  std::memcpy(out, character_->placement_position, 12);
}

bool C::SteerToPoint(const float point[3], float look[3], bool wide_area) {
  const float* p = character_->position();
  const bool result = SteerTo(p, point, false, wide_area);
  std::memcpy(look, point, 12);
  if (!HasFoundPath() || PathAtLastPoint()) return result;
  // On the way the character looks at the waypoint, raised or lowered as far as the way
  // to it covers of the way to the point.
  look[0] = path.waypoint[0], look[2] = path.waypoint[2];
  const float total = FlatDistance(p, point);
  const float t = total > 0.0f ? FlatDistance(p, path.waypoint) / total : 1.0f;
  if (t <= 1.0f) {
    look[1] = p[1] + (point[1] - p[1]) * t;
  } else {
    look[1] = std::fmax(point[1], path.waypoint[1]);
  }
  return result;
}

void C::WalkToPoint(const float point[3]) {
  auto* sa = standard_action();
  if ((action_flags & kSent) == 0) {
    if (sa != nullptr) sa->request_word |= kMoveStart;
    if (character_->idle == 0) action_flags |= kSent;
    return;
  }
  if (sa == nullptr) return;
  sa->request_word |= kMove;
  const float* p = character_->position();
  const float dx = point[0] - p[0], dz = point[2] - p[2];
  if (dx == 0.0f && dz == 0.0f) return;
  sa->move_yaw = std::atan2(dx, dz);
  sa->move_amount = 1.0f;
}

bool C::ReturnCheck(float frames, bool stay) {
  action_time += step;
  if (action_time > frames) {
    flags_d |= kDRefused;
    return true;
  }
  if (IsSelfInTerritory()) {
    flags_d &= ~kDRefused;
    return true;
  }
  if (stay) return false;
  const bool path_ended = HasFoundPath() && PathAtLastPoint();
  const float* p = character_->position();
  const float toward[3] = {nearest_area[0] - p[0], 0.0f, nearest_area[2] - p[2]};
  if (!path_ended && path.stuck_time <= kStuckLimit && IsStepClear(toward)) return false;
  flags_d |= kDRefused;
  return true;
}

bool C::PostCheck(float point[3], bool keep_going, bool direct) {
  PostPoint(point);
  const float* p = character_->position();
  const float radius = character_->body_radius;
  bool failed;
  if (FlatDistance(p, point) <= radius) {
    // Arrived, unless the post lies on another floor.
    failed = std::fabs(point[1] - p[1]) > 2.0f * MoveRadius() + MoveHeight();
    if (!failed) {
      flags_c |= kCArrived;
      flags_d &= ~kDRefused;
      return keep_going;
    }
  } else {
    const float toward[3] = {point[0] - p[0], 0.0f, point[2] - p[2]};
    failed = (!direct && HasFoundPath() && PathAtLastPoint()) || !IsStepClear(toward) ||
             path.stuck_time > kStuckLimit;
  }
  if (!failed) return true;
  ReleaseRoute();
  flags_c |= kCArrived;
  flags_d |= kDRefused;
  return false;
}

}  // namespace app::game::action
