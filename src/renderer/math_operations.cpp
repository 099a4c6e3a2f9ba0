#include "renderer/math_operations.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace mirra {

namespace {

// Cofactor inverse of a 3x3 block read with a row stride; false when singular.
bool Invert33Strided(float* out, int out_stride, const float* m, int stride) {
  const float a = m[0], b = m[1], c = m[2];
  const float d = m[stride], e = m[stride + 1], f = m[stride + 2];
  const float g = m[2 * stride], h = m[2 * stride + 1], i = m[2 * stride + 2];
  const float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  if (det == 0.0f) return false;
  const float inv = 1.0f / det;
  const float r[9] = {(e * i - f * h) * inv, (c * h - b * i) * inv, (b * f - c * e) * inv,
                      (f * g - d * i) * inv, (a * i - c * g) * inv, (c * d - a * f) * inv,
                      (d * h - e * g) * inv, (b * g - a * h) * inv, (a * e - b * d) * inv};
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) out[row * out_stride + col] = r[row * 3 + col];
  return true;
}

// Rotates v by the unit quaternion q: v + 2w (u x v) + 2 u x (u x v).
void RotateByQuaternion(float* out, const float* q, const float* v) {
  const float ux = q[0], uy = q[1], uz = q[2], w = q[3];
  const float tx = 2.0f * (uy * v[2] - uz * v[1]);
  const float ty = 2.0f * (uz * v[0] - ux * v[2]);
  const float tz = 2.0f * (ux * v[1] - uy * v[0]);
  out[0] = v[0] + w * tx + (uy * tz - uz * ty);
  out[1] = v[1] + w * ty + (uz * tx - ux * tz);
  out[2] = v[2] + w * tz + (ux * ty - uy * tx);
}

}  // namespace

bool NormalizeVector3(float* v) { return NormalizeVector3To(v, v); }

bool NormalizeVector3To(float* out, const float* in) {
  const float len_sq = in[0] * in[0] + in[1] * in[1] + in[2] * in[2];
  if (len_sq == 0.0f) return false;
  const float s = 1.0f / std::sqrt(len_sq);
  out[0] = in[0] * s;
  out[1] = in[1] * s;
  out[2] = in[2] * s;
  return true;
}

void TransformPoint34(float* out, const float* m, const float* p) {
  float r[3];
  for (int i = 0; i < 3; ++i) r[i] = m[i * 4] * p[0] + m[i * 4 + 1] * p[1] + m[i * 4 + 2] * p[2] + m[i * 4 + 3];
  std::memcpy(out, r, sizeof r);
}

void MultiplyAffine34(float* out, const float* a, const float* b) {
  float r[12];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) {
      r[i * 4 + j] = a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] + a[i * 4 + 2] * b[8 + j];
    }
    r[i * 4 + 3] += a[i * 4 + 3];
  }
  std::memcpy(out, r, sizeof r);
}

bool InvertAffineMatrix34(float* out, const float* in) {
  float r[12];
  if (!Invert33Strided(r, 4, in, 4)) return false;
  for (int i = 0; i < 3; ++i)
    r[i * 4 + 3] = -(r[i * 4] * in[3] + r[i * 4 + 1] * in[7] + r[i * 4 + 2] * in[11]);
  std::memcpy(out, r, sizeof r);
  return true;
}

bool InvertMatrix33(float* out, const float* in) {
  float r[9];
  if (!Invert33Strided(r, 3, in, 3)) return false;
  std::memcpy(out, r, sizeof r);
  return true;
}

void MultiplyMatrix44(float* out, const float* a, const float* b) {
  float r[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0.0f;
      for (int k = 0; k < 4; ++k) s += a[i * 4 + k] * b[k * 4 + j];
      r[i * 4 + j] = s;
    }
  std::memcpy(out, r, sizeof r);
}

// Gauss-Jordan elimination with partial pivoting: the pivot of each column is the row
// with the largest magnitude at or below the diagonal (a later row wins only when strictly
// larger); a column whose candidates are all zero makes the matrix singular. Elimination
// stays exact for matrices of any scale, where a determinant would underflow or overflow.
// The work happens in copies, so out is written only on success and may alias in; a
// result that is not finite (an input holding a NaN or an infinity, or an inverse past
// the float range) counts as a failure too, leaving out untouched.
bool InvertMatrix44(float* out, const float* in) {
  float work[4][4], inverse[4][4];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      work[r][c] = in[r * 4 + c];
      inverse[r][c] = r == c ? 1.0f : 0.0f;
    }
  for (int c = 0; c < 4; ++c) {
    int pivot = c;
    float largest = std::fabs(work[c][c]);
    for (int r = c + 1; r < 4; ++r) {
      const float v = std::fabs(work[r][c]);
      if (v > largest) {
        largest = v;
        pivot = r;
      }
    }
    if (largest == 0.0f) return false;
    if (pivot != c) {
      std::swap(work[pivot], work[c]);
      std::swap(inverse[pivot], inverse[c]);
    }
    const float scale = 1.0f / work[c][c];
    for (int k = 0; k < 4; ++k) {
      work[c][k] *= scale;
      inverse[c][k] *= scale;
    }
    for (int r = 0; r < 4; ++r) {
      if (r == c) continue;
      const float f = work[r][c];
      if (f == 0.0f) continue;
      for (int k = 0; k < 4; ++k) {
        work[r][k] -= f * work[c][k];
        inverse[r][k] -= f * inverse[c][k];
      }
    }
  }
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (!std::isfinite(inverse[r][c])) return false;
  std::memcpy(out, inverse, sizeof inverse);
  return true;
}

