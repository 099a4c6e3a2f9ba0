#pragma once
// Small shared helpers of the behaviours: the owner's parts, angles, form values.
#include <cmath>
#include <cstdint>

#include "characters/character.h"
#include "entity/move/entity_move.h"
#include "runtime/math/math_types.h"
#include "runtime/math/quaternion.h"

namespace app::actor::behaviors {

inline constexpr float kTiny = 1.1920929e-7f;
inline constexpr float kFrameSeconds = 0.016666666f;
inline constexpr float kNoDirection = 3.4028235e38f;
// The move's hold bit of the attack lunge: the move does not integrate while it is set.
inline constexpr uint8_t kMoveHoldLunge = 0x08;
// The bit behaviours use in the suspension masks they share.
inline constexpr uint8_t kBehaviorSuspendBit = 0x04;
// Form record fields.
inline constexpr uint32_t kFormVerticalBrake = 16;

inline core::EntityMove* MoveOf(const Actor* actor) { return static_cast<core::EntityMove*>(actor->move); }

inline float Wrap(float a) { return qor::math::WrapAngle(a); }
// b - a, both wrapped into [0, 2 pi), folded into [-pi, pi].
inline float FoldedDifference(float from, float to) {
  float d = Wrap(to) - Wrap(from);
  if (d > qor::math::kPi) d -= qor::math::kTwoPi;
  if (d < -qor::math::kPi) d += qor::math::kTwoPi;
  return d;
}

// A timed turn from the current yaw to `yaw` the short way, for turns that face a
// direction: a running turn is finished first (as StartTurn does) and the target folded
// against the yaw it leaves.
inline void StartTurnShortWay(Actor* actor, float yaw, float duration_frames) {
  actor->FinishTurn();
  const float from = Wrap(actor->root_yaw());
  actor->StartTurnFrom(from, from + FoldedDifference(from, yaw), duration_frames);
}

inline float FormValue(const Character* c, uint32_t field) {
  return c->form_params() ? c->form_params().field(field) : 0.0f;
}

// The form's body height and radius, or the actor's own values without a form record.
inline float BodyHeightOf(const Character* c) {
  return c->form_params() ? c->form_params().body_height() : c->body_height;
}
inline float BodyRadiusOf(const Character* c) {
  return c->form_params() ? c->form_params().body_radius() : c->body_radius;
}

// The larger of the move collision's radius plus its margin and the body collider's
// radius; 0 without a move.
float BodyRadiusOfMove(const Actor* actor);

inline void SetBrake(core::EntityMove* m, float h, float v, uint32_t mode) {
  m->brake_rate[0] = h;
  m->brake_rate[1] = v;
  m->brake_rate[2] = h;
  m->brake_model = mode;
}

}  // namespace app::actor::behaviors
