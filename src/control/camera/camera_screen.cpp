#include "control/camera/camera_screen.h"

#include <atomic>
#include <cmath>

#include "entity/camera/camera.h"
#include "runtime/math/vector_ops.h"
#include "scene/display/camera_view.h"

namespace app::system {

namespace {

constexpr float kEpsilon = 1.1920929e-7f;
std::atomic<float> g_width{1280.0f};
std::atomic<float> g_height{720.0f};

float Length(qor::math::Vector3 v) { return std::sqrt(qor::math::Dot(v, v)); }

}  // namespace

void SetDefaultScreenViewport(float width, float height) {
  if (!(width > 0.0f) || !(height > 0.0f)) return;
  g_width.store(width), g_height.store(height);
}

qor::gfxt::ScreenViewport DefaultScreenViewport() { return {0.0f, 0.0f, g_width.load(), g_height.load()}; }

bool ProjectWorldToScreenDefault(const core::Camera& camera, const qor::math::Vector3& point, qor::math::Vector3* out) {
  return qor::gfxt::ProjectWorldToScreen(*camera.view, point, DefaultScreenViewport(), out);
}

bool ScreenPointAtDistance(const core::Camera& camera, float x, float y, float distance, qor::math::Vector3* out) {
  const qor::gfxt::ScreenViewport vp = DefaultScreenViewport();
  qor::math::Vector3 n, f, cn, cf;
  if (!qor::gfxt::UnprojectScreenPoint(*camera.view, x, y, vp, &n, &f)) return false;
  if (!qor::gfxt::UnprojectScreenPoint(*camera.view, vp.x + vp.width * 0.5f, vp.y + vp.height * 0.5f, vp, &cn, &cf)) {
    return false;
  }
  const float l = Length(cf - cn);
  if (l <= kEpsilon) return false;
  *out = n + (f - n) * ((distance - camera.view->near_z) / l);
  return true;
}

bool GetScreenRay(const core::Camera& camera, float offset, ScreenRay* out) {
  const qor::gfxt::CameraView& v = *camera.view;
  const auto& w = v.world.m;
  const qor::math::Vector3 eye{w[0][3], w[1][3], w[2][3]};
  const qor::math::Vector3 up{w[0][1], w[1][1], w[2][1]};
  qor::math::Vector3 ahead{v.forward[0], v.forward[1], v.forward[2]};
  ahead = ahead + up * offset;
  qor::math::NormalizeVector3(ahead);
  out->origin = eye + ahead * v.near_z;
  if (!ProjectWorldToScreenDefault(camera, out->origin, &out->screen)) return false;
  qor::math::Vector3 far_point;
  if (!ScreenPointAtDistance(camera, out->screen.x, out->screen.y, v.far_z, &far_point)) return false;
  out->direction = far_point - out->origin;
  return qor::math::NormalizeVector3(out->direction);
}

}  // namespace app::system
