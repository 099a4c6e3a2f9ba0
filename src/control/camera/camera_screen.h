#pragma once
// Screen functions of the game cameras over a camera's current view: the ray through a
// screen point, the point at a distance under a pixel and the default projection.
#include "runtime/math/math_types.h"
#include "scene/display/screen_projection.h"

namespace core {
class Camera;
}

namespace app::system {

// The viewport the screen functions use: the engine's view 0 once it has told its size
// (SetDefaultScreenViewport), else 1280 x 720.
void SetDefaultScreenViewport(float width, float height);
qor::gfxt::ScreenViewport DefaultScreenViewport();

// The landed projection (pixels, y down) into the default viewport; true in front of the camera.
bool ProjectWorldToScreenDefault(const core::Camera& camera, const qor::math::Vector3& point, qor::math::Vector3* out);
// The near (depth -1) and far (depth 1) world points under a pixel, through the inverse of
// the view-projection matrix with the homogeneous divide (skipped when |w| is at most
// 1.1920929e-7); false for a singular matrix or an empty viewport.
bool UnprojectScreenPoint(const qor::math::Vector3& screen, const qor::gfxt::ScreenViewport& viewport,
                          const core::Camera& camera, qor::math::Vector3* near_point, qor::math::Vector3* far_point);
// near + (far - near) x (distance - near distance) / L, L the length of the centre ray
// between its near and far points; false when L is at most 1.1920929e-7.
bool ScreenPointAtDistance(const core::Camera& camera, float x, float y, float distance, qor::math::Vector3* out);

struct ScreenRay {
  qor::math::Vector3 origin{0.0f, 0.0f, 0.0f};
  qor::math::Vector3 screen{0.0f, 0.0f, 0.0f};
  qor::math::Vector3 direction{0.0f, 0.0f, 0.0f};
};
// The ray from the near plane through the screen point offset up the camera's up axis;
// false when its direction has no length.
bool GetScreenRay(const core::Camera& camera, float offset, ScreenRay* out);

}  // namespace app::system
