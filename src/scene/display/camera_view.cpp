#include "scene/display/camera_view.h"

#include <cmath>
#include <cstdlib>

#include "runtime/math/matrix_ops.h"
#include "runtime/math/vector_ops.h"

namespace qor::gfxt {

namespace {

using math::Vector3;

Vector3 V(const float p[3]) { return {p[0], p[1], p[2]}; }
void Store(float out[3], Vector3 v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}
Vector3 Column(const math::Matrix34& m, int c) { return {m.m[0][c], m.m[1][c], m.m[2][c]}; }

// Camera-axis coordinates of a point seen from the eye: x and y along the right and up
// axes, depth along the back axis (positive in front of the camera).
struct Projected {
  float x, y, depth;
};
Projected Project(const math::Matrix34& w, Vector3 p) {
  const Vector3 dv = Column(w, 3) - p;
  return {math::Dot(dv, Column(w, 0)), math::Dot(dv, Column(w, 1)), math::Dot(dv, Column(w, 2))};
}

}  // namespace

CameraView::CameraView() {
  projection = math::Matrix44{};
  view = world = math::IdentityMatrix34();
  view_projection = math::Matrix44{};
}

void CameraView::Update() {
  if (projection_dirty) {
    if (projection_kind == kPerspective) {
      const float t = std::tan(projection_params[0] * 0.5f);
      projection_params[2] = t;
      projection_params[3] = aspect * t;
      if (reversed_depth) {
        math::MakePerspectiveMatrixReversedZ(projection, projection_params[0], aspect, near_z, far_z);
      } else {
        math::MakePerspectiveMatrix(projection, projection_params[0], aspect, near_z, far_z);
      }
    } else if (projection_kind == kOrthographic) {
      math::MakeOrthographicMatrix(projection, projection_params[0], projection_params[1], projection_params[2],
                                   projection_params[3], near_z, far_z);
    }
  }
  if (view_dirty) {
    switch (view_kind) {
      case kLookAt:
        math::MakeLookAtMatrix(view, V(eye), V(up), V(target));
        break;
      case kEuler:
        math::MakeViewMatrixFromEuler(view, V(eye), V(angles));
        break;
      case kExternalView:
        if (external_view != nullptr) view = *external_view;
        break;
      default:
        break;
    }
    // A singular view keeps the previous world matrix.
    math::InvertAffineMatrix34(world, view);
    if (view_kind != kLookAt) {
      Store(eye, Column(world, 3));
      Vector3 ahead{0.0f, 0.0f, -1.0f};
      math::TransformPoint34InPlace(ahead, world);
      Store(target, ahead);
      Store(up, Column(world, 1));
    }
    const auto& w = world.m;
    pitch = std::atan2(-w[1][2], w[1][1]);
    yaw = std::atan2(w[0][2], w[2][2]);
    Store(forward, {-w[0][2], -w[1][2], -w[2][2]});
  }
  if (projection_dirty || view_dirty) math::MultiplyMatrix44By34(view_projection, projection, view);
  UpdateFrustum();
  projection_dirty = 0;
  view_dirty = 0;
}

void CameraView::UpdateFrustum() {
  const auto& p = projection.m;
  Vector3 c[8];
  if (p[3][2] == -1.0f) {
    // Perspective: the corners come from the slopes and the near and far fields, so
    // both depth conventions give the same planes.
    const float sx = std::fabs(1.0f / p[0][0]);
    const float sy = 1.0f / p[1][1];
    const float depths[2] = {far_z, near_z};
    for (int f = 0; f < 2; ++f) {
      const float d = depths[f];
      c[f * 4 + 0] = {-d * sx, d * sy, -d};
      c[f * 4 + 1] = {d * sx, d * sy, -d};
      c[f * 4 + 2] = {d * sx, -d * sy, -d};
      c[f * 4 + 3] = {-d * sx, -d * sy, -d};
    }
  } else {
    const float ax = std::fabs(1.0f / p[0][0]);
    const float left = (-1.0f - p[0][3]) * ax, right = (1.0f - p[0][3]) * ax;
    const float top = (1.0f - p[1][3]) / p[1][1], bottom = (-1.0f - p[1][3]) / p[1][1];
    const float zs[2] = {(1.0f - p[2][3]) / p[2][2], (0.0f - p[2][3]) / p[2][2]};
    for (int f = 0; f < 2; ++f) {
      c[f * 4 + 0] = {left, top, zs[f]};
      c[f * 4 + 1] = {right, top, zs[f]};
      c[f * 4 + 2] = {right, bottom, zs[f]};
      c[f * 4 + 3] = {left, bottom, zs[f]};
    }
  }
  for (Vector3& v : c) math::TransformPoint34InPlace(v, world);
  for (int i = 0; i < 4; ++i) planes[i] = math::MakePlaneFromPoints(c[i], c[(i + 1) % 4], c[i + 4]);
  planes[kFar] = math::MakePlaneFromPoints(c[1], c[0], c[2]);
  planes[kNear] = math::MakePlaneFromPoints(c[4], c[5], c[6]);
  // A mirrored projection (an orthographic view whose y runs down the screen) reverses
  // the corner order; turn such planes so that every normal still points outwards.
  Vector3 centre{0.0f, 0.0f, 0.0f};
  for (const Vector3& v : c) centre = centre + v * 0.125f;
  for (math::Plane& plane : planes) {
    if (plane.nx * centre.x + plane.ny * centre.y + plane.nz * centre.z + plane.d > 0.0f) {
      plane = {-plane.nx, -plane.ny, -plane.nz, -plane.d};
    }
  }
}

bool CameraView::IsBoxInFrustum(const float box_min[3], const float box_max[3], float near_z_arg,
                                float far_z_arg) const {
  if (projection_kind != kPerspective) return true;
  // Bits of the sides a corner lies beyond: left, right, below, above, near, far.
  uint32_t common = 0x3F;
  for (int k = 0; k < 8; ++k) {
    const Vector3 corner{(k & 1) ? box_max[0] : box_min[0], (k >= 4) ? box_max[1] : box_min[1],
                         (k & 2) ? box_max[2] : box_min[2]};
    const Projected q = Project(world, corner);
    const float h = projection_params[3] * q.depth;
    const float v = projection_params[2] * q.depth;
    uint32_t sides = 0;
    if (q.x < -h) sides |= 0x01;
    else if (q.x > h) sides |= 0x02;
    if (q.y < -v) sides |= 0x04;
    else if (q.y > v) sides |= 0x08;
    if (q.depth < near_z_arg) sides |= 0x10;
    else if (q.depth > far_z_arg) sides |= 0x20;
    if (sides == 0) return true;
    common &= sides;
  }
  return common == 0;
}

bool CameraView::IsSphereInFront(const float centre[3], float radius) const {
  return Project(world, V(centre)).depth >= -radius;
}

}  // namespace qor::gfxt
