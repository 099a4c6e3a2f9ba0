#include "effects_sound/effects/effect_math.h"

#include <cmath>

#include "runtime/math/matrix_ops.h"
#include "scene/display/camera_view.h"

namespace app::system::effect_math {

namespace {

bool BothSmall(float a, float b) { return std::fabs(a) <= kEpsilon && std::fabs(b) <= kEpsilon; }

float SafeFactor(float s) { return s >= 0.0f ? std::fmax(s, kEpsilon) : std::fmin(s, -kEpsilon); }

bool NearlyUnitScale(const float s[3]) {
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(s[i] - 1.0f) > 1e-7f) return false;
  }
  return true;
}

// A rotation in the plane of (a, b) by (s, c): a' = a c - b s, b' = a s + b c.
void RotatePair(float& a, float& b, float s, float c) {
  if (IsIdentityRotation(s, c)) return;
  const float na = a * c - b * s;
  const float nb = a * s + b * c;
  a = na;
  b = nb;
}

}  // namespace

bool IsIdentityRotation(float s, float c) { return std::fabs(c - 1.0f) <= 1e-7f && std::fabs(s) <= kEpsilon; }

void DirectionToYawPitch(const float d[3], float* pitch, float* yaw) {
  const float x = d[0], y = d[1], z = d[2];
  const float a = BothSmall(x, z) ? 0.0f : std::atan2(x, z);
  float zr = z;
  if (std::fabs(a) > kEpsilon) {
    const float s = std::sin(-a), c = std::cos(-a);
    if (!IsIdentityRotation(s, c)) zr = c * z - x * s;
  }
  *yaw = a;
  *pitch = BothSmall(zr, y) ? 0.0f : std::atan2(zr, y);
}

void MotionAngles(const float d[3], float* a1, float* a2) {
  const float x = d[0], y = d[1], z = d[2];
  const float b = BothSmall(z, x) ? 0.0f : std::atan2(-z, x);
  float xr = x;
  if (std::fabs(b) > kEpsilon) {
    const float s = std::sin(-b), c = std::cos(-b);
    if (!IsIdentityRotation(s, c)) xr = c * x + z * s;
  }
  *a2 = b;
  *a1 = BothSmall(xr, y) ? 0.0f : std::atan2(-xr, y);
}

void ScreenPoint(const qor::math::Matrix44& vp, const float p[3], float out[2]) {
  auto row = [&](int r) { return vp.m[r][0] * p[0] + vp.m[r][1] * p[1] + vp.m[r][2] * p[2] + vp.m[r][3]; };
  const float w = row(3);
  if (std::fabs(w) <= kEpsilon) {
    out[0] = out[1] = 0.0f;
    return;
  }
  out[0] = row(0) / w * 1.7777777f;
  out[1] = -row(1) / w;
}

void ScreenPoint(const qor::gfxt::CameraView& view, const float p[3], float out[2]) {
  ScreenPoint(view.view_projection, p, out);
}

void MatrixToEuler(const qor::math::Matrix34& m, float e[3]) {
  const qor::math::Vector3 v = qor::math::MatrixToEuler(m);
  e[0] = v.x;
  e[1] = v.y;
  e[2] = v.z;
}

bool IsNearlyOne(const float v[3], float t) {
  for (int i = 0; i < 3; ++i) {
    if (!(v[i] >= 1.0f - t && v[i] <= 1.0f + t)) return false;
  }
  return true;
}

void Lerp4(float out[4], const float a[4], const float b[4], float t) {
  for (int i = 0; i < 4; ++i) out[i] = (b[i] - a[i]) * t + a[i];
}

// About X: y' = y c1 - z s1, z' = y s1 + z c1; then about Y: x' = z s2 + x c2, z' = z c2 - x s2.
void RotateXThenY(float v[3], float s1, float c1, float s2, float c2) {
  RotatePair(v[1], v[2], s1, c1);
  RotatePair(v[2], v[0], s2, c2);
}

// About Z: x' = x c1 - y s1, y' = x s1 + y c1; then about Y as above.
void RotateZThenY(float v[3], float s1, float c1, float s2, float c2) {
  RotatePair(v[0], v[1], s1, c1);
  RotatePair(v[2], v[0], s2, c2);
}

void ScaleSafe(float v[3], const float s[3]) {
  if (NearlyUnitScale(s)) return;
  for (int i = 0; i < 3; ++i) v[i] *= SafeFactor(s[i]);
}

void UnscaleSafe(float v[3], const float s[3]) {
  if (NearlyUnitScale(s)) return;
  for (int i = 0; i < 3; ++i) v[i] /= SafeFactor(s[i]);
}

void AxisAngleToMatrix(qor::math::Matrix34& out, const float axis[3], float angle) {
  const float x = axis[0], y = axis[1], z = axis[2];
  const float s = std::sin(angle), c = std::cos(angle), t = 1.0f - c;
  out.m[0][0] = x * x * t + c;
  out.m[0][1] = x * y * t - z * s;
  out.m[0][2] = x * z * t + y * s;
  out.m[1][0] = x * y * t + z * s;
  out.m[1][1] = y * y * t + c;
  out.m[1][2] = y * z * t - x * s;
  out.m[2][0] = x * z * t - y * s;
  out.m[2][1] = y * z * t + x * s;
  out.m[2][2] = z * z * t + c;
  out.m[0][3] = out.m[1][3] = out.m[2][3] = 0.0f;
}

void RotateBy33(float v[3], const float m[9]) {
  const float x = v[0], y = v[1], z = v[2];
  v[0] = m[0] * x + m[1] * y + m[2] * z;
  v[1] = m[3] * x + m[4] * y + m[5] * z;
  v[2] = m[6] * x + m[7] * y + m[8] * z;
}

}  // namespace app::system::effect_math
