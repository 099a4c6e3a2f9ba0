// Route following of the NPC controllers: legs from route point to route point, the turn
// to each point's yaw, pass-through points, the end stop, and the turn back to the
// placement yaw when the controller has no route.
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
using View = ControlWorldHooks::MoveRouteView;
constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2.0f * kPi;
constexpr uint8_t kPassThrough = 255;

View ViewOf(const void* route) {
  ControlWorldHooks* hooks = GetControlWorldHooks();
  return route != nullptr && hooks != nullptr ? hooks->ViewMoveRoute(route) : View{};
}
struct RoutePoint {
  float p[3];
  float yaw;
  uint8_t value;
};
RoutePoint PointOf(const View& v, uint32_t i) {
  RoutePoint r;
  const uint8_t* at = v.points + uint64_t{View::kPointSize} * i;
  std::memcpy(r.p, at, 12);
  std::memcpy(&r.yaw, at + 12, 4);
  r.value = at[16];
  return r;
}
float WrapPi(float a) {
  if (a >= -kPi && a <= kPi) return a;  // exact: a turn to a point's yaw meets it to the bit
  a = std::fmod(a + kPi, kTwoPi);
  if (a < 0.0f) a += kTwoPi;
  return a - kPi;
}
// Stealthy and concealed: a character the patrol avoids rather than bumps into.
bool Hidden(const app::actor::Character* c) {
  return (c->hide_flags & app::actor::Character::kHideStealth) != 0 &&
         (c->control_flags & app::actor::Character::kControlConcealed) != 0;
}
float Wrap2Pi(float a) {
  a = std::fmod(a, kTwoPi);
  return a < 0.0f ? a + kTwoPi : a;
}
}  // namespace

void C::ReleaseRoute() {
  ControlWorldHooks* hooks = GetControlWorldHooks();
  if (route != nullptr && hooks != nullptr) hooks->ReleaseMoveRoute(route);
  route = nullptr;
  route_id = 0;
}

// Our own stepping through a route: forward wraps past the last point to the first,
// backward past the first to the last (the end stop is the patrol's business).
void C::AdvanceRoutePoint() {
  const View v = ViewOf(route);
  if (v.point_count == 0) return;
  if (route_point >= v.point_count) {
    route_point = 0;
  } else if (route_direction == 0) {
    route_point = static_cast<uint8_t>((route_point + 1u) % v.point_count);
  } else {
    route_point = static_cast<uint8_t>(route_point == 0 ? v.point_count - 1 : route_point - 1u);
  }
}

void C::WalkRequest(float yaw) {
  if (auto* sa = standard_action()) {
    sa->move_yaw = WrapPi(yaw);
    sa->move_amount = 0.4f;
  }
}

bool C::TurnToHomeYaw(uint32_t turn_mode) {
  if ((flags_c & kCNoRoute) == 0) return true;
  const float diff = WrapPi(Wrap2Pi(character_->placement_yaw) - Wrap2Pi(character_->root_yaw()));
  if (std::fabs(diff) > 0.08726646f) {
    if (turn_mode <= 3) {
      if (auto* at = action_target()) {
        const float* p = character_->placement_position;
        at->destination_point[0] = p[0] + std::sin(character_->placement_yaw);
        at->destination_point[1] = p[1];
        at->destination_point[2] = p[2] + std::cos(character_->placement_yaw);
      }
      if (auto* sa = standard_action()) {
        sa->request_word |= 0x200;
        sa->turn_speed = character_->form_params().field(36);  // the form's turn rate at a standstill
        if (character_->idle == 0) {
          sa->move_yaw = WrapPi(character_->placement_yaw);
          sa->move_amount = 1.0f;
        }
      }
    } else {
      WalkRequest(character_->placement_yaw);
    }
    return false;
  }
  if (character_->idle != 0) {
    flags_c &= ~kCNoRoute;
    return true;
  }
  return false;
}

void C::TakeNearestRoutePoint() {
  const View v = ViewOf(route);
  float best = 3.4e38f;
  const float* p = character_->position();
  for (uint32_t i = 0; i < v.point_count; ++i) {
    const RoutePoint r = PointOf(v, i);
    const float dx = r.p[0] - p[0], dy = r.p[1] - p[1], dz = r.p[2] - p[2], d = dx * dx + dy * dy + dz * dz;
    if (d < best) best = d, route_point = static_cast<uint8_t>(i);
  }
}

