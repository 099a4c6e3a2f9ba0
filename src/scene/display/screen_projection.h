#pragma once
// Screen projection of a camera view: world points to viewport pixels (origin top left,
// y down) and back. Used by the game camera's screen functions and the script API.
#include <cstdint>

#include "runtime/math/math_types.h"

namespace qor::gfxt {

class CameraView;

struct ScreenViewport {
  float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
};

// out = (pixel x, pixel y, depth) of point through the view's view-projection matrix;
// false (out unchanged) when the point's w is at most 1.1920929e-7 (behind the eye) or
// the viewport is empty.
bool ProjectWorldToScreen(const CameraView& view, const math::Vector3& point, const ScreenViewport& viewport,
                          math::Vector3* out);
// The near (depth -1) and far (depth 1) world points under a pixel; false when the
// view-projection matrix is singular or the viewport empty.
bool UnprojectScreenPoint(const CameraView& view, float x, float y, const ScreenViewport& viewport,
                          math::Vector3* near_point, math::Vector3* far_point);
// Full 4 x 4 inverse by cofactors; false (out unchanged) when singular.
bool InvertMatrix44(math::Matrix44& out, const math::Matrix44& in);

}  // namespace qor::gfxt
