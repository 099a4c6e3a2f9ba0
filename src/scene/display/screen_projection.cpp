#include "scene/display/screen_projection.h"

#include <cmath>

#include "scene/display/camera_view.h"

namespace qor::gfxt {

namespace {

constexpr float kEpsilon = 1.1920929e-7f;

void Transform(const math::Matrix44& m, const float in[4], float out[4]) {
  for (int r = 0; r < 4; ++r) {
    out[r] = m.m[r][0] * in[0] + m.m[r][1] * in[1] + m.m[r][2] * in[2] + m.m[r][3] * in[3];
  }
}

}  // namespace

bool InvertMatrix44(math::Matrix44& out, const math::Matrix44& in) {
  const float* m = &in.m[0][0];
  float inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  const double det = double{m[0]} * inv[0] + double{m[1]} * inv[4] + double{m[2]} * inv[8] + double{m[3]} * inv[12];
  if (det == 0.0 || !std::isfinite(det)) return false;
  const float r = static_cast<float>(1.0 / det);
  float* o = &out.m[0][0];
  for (int i = 0; i < 16; ++i) o[i] = inv[i] * r;
  return true;
}

bool ProjectWorldToScreen(const CameraView& view, const math::Vector3& point, const ScreenViewport& viewport,
                          math::Vector3* out) {
  if (viewport.width <= 0.0f || viewport.height <= 0.0f) return false;
  const float p[4] = {point.x, point.y, point.z, 1.0f};
  float c[4];
  Transform(view.view_projection, p, c);
  if (c[3] <= kEpsilon) return false;
  const float nx = c[0] / c[3], ny = c[1] / c[3], nz = c[2] / c[3];
  *out = {viewport.x + (nx + 1.0f) * 0.5f * viewport.width, viewport.y + (1.0f - ny) * 0.5f * viewport.height, nz};
  return true;
}

bool UnprojectScreenPoint(const CameraView& view, float x, float y, const ScreenViewport& viewport,
                          math::Vector3* near_point, math::Vector3* far_point) {
  if (viewport.width <= 0.0f || viewport.height <= 0.0f) return false;
  math::Matrix44 inverse;
  if (!InvertMatrix44(inverse, view.view_projection)) return false;
  const float sx = 2.0f * (x - viewport.x) / viewport.width - 1.0f;
  const float sy = 2.0f * (viewport.height - (y - viewport.y)) / viewport.height - 1.0f;
  math::Vector3* outs[2] = {near_point, far_point};
  const float depths[2] = {-1.0f, 1.0f};
  for (int i = 0; i < 2; ++i) {
    const float s[4] = {sx, sy, depths[i], 1.0f};
    float w[4];
    Transform(inverse, s, w);
    if (std::fabs(w[3]) > kEpsilon) w[0] /= w[3], w[1] /= w[3], w[2] /= w[3];
    *outs[i] = {w[0], w[1], w[2]};
  }
  return true;
}

}  // namespace qor::gfxt
