// Root yaw and body-node turns of an actor.
#include <cmath>

#include "actors/actor.h"
#include "entity/core/entity_operations.h"
#include "runtime/math/math_types.h"
#include "runtime/math/quaternion.h"

namespace app::actor {

namespace {
// The short way from a to b, in (-pi, pi].
float ShortDifference(float a, float b) {
  float d = qor::math::WrapAngle(b - a);
  if (d > qor::math::kPi) d -= qor::math::kTwoPi;
  return d;
}

float Ease(float t) { return 0.5f - 0.5f * std::cos(qor::math::kPi * t); }
}  // namespace

void SetActorYaw(Actor* actor, float yaw) {
  if (!std::isfinite(yaw)) return;
  core::SetActorEulerAngles(actor, actor->root_angles[0], qor::math::WrapAngle(yaw), actor->root_angles[2]);
}

void Actor::SetYaw(float yaw) { SetActorYaw(this, yaw); }

void Actor::AddYaw(float angle) {
  if (!std::isfinite(angle)) return;
  SetActorYaw(this, root_angles[1] + angle);
}

float Actor::TurnToward(float target_yaw, float max_step) {
  if (!std::isfinite(target_yaw) || !std::isfinite(max_step)) return 0.0f;
  const float difference = ShortDifference(root_angles[1], target_yaw);
  const float limit = std::fabs(max_step);
  const float step = difference > limit ? limit : (difference < -limit ? -limit : difference);
  SetActorYaw(this, root_angles[1] + step);
  return difference - step;
}

void Actor::FinishTurn() {
  if (yaw_turn_.active == 0) return;
  yaw_turn_.active = 0;
  SetActorYaw(this, yaw_turn_.start + yaw_turn_.delta);
  SyncTurning();
}

void Actor::StartTurn(float target_yaw, float duration_frames) {
  if (!std::isfinite(target_yaw) || std::isnan(duration_frames)) return;
  FinishTurn();
  StartTurnFrom(root_angles[1], target_yaw, duration_frames);
}

void Actor::StartTurnFrom(float start_yaw, float target_yaw, float duration_frames) {
  if (!std::isfinite(start_yaw) || !std::isfinite(target_yaw) || std::isnan(duration_frames)) return;
  yaw_turn_ = YawTurn{};
  // Zero or negative durations (and zero would divide) complete at once.
  if (!(duration_frames > 0.0f)) {
    SetActorYaw(this, target_yaw);
  } else {
    const float start = qor::math::WrapAngle(start_yaw);
    yaw_turn_ = YawTurn{start, target_yaw - start_yaw, duration_frames, 0.0f, 1};
    SetActorYaw(this, start);
  }
  SyncTurning();
}

void Actor::StopTurn() {
  yaw_turn_.active = 0;
  body_turn_.duration = body_turn_.elapsed = 0.0f;
  SyncTurning();
}

void Actor::ApplyBodyAngles() {
  if (child_node == nullptr) return;
  qor::math::EulerToQuaternion(child_node->rotation, body_angles[0], body_angles[1], body_angles[2]);
  child_node->dirty |= qor::node::TransformNode::kDirtyRotation;
  flags.fetch_or(kTransformChanged, std::memory_order_acq_rel);
  RequestHierarchyUpdateOnce();
}

void Actor::SetBodyPitch(float pitch) { SetBodyRotation(pitch, body_angles[1], body_angles[2]); }

void Actor::SetBodyRotation(float pitch, float yaw, float roll) {
  if (!std::isfinite(pitch) || !std::isfinite(yaw) || !std::isfinite(roll)) return;
  if (body_angles[0] == pitch && body_angles[1] == yaw && body_angles[2] == roll) return;
  body_angles[0] = pitch;
  body_angles[1] = yaw;
  body_angles[2] = roll;
  ApplyBodyAngles();
}

void Actor::StartBodyTurn(const float to[3], float duration_frames) {
  body_turn_ = BodyTurn{};
  if (!(duration_frames > 0.0f)) {
    SetBodyRotation(to[0], to[1], to[2]);
  } else {
    for (int i = 0; i < 3; ++i) {
      body_turn_.from[i] = body_angles[i];
      body_turn_.to[i] = to[i];
    }
    body_turn_.duration = duration_frames;
  }
  SyncTurning();
}

void Actor::StartBodyPitchTurn(float target_pitch, float duration_frames) {
  if (!std::isfinite(target_pitch) || std::isnan(duration_frames)) return;
  const float to[3] = {target_pitch, body_angles[1], body_angles[2]};
  StartBodyTurn(to, duration_frames);
}

void Actor::ResetBodyTilt(float seconds) {
  if (std::isnan(seconds)) return;
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  StartBodyTurn(zero, seconds * 60.0f);
}

void Actor::AdvanceTurns(float frames) {
  if (!std::isfinite(frames) || frames < 0.0f) return;
  if (yaw_turn_.active != 0) {
    yaw_turn_.elapsed += frames;
    if (yaw_turn_.elapsed >= yaw_turn_.duration) {
      yaw_turn_.active = 0;
      SetActorYaw(this, yaw_turn_.start + yaw_turn_.delta);
    } else {
      SetActorYaw(this, yaw_turn_.start + yaw_turn_.delta * Ease(yaw_turn_.elapsed / yaw_turn_.duration));
    }
  }
  if (body_turn_.duration > 0.0f) {
    body_turn_.elapsed += frames;
    const bool done = body_turn_.elapsed >= body_turn_.duration;
    const float w = done ? 1.0f : Ease(body_turn_.elapsed / body_turn_.duration);
    float a[3];
    for (int i = 0; i < 3; ++i) a[i] = body_turn_.from[i] + (body_turn_.to[i] - body_turn_.from[i]) * w;
    if (done) body_turn_.duration = body_turn_.elapsed = 0.0f;
    SetBodyRotation(a[0], a[1], a[2]);
  }
  SyncTurning();
}

}  // namespace app::actor