bool C::IsAwayFromRoutePoint(float reach) const {
  const View v = ViewOf(route);
  if (route_point >= v.point_count) return false;
  const RoutePoint r = PointOf(v, route_point);
  const float* p = character_->position();
  return std::hypot(r.p[0] - p[0], r.p[2] - p[2]) > reach;
}

bool C::PatrolStep() {
  const View v = ViewOf(route);
  if (v.point_count == 0) return (flags_c & kCNoRoute) != 0 ? TurnToHomeYaw(mode) : true;
  if ((root_flags & 2) == 0) {
    if (route_point >= v.point_count) {
      TakeNearestRoutePoint();  // the nearest point starts the patrol
    } else if ((flags_c & kCResumePatrol) == 0) {
      AdvanceRoutePoint();
    }
    root_flags |= 2;
    flags_c &= ~kCResumePatrol;
    avoid_reversed = 0;
    leg_first_point = route_point;
    route_dot = 0.0f;
    if ((flags_c & kCRouteEnd) != 0) root_flags |= 1;
  }
  const float radius = character_->body_radius;
  if ((root_flags & 1) == 0) {
    const float* pos = character_->position();
    const float yaw = character_->root_yaw();
    const float facing[2] = {std::sin(yaw), std::cos(yaw)};
    if (avoid_reversed == 0 && perceived != nullptr && Hidden(perceived)) {
      // A hidden character close ahead: turn back along the route rather than walk into it.
      const float* q = perceived->position();
      const float e[2] = {q[0] - pos[0], q[2] - pos[2]};
      if (e[0] * facing[0] + e[1] * facing[1] > 0.0f && std::hypot(e[0], e[1]) <= radius + perceived->body_radius) {
        route_direction ^= 1;
        AdvanceRoutePoint();
        avoid_reversed = 1;
        avoid_side = e[0] * facing[1] - e[1] * facing[0] > 0.0f ? 1 : 0;  // on the right of the facing
        return false;
      }
    }
    RoutePoint r = PointOf(v, route_point);
    float d[2] = {r.p[0] - pos[0], r.p[2] - pos[2]};
    float dot = d[0] * facing[0] + d[1] * facing[1];
    if (avoid_reversed != 0) {
      // Turning back: walk toward the point until it lies ahead again.
      if (dot > 0.0f) avoid_reversed = 0;
      route_dot = dot;
      WalkRequest(std::atan2(d[0], d[1]));
      return false;
    }
    if (std::hypot(d[0], d[1]) <= radius) {
      if (r.value == kPassThrough) {
        // Pass through consecutive pass-through points inside the radius.
        for (uint32_t guard = 0; guard < v.point_count; ++guard) {
          AdvanceRoutePoint();
          if (route_point == leg_first_point) return true;  // came round: the leg is complete
          r = PointOf(v, route_point);
          d[0] = r.p[0] - pos[0], d[1] = r.p[2] - pos[2];
          dot = d[0] * facing[0] + d[1] * facing[1];
          if (std::hypot(d[0], d[1]) > radius) break;  // walk to it
          if (r.value != kPassThrough) {
            root_flags |= 1;  // stopped on a point inside the radius
            break;
          }
        }
      } else if (route_dot >= 0.0f && dot <= 0.0f) {
        root_flags |= 1;  // the point has been passed
      }
    }
    if ((root_flags & 1) == 0) {
      route_dot = dot;
      WalkRequest(std::atan2(d[0], d[1]));
      return false;
    }
  }
  // Leg done: the end stop, then the turn to the point's yaw.
  if (v.end_stop != 0 && ((route_direction == 0 && route_point + 1u == v.point_count) ||
                          (route_direction != 0 && route_point == 0))) {
    flags_c |= kCRouteEnd;
  }
  const RoutePoint r = PointOf(v, route_point);
  if (std::fabs(WrapPi(r.yaw - character_->root_yaw())) > 1.1920929e-7f) {
    WalkRequest(r.yaw);
    return false;
  }
  root_flags |= 4;
  return character_->idle != 0;
}

}  // namespace app::game::action
