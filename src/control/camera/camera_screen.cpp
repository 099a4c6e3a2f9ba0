#include "control/camera/camera_screen.h"

#include <atomic>
#include <cmath>

#include "entity/camera/camera.h"
#include "renderer/math_operations.h"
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
  const float p[3] = {point.x, point.y, point.z};
  float s[2] = {out->x, out->y};
  const bool in_front = qor::gfxt::ProjectWorldToScreen(p, DefaultScreenViewport(), *camera.view, s);
  *out = {s[0], s[1], 0.0f};
  return in_front;
}

bool UnprojectScreenPoint(const qor::math::Vector3& screen, const qor::gfxt::ScreenViewport& vp,
                          const core::Camera& camera, qor::math::Vector3* near_point, qor::math::Vector3* far_point) {
  if (!(vp.width > 0.0f) || !(vp.height > 0.0f)) return false;
  float inverse[16];
  if (!mirra::InvertMatrix44(inverse, &camera.view->view_projection.m[0][0])) return false;
  const float sx = 2.0f * (screen.x - vp.x) / vp.width - 1.0f;
  const float sy = 2.0f * (vp.height - (screen.y - vp.y)) / vp.height - 1.0f;
  qor::math::Vector3* outs[2] = {near_point, far_point};
  const float depths[2] = {-1.0f, 1.0f};
  for (int i = 0; i < 2; ++i) {
    const float in[4] = {sx, sy, depths[i], 1.0f};
    float w[4];
    for (int r = 0; r < 4; ++r) {
      w[r] = inverse[r * 4 + 0] * in[0] + inverse[r * 4 + 1] * in[1] + inverse[r * 4 + 2] * in[2] + inverse[r * 4 + 3];
    }
    if (std::fabs(w[3]) > kEpsilon) w[0] /= w[3], w[1] /= w[3], w[2] /= w[3];
    *outs[i] = {w[0], w[1], w[2]};
  }
  return true;
}

bool ScreenPointAtDistance(const core::Camera& camera, float x, float y, float distance, qor::math::Vector3* out) {
  const qor::gfxt::ScreenViewport vp = DefaultScreenViewport();
  qor::math::Vector3 n, f, cn, cf;
  if (!UnprojectScreenPoint({x, y, 0.0f}, vp, camera, &n, &f)) return false;
  if (!UnprojectScreenPoint({vp.x + vp.width * 0.5f, vp.y + vp.height * 0.5f, 0.0f}, vp, camera, &cn, &cf)) {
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
  // The origin lies on the near plane, ahead of the eye: its projection is always finite.
  ProjectWorldToScreenDefault(camera, out->origin, &out->screen);
  qor::math::Vector3 far_point;
  if (!ScreenPointAtDistance(camera, out->screen.x, out->screen.y, v.far_z, &far_point)) return false;
  out->direction = far_point - out->origin;
  return qor::math::NormalizeVector3(out->direction);
}

}  // namespace app::system
