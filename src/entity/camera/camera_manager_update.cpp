// The per-frame steps of the camera manager: the blend from the previous camera, the
// obstacle pull-in and the shake of each bound view.
#include <algorithm>
#include <cmath>

#include "collision/collision_records.h"
#include "entity/camera/camera_manager.h"
#include "entity/move/collision_mesh_world.h"
#include "entity/move/terrain_collision_worker.h"
#include "runtime/math/easing.h"
#include "runtime/math/matrix_ops.h"
#include "runtime/math/quaternion.h"
#include "runtime/math/vector_ops.h"

namespace core {

namespace {

using qor::gfxt::CameraView;
using qor::math::Matrix34;
using qor::math::Vector3;

constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kEpsilon = 1.1920929e-7f;
constexpr float kShakeTurnLimit = 0.523599f;

Vector3 Load(const float p[3]) { return {p[0], p[1], p[2]}; }
void Store(float out[3], Vector3 v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}
Vector3 Column(const Matrix34& m, int c) { return {m.m[0][c], m.m[1][c], m.m[2][c]}; }
void SetColumn(Matrix34& m, int c, Vector3 v) {
  m.m[0][c] = v.x;
  m.m[1][c] = v.y;
  m.m[2][c] = v.z;
}
float Length(Vector3 v) { return std::sqrt(qor::math::Dot(v, v)); }

void EaseTriple(float out[3], int32_t kind, const float from[3], const float to[3], float t) {
  for (int k = 0; k < 3; ++k) out[k] = qor::math::InterpolateEased(kind, from[k], to[k], t);
}

// The world rotation of a view as a quaternion, through its Euler angles.
qor::math::Quaternion WorldRotation(const CameraView& view) {
  const Vector3 angles = qor::math::MatrixToEuler(view.world);
  qor::math::Quaternion q;
  qor::math::EulerToQuaternion(q, angles.x, angles.y, angles.z);
  return q;
}

void MarkAndUpdate(CameraView& view) {
  view.view_dirty = 1;
  view.Update();
}

}  // namespace

void CameraManager::Update(float dt) {
  for (uint32_t i = 0; i < camera_count_; ++i) {
    if (cameras_[i] != nullptr) cameras_[i]->UpdateView();
  }
  for (uint32_t v = 0; v < view_count_; ++v) {
    CameraViewRecord& r = *views_[v];
    if (r.current == nullptr) continue;
    BlendStep(r, dt);
    CollisionStep(r, dt);
    ShakeStep(r, dt);
  }
}

void CameraManager::BlendStep(CameraViewRecord& r, float dt) {
  const CameraView& to = *r.current->view;
  if (!(r.blend_time > r.blend_elapsed) || r.previous == nullptr) {
    r.camera = to;
    return;
  }
  const CameraView& from = *r.previous->view;
  const auto kind = static_cast<int32_t>(r.blend_kind);
  r.blend_elapsed += dt;
  const float t = std::min(r.blend_elapsed / r.blend_time, 1.0f);
  CameraView& out = r.camera;
  if (to.view_kind != CameraView::kOwnerView) {
    EaseTriple(out.eye, kind, from.eye, to.eye, t);
    EaseTriple(out.target, kind, from.target, to.target, t);
    EaseTriple(out.up, kind, from.up, to.up, t);
    out.view_kind = CameraView::kLookAt;
  } else {
    qor::math::Quaternion q;
    qor::math::QuaternionSlerp(q, WorldRotation(from), WorldRotation(to), qor::math::InterpolateEased(kind, 0, 1, t));
    Matrix34 world;
    qor::math::QuaternionToMatrix34(world, q);
    for (int k = 0; k < 3; ++k) {
      world.m[k][3] = qor::math::InterpolateEased(kind, from.world.m[k][3], to.world.m[k][3], t);
    }
    qor::math::InvertAffineMatrix34(out.view, world);
    out.view_kind = CameraView::kOwnerView;
  }
  out.view_dirty = 1;
  out.projection_params[0] =
      qor::math::InterpolateEased(kind, from.projection_params[0], to.projection_params[0], t);
  out.aspect = qor::math::InterpolateEased(kind, from.aspect, to.aspect, t);
  out.near_z = qor::math::InterpolateEased(kind, from.near_z, to.near_z, t);
  out.far_z = qor::math::InterpolateEased(kind, from.far_z, to.far_z, t);
  out.projection_kind = CameraView::kPerspective;
  out.projection_params[1] = out.aspect * out.projection_params[0];
  out.projection_dirty = 1;
  out.Update();
  if (r.blend_elapsed >= r.blend_time) {
    r.blend_elapsed = 0.0f;
    r.blend_time = 0.0f;
  }
}

void CameraManager::CollisionStep(CameraViewRecord& r, float dt) {
  Camera& c = *r.current;
  const float radius = c.collision_radius;
  CollisionMeshWorld* world = TerrainCollisionWorld();
  if (!(radius > 0.0f) || world == nullptr) return;
  CameraView& view = r.camera;
  const Vector3 origin = Load((c.flags & Camera::kUseCollisionOrigin) != 0 ? c.collision_origin : view.target);
  const Vector3 eye_at = Column(view.world, 3);
  const Vector3 delta = eye_at - origin;
  if (qor::math::Dot(delta, delta) <= kEpsilon) return;

  CollisionMeshQuery query;
  query.include_mask = include_mask_;
  query.exclude_mask = exclude_mask_;
  query.flags = zk::CollisionQueryOption::kCorrection;
  const float start[3] = {origin.x, origin.y, origin.z}, sweep[3] = {delta.x, delta.y, delta.z};
  zk::CollisionHitRecord hit;
  const bool hit_found = PickCollisionMeshes(*world, start, sweep, radius, query, &hit);
  const Vector3 correction =
      hit_found && (hit.filled & zk::CollisionHitRecord::kFilledCorrection) != 0 ? Load(hit.correction) : Vector3{};
  Vector3 eye = Load(view.eye);
  if (c.recover_time <= 0.0f) {
    if (hit_found) eye = eye + correction;
  } else {
    const float length = Length(delta);
    float pulled = 0.0f;
    if (!hit_found) {
      c.recover_target = 0.0f;
    } else {
      eye = eye + correction;
      pulled = Length(correction);
      // Past twice the distance the sine has no inverse; such a pull-in is the full one.
      const float s = std::clamp(1.0f - pulled / length, -1.0f, 1.0f);
      c.recover_target = (1.0f - std::asin(s) / kHalfPi) * c.recover_time;
    }
    if (c.recover_pull - c.recover_target <= kEpsilon) {
      c.recover_pull = c.recover_target;
    } else {
      c.recover_pull = std::max(0.0f, c.recover_pull - dt);
      float w = (1.0f - std::sin((c.recover_pull / c.recover_time) * kHalfPi + kHalfPi)) * length;
      w = std::max(w, pulled);
      eye = Load(view.eye) - delta * (w / length);
    }
  }
  if (eye.x == 0.0f && eye.y == 0.0f && eye.z == 0.0f) return;
  if (view.view_kind == CameraView::kOwnerView) {
    Matrix34 world = view.world;
    Vector3 x = Column(world, 0), z = Column(world, 2);
    qor::math::NormalizeVector3(x);
    qor::math::NormalizeVector3(z);
    Vector3 y = qor::math::Cross(z, x);
    x = qor::math::Cross(y, z);
    qor::math::NormalizeVector3(x);
    qor::math::NormalizeVector3(y);
    SetColumn(world, 0, x);
    SetColumn(world, 1, y);
    SetColumn(world, 2, z);
    SetColumn(world, 3, eye);
    qor::math::InvertAffineMatrix34(view.view, world);
  } else {
    Store(view.eye, eye);
    view.view_kind = CameraView::kLookAt;
  }
  MarkAndUpdate(view);
}

void CameraManager::ShakeStep(CameraViewRecord& r, float dt) {
  if (!(r.shake_elapsed < r.shake_duration) || (r.current->flags & Camera::kShakeEnabled) == 0) return;
  CameraView& view = r.camera;
  const float u = std::min(r.shake_elapsed / r.shake_duration, 1.0f);
  const float envelope = (1.0f - u) * (1.0f - u) + 1.6f * u * (1.0f - u);
  const float p = u + r.shake_phase;
  const float wave1 = static_cast<float>(r.shake_cycles1) * p * kTwoPi;
  const float wave2 = static_cast<float>(r.shake_cycles2) * p * kTwoPi;
  const Vector3 f = Load(view.forward);
  if (r.shake_kind == CameraViewRecord::kShakeTranslation) {
    const float a = std::cos(wave1) * r.shake_amplitude1;
    const float b = std::sin(wave2) * r.shake_amplitude2;
    const float yaw = std::atan2(f.x, f.z);
    const float pitch = std::atan2(f.y, f.z * std::cos(yaw) + f.x * std::sin(yaw));
    const Vector3 right{std::cos(yaw), 0.0f, -std::sin(yaw)};
    const Vector3 up{-std::sin(yaw) * std::sin(pitch), std::cos(pitch), -std::cos(yaw) * std::sin(pitch)};
    const Vector3 offset = (right * a + up * b) * (envelope * r.shake_scale);
    Store(view.eye, Load(view.eye) + offset);
    Store(view.target, Load(view.target) + offset);
    view.view_kind = CameraView::kLookAt;
    MarkAndUpdate(view);
  } else if (r.shake_kind == CameraViewRecord::kShakeRotation) {
    const Vector3 eye = Load(view.eye);
    const float d = Length(eye - Load(view.target));
    // An eye on its target has no direction to turn.
    if (d > 0.0f) {
      const float g = envelope * r.shake_scale;
      const float pitch0 = std::atan2(f.y, std::sqrt(f.x * f.x + f.z * f.z));
      const float d_pitch =
          std::clamp(std::sin(wave2) * r.shake_amplitude2 * g / d, -kShakeTurnLimit, kShakeTurnLimit);
      const float d_yaw = std::clamp(std::cos(wave1) * r.shake_amplitude1 * g / d, -kShakeTurnLimit, kShakeTurnLimit);
      const float yaw = std::atan2(f.x, f.z) + d_yaw * kPi;
      const float pitch = pitch0 + d_pitch;
      const Vector3 ahead{std::cos(pitch) * std::sin(yaw), std::sin(pitch), std::cos(pitch) * std::cos(yaw)};
      Store(view.target, eye + ahead * d);
      view.view_kind = CameraView::kLookAt;
      MarkAndUpdate(view);
    }
  }
  if (r.shake_loop == 0) {
    r.shake_elapsed += dt;
  } else {
    r.shake_phase += dt / r.shake_duration;
    if (r.shake_phase > 1.0f) r.shake_phase -= 1.0f;
  }
  if (r.shake_elapsed >= r.shake_duration) {
    r.shake_loop = 0;
    r.shake_elapsed = 0.0f;
    r.shake_duration = 0.0f;
  }
}

}  // namespace core
