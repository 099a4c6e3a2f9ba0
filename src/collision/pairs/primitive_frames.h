#pragma once
// The pair tests on prepared frames, so that shapes can hand in their cached rigid frame
// and axis lengths instead of rebuilding them for every test.
#include "collision/pairs/geometry.h"

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace zk {

// Box: its frame (world matrix times its rotation) and half extents. The closest point of
// the box to the sphere centre is accumulated axis by axis; the frame's axes are unit
// length (or zero, which misses), so the projections need no division. This runs per
// candidate pair: the SSE form keeps the three axes in the lanes of one register and
// performs the very operations of the scalar form in the same order, so both give the
// same bits.
inline bool TestBoxSphereFrame(const geometry::Frame& box, const float half_extents[3], geometry::Vector3 centre,
                               float radius, float* point) {
  const float(&m)[3][4] = box.rigid.m;
#if defined(__SSE2__)
  // Rows (m[r][0], m[r][1], m[r][2], m[r][3]): lane i of a sum over the rows belongs to axis i.
  const __m128 r0 = _mm_loadu_ps(m[0]);
  const __m128 r1 = _mm_loadu_ps(m[1]);
  const __m128 r2 = _mm_loadu_ps(m[2]);
  const __m128 length2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(r0, r0), _mm_mul_ps(r1, r1)), _mm_mul_ps(r2, r2));
  if ((_mm_movemask_ps(_mm_cmplt_ps(length2, _mm_set1_ps(kCollisionEpsilon))) & 0x7) != 0) return false;
  // Columns: the three axes and the translation, with a zero fourth lane.
  const __m128 zero = _mm_setzero_ps();
  const __m128 lo01 = _mm_unpacklo_ps(r0, r1);
  const __m128 hi01 = _mm_unpackhi_ps(r0, r1);
  const __m128 lo2 = _mm_unpacklo_ps(r2, zero);
  const __m128 hi2 = _mm_unpackhi_ps(r2, zero);
  const __m128 axis0 = _mm_movelh_ps(lo01, lo2);
  const __m128 axis1 = _mm_movehl_ps(lo2, lo01);
  const __m128 axis2 = _mm_movelh_ps(hi01, hi2);
  const __m128 translation = _mm_movehl_ps(hi2, hi01);
  const __m128 c = _mm_setr_ps(centre.x, centre.y, centre.z, 0.0f);
  const __m128 d = _mm_sub_ps(c, translation);
  // Lane i: (dx * m[0][i] + dy * m[1][i]) + dz * m[2][i], clamped to [-e_i, e_i] as
  // min(max(v, -e), e) with the scalar operand order (a NaN projection stays NaN).
  const __m128 projection =
      _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_shuffle_ps(d, d, 0x00), r0), _mm_mul_ps(_mm_shuffle_ps(d, d, 0x55), r1)),
                 _mm_mul_ps(_mm_shuffle_ps(d, d, 0xAA), r2));
  const __m128 e = _mm_mul_ps(_mm_setr_ps(half_extents[0], half_extents[1], half_extents[2], 0.0f),
                              _mm_setr_ps(box.scale[0], box.scale[1], box.scale[2], 0.0f));
  const __m128 k = _mm_min_ps(e, _mm_max_ps(_mm_xor_ps(e, _mm_set1_ps(-0.0f)), projection));
  __m128 q = _mm_add_ps(translation, _mm_mul_ps(axis0, _mm_shuffle_ps(k, k, 0x00)));
  q = _mm_add_ps(q, _mm_mul_ps(axis1, _mm_shuffle_ps(k, k, 0x55)));
  q = _mm_add_ps(q, _mm_mul_ps(axis2, _mm_shuffle_ps(k, k, 0xAA)));
  const __m128 offset = _mm_sub_ps(q, c);
  const __m128 squares = _mm_mul_ps(offset, offset);
  float q2 = _mm_cvtss_f32(
      _mm_add_ss(_mm_add_ss(squares, _mm_shuffle_ps(squares, squares, 0x01)), _mm_movehl_ps(squares, squares)));
  if (std::fabs(q2) < kCollisionZero) q2 = 0.0f;
  if (!(q2 <= radius * radius)) return false;  // NaN misses
  if (point != nullptr) {
    alignas(16) float out[4];
    _mm_store_ps(out, q);
    point[0] = out[0];
    point[1] = out[1];
    point[2] = out[2];
  }
  return true;
#else
  auto axis_length_squared = [&](int i) { return m[0][i] * m[0][i] + m[1][i] * m[1][i] + m[2][i] * m[2][i]; };
  if (axis_length_squared(0) < kCollisionEpsilon || axis_length_squared(1) < kCollisionEpsilon ||
      axis_length_squared(2) < kCollisionEpsilon) {
    return false;
  }
  const float dx = centre.x - m[0][3];
  const float dy = centre.y - m[1][3];
  const float dz = centre.z - m[2][3];
  float qx = m[0][3], qy = m[1][3], qz = m[2][3];
  auto add_axis = [&](int i) {
    const float e = half_extents[i] * box.scale[i];
    const float k = geometry::Clamp(dx * m[0][i] + dy * m[1][i] + dz * m[2][i], -e, e);
    qx = qx + m[0][i] * k;
    qy = qy + m[1][i] * k;
    qz = qz + m[2][i] * k;
  };
  add_axis(0);
  add_axis(1);
  add_axis(2);
  const float ex = qx - centre.x;
  const float ey = qy - centre.y;
  const float ez = qz - centre.z;
  float q2 = ex * ex + ey * ey + ez * ez;
  if (std::fabs(q2) < kCollisionZero) q2 = 0.0f;
  if (!(q2 <= radius * radius)) return false;  // NaN misses
  if (point != nullptr) {
    point[0] = qx;
    point[1] = qy;
    point[2] = qz;
  }
  return true;
#endif
}
bool TestBoxBoxFrames(const geometry::Frame& a, const float half_a[3], const geometry::Frame& b, const float half_b[3],
                      float* point);
bool TestBoxSegmentFrame(const geometry::Frame& box, const float half_extents[3], geometry::Vector3 start,
                         geometry::Vector3 direction, float* point);
// The world segment of a line frame: translation and rigid frame x end x the y axis length.
inline void SegmentOfFrame(const geometry::Frame& f, const float end[3], geometry::Vector3& start,
                           geometry::Vector3& direction) {
  start = geometry::Translation(f.rigid);
  direction = geometry::Rotate(f.rigid, geometry::Load(end)) * f.scale[1];
}

}  // namespace zk
