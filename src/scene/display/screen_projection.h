#pragma once
// Screen projection of a camera view: world points to pixel coordinates of a viewport, and
// the copy of a camera view a frame's screen searches work on.
#include <cmath>

#include "scene/display/camera_view.h"

namespace qor::gfxt {

// A viewport in pixels: its top-left corner and its size.
struct ScreenViewport {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
};

// Projects `point` through the camera's view-projection matrix into the viewport: x grows
// to the right from viewport.x, y grows downwards from viewport.y (the camera's up axis is
// the top of the viewport). True when the point lies in front of the camera (positive
// depth along its viewing direction); a point behind it, on the camera's plane or
// non-finite answers false. `out` is written whenever the homogeneous divide gives finite
// coordinates, also for a point behind the camera (mirrored there); it is left alone otherwise.
// The camera's matrices must be up to date (CameraView::Update).
// Inline (defined below): the screen searches call it for every candidate.
bool ProjectWorldToScreen(const float point[3], const ScreenViewport& viewport, const CameraView& camera,
                          float out[2]);

// Copies a camera view record. A copy of a view that follows an external matrix keeps
// that matrix's current value as its own view (kind kOwnerView) instead of following it,
// so the copy stays what it was when taken.
void CopyCameraView(CameraView& out, const CameraView& from);

inline bool ProjectWorldToScreen(const float point[3], const ScreenViewport& viewport, const CameraView& camera,
                                 float out[2]) {
  const float px = point[0], py = point[1], pz = point[2];
  const auto& m = camera.view_projection.m;
  const float cx = m[0][0] * px + m[0][1] * py + m[0][2] * pz + m[0][3];
  const float cy = m[1][0] * px + m[1][1] * py + m[1][2] * pz + m[1][3];
  const float cw = m[3][0] * px + m[3][1] * py + m[3][2] * pz + m[3][3];
  if (!(std::fabs(cw) > 1.1920929e-7f)) return false;
  const float inv = 1.0f / cw;
  const float sx = viewport.x + (cx * inv + 1.0f) * 0.5f * viewport.width;
  const float sy = viewport.y + (1.0f - cy * inv) * 0.5f * viewport.height;
  if (!std::isfinite(sx) || !std::isfinite(sy)) return false;
  out[0] = sx;
  out[1] = sy;
  // In front: positive depth along the viewing direction (the view's -Z). A perspective
  // projection's w is that depth; otherwise the view matrix's third row gives it. NaN
  // compares false: a non-finite depth is never in front.
  if (camera.projection.m[3][2] == -1.0f && camera.projection.m[3][3] == 0.0f) return cw > 0.0f;
  const auto& v = camera.view.m;
  return -(v[2][0] * px + v[2][1] * py + v[2][2] * pz + v[2][3]) > 0.0f;
}

}  // namespace qor::gfxt
