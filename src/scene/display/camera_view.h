#pragma once
// The camera state of one view: the owner's inputs (projection kind and parameters, view
// kind and its inputs), the matrices derived from them and the six frustum planes.
// View space is right-handed, looking along -Z with +X right and +Y up; matrices
// multiply column vectors. Owners write inputs, set the matching dirty flag and call
// Update; nothing is recomputed before that. No lock: one writer at a time.
#include <cstdint>

#include "runtime/math/math_types.h"

namespace qor::gfxt {

class CameraView {
 public:
  enum ProjectionKind : uint32_t { kPerspective = 0, kOrthographic = 1, kOwnerProjection = 3 };
  enum ViewKind : uint32_t { kLookAt = 0, kEuler = 1, kOwnerView = 2, kExternalView = 3 };
  enum PlaneIndex : uint32_t { kTop, kRight, kBottom, kLeft, kFar, kNear };

  CameraView();

  // Rebuilds what the dirty flags ask for, then the frustum planes, and clears the flags.
  void Update();
  // The planes from the current matrices and the near and far fields; every normal is
  // of unit length and points out of the frustum.
  void UpdateFrustum();

  // Distances along the camera axes (from the eye, depth positive in front) against the
  // near and far arguments and the two slopes; every caller passes the view's own near
  // and far.
  bool IsSphereInFrustum(const float centre[3], float radius, float near_z, float far_z) const;
  // True for every view whose projection is not perspective.
  bool IsBoxInFrustum(const float box_min[3], const float box_max[3], float near_z, float far_z) const;
  // False only when the sphere lies wholly behind the camera's plane.
  bool IsSphereInFront(const float centre[3], float radius) const;

  math::Matrix44 projection;
  math::Matrix34 view;
  math::Matrix34 world;  // view to world: right, up, back axes and the camera position
  math::Matrix44 view_projection;
  uint32_t projection_kind = kOwnerProjection;
  // Perspective: [0] vertical field of view, [2] tan(fov / 2), [3] aspect x [2] (both
  // written by Update). Orthographic: left, top, right, bottom.
  float projection_params[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float aspect = 1.0f;
  float near_z = 0.1f;
  float far_z = 10000.0f;
  uint8_t reversed_depth = 0;
  uint8_t motion_blur_skip = 0;  // set: the renderer draws this camera's frames without motion blur
  // A byte option of the owner's projection, kept with the record and copied with it;
  // nothing here or in the renderer reads it.
  uint8_t projection_option = 0;
  uint8_t projection_dirty = 0;
  uint8_t view_dirty = 0;
  uint32_t view_kind = kLookAt;
  float eye[3] = {0.0f, 0.0f, 0.0f};
  float target[3] = {0.0f, 0.0f, -1.0f};
  float up[3] = {0.0f, 1.0f, 0.0f};
  float angles[3] = {0.0f, 0.0f, 0.0f};  // pitch about X, yaw about Y, roll about Z
  float pitch = 0.0f;
  float yaw = 0.0f;
  float forward[3] = {0.0f, 0.0f, -1.0f};
  const math::Matrix34* external_view = nullptr;  // not owned
  math::Plane planes[6] = {};
};

// Inline: the scene traversal calls it for every object.
inline bool CameraView::IsSphereInFrustum(const float centre[3], float radius, float near_arg, float far_arg) const {
  const auto& w = world.m;
  const float d0 = w[0][3] - centre[0], d1 = w[1][3] - centre[1], d2 = w[2][3] - centre[2];
  const float depth = d0 * w[0][2] + d1 * w[1][2] + d2 * w[2][2];
  const float x = d0 * w[0][0] + d1 * w[1][0] + d2 * w[2][0];
  const float y = d0 * w[0][1] + d1 * w[1][1] + d2 * w[2][1];
  const float limit_x = depth * projection_params[3] + radius;
  const float limit_y = depth * projection_params[2] + radius;
  return !(near_arg - radius > depth || depth > far_arg + radius || x < -limit_x || x > limit_x || y < -limit_y ||
           y > limit_y);
}

}  // namespace qor::gfxt
