#pragma once
// Screen projection of a camera view: world points to pixel coordinates of a viewport, and
// the copy of a camera view a frame's screen searches work on.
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
bool ProjectWorldToScreen(const float point[3], const ScreenViewport& viewport, const CameraView& camera,
                          float out[2]);

// Copies a camera view record. A copy of a view that follows an external matrix keeps
// that matrix's current value as its own view (kind kOwnerView) instead of following it,
// so the copy stays what it was when taken.
void CopyCameraView(CameraView& out, const CameraView& from);

}  // namespace qor::gfxt