void MakePerspectiveProjection(float* out, float fov_y, float aspect, float a, float b) {
  const float f = 1.0f / std::tan(fov_y * 0.5f);
  for (int i = 0; i < 16; ++i) out[i] = 0.0f;
  out[0] = f / aspect;
  out[5] = f;
  out[10] = b / (a - b);
  out[11] = a * b / (a - b);
  out[14] = -1.0f;
}

bool IsInsideCube(const float* p, float h) {
  // Written so that a NaN coordinate fails every comparison and gives false.
  for (int i = 0; i < 3; ++i)
    if (!(p[i] >= -h && p[i] <= h)) return false;
  return true;
}

void QuaternionFromAxisAngle(float* out, const float* axis, float angle) {
  const float len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  const float s = std::sin(angle * 0.5f) / len;
  out[0] = axis[0] * s;
  out[1] = axis[1] * s;
  out[2] = axis[2] * s;
  out[3] = std::cos(angle * 0.5f);
}

void SlerpDirection(float* out, const float* a_in, const float* b_in, float t) {
  if (a_in[0] == b_in[0] && a_in[1] == b_in[1] && a_in[2] == b_in[2]) {
    std::memcpy(out, b_in, 3 * sizeof(float));
    return;
  }
  const float a_sq = a_in[0] * a_in[0] + a_in[1] * a_in[1] + a_in[2] * a_in[2];
  const float b_sq = b_in[0] * b_in[0] + b_in[1] * b_in[1] + b_in[2] * b_in[2];
  if (a_sq == 0.0f || b_sq == 0.0f) {
    // A zero input has no direction to turn from or to: the result is the other one.
    if (!NormalizeVector3To(out, a_sq == 0.0f ? b_in : a_in)) std::memcpy(out, b_in, 3 * sizeof(float));
    return;
  }
  float a[3], b[3];
  const float la = 1.0f / std::sqrt(a_sq);
  const float lb = 1.0f / std::sqrt(b_sq);
  for (int i = 0; i < 3; ++i) {
    a[i] = a_in[i] * la;
    b[i] = b_in[i] * lb;
  }
  float axis[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  float dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  dot = dot > 1.0f ? 1.0f : (dot < -1.0f ? -1.0f : dot);  // rounding can step outside acos's domain
  const float half = std::acos(dot) * t * 0.5f;
  float axis_len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  if (axis_len == 0.0f) {
    // The two lie on one line: no turn when they point the same way (they differ only in
    // length or by rounding), else a turn about any axis perpendicular to a.
    if (dot > 0.0f) {
      std::memcpy(out, a, sizeof a);
      return;
    }
    const float other[3] = {std::fabs(a[0]) < 0.9f ? 1.0f : 0.0f, std::fabs(a[0]) < 0.9f ? 0.0f : 1.0f, 0.0f};
    axis[0] = a[1] * other[2] - a[2] * other[1];
    axis[1] = a[2] * other[0] - a[0] * other[2];
    axis[2] = a[0] * other[1] - a[1] * other[0];
    axis_len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  }
  const float s = std::sin(half) / axis_len;
  const float q[4] = {axis[0] * s, axis[1] * s, axis[2] * s, std::cos(half)};
  RotateByQuaternion(out, q, a);
}

float RoundHalfAwayFromZero(float x) {
  if (x >= 0.0f) return std::floor(x + 0.5f);
  return -std::floor(0.5f - x);
}

void FloatToHalf(uint16_t* out, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const uint32_t sign = bits >> 31;
  const uint32_t e = (bits >> 23) & 0xFFu;
  const uint32_t m = bits & 0x7FFFFFu;
  uint32_t he = 0, hm = 0;
  if (e == 255) {
    he = 31;
    hm = m >> 13;
    // A NaN whose payload lives only in the low 13 bits would otherwise come out as
    // infinity; keep it a (quiet) NaN.
    if (m != 0 && hm == 0) hm = 0x200;
  } else if (e < 102) {
    // signed zero
  } else if (e < 113) {
    hm = ((m | 0x800000u) >> (113 - e)) >> 13;
  } else if (e < 143) {
    he = e - 112;
    hm = m >> 13;
  } else {
    he = 31;
  }
  *out = static_cast<uint16_t>((sign << 15) | (he << 10) | hm);
}

uint64_t* TimeStampDifference(const uint64_t* a, uint64_t* out, const uint64_t* b) {
  *out = *a - *b;
  return out;
}

}  // namespace mirra
