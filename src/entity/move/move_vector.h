#pragma once
// Small 3-vector helpers over float[3] shared by the move and its parts.
#include <cmath>

namespace core::move_vector {

inline float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline float Length(const float a[3]) { return std::sqrt(Dot(a, a)); }
inline float HorizontalLength(const float a[3]) { return std::sqrt(a[0] * a[0] + a[2] * a[2]); }
inline void Set(float out[3], float x, float y, float z) {
  out[0] = x;
  out[1] = y;
  out[2] = z;
}
inline void Copy(float out[3], const float a[3]) { Set(out, a[0], a[1], a[2]); }
// out = a + b s
inline void AddScaled(float out[3], const float a[3], const float b[3], float s) {
  for (int i = 0; i < 3; ++i) out[i] = a[i] + b[i] * s;
}
// out = R v and out = R^T v for a row-major 3 x 3 R (out must not alias v).
inline void Sub(float out[3], const float a[3], const float b[3]) { Set(out, a[0] - b[0], a[1] - b[1], a[2] - b[2]); }
inline float Distance2(const float a[3], const float b[3]) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return Dot(d, d);
}
inline bool NearZero(const float a[3], float epsilon) {
  return std::fabs(a[0]) <= epsilon && std::fabs(a[1]) <= epsilon && std::fabs(a[2]) <= epsilon;
}
// Scales v to unit length in place; answers the old length (v unchanged when 0).
inline float Normalize(float v[3]) {
  const float l = Length(v);
  if (l > 0.0f) {
    for (int i = 0; i < 3; ++i) v[i] /= l;
  }
  return l;
}
inline void Rotate(float out[3], const float r[9], const float v[3]) {
  for (int i = 0; i < 3; ++i) out[i] = r[i * 3] * v[0] + r[i * 3 + 1] * v[1] + r[i * 3 + 2] * v[2];
}
inline void RotateInverse(float out[3], const float r[9], const float v[3]) {
  for (int i = 0; i < 3; ++i) out[i] = r[i] * v[0] + r[3 + i] * v[1] + r[6 + i] * v[2];
}

}  // namespace core::move_vector
