#pragma once
// The pair tests on prepared frames, so that shapes can hand in their cached rigid frame
// and axis lengths instead of rebuilding them for every test.
#include "collision/pairs/geometry.h"

namespace zk {

// Box: its frame (world matrix times its rotation) and half extents. The closest point of
// the box to the sphere centre is accumulated axis by axis; the frame's axes are unit
// length (or zero, which misses), so the projections need no division. Written on plain
// floats, in the order of the vector form, so that the compiler keeps every value in a
// register: this runs per candidate pair.
inline bool TestBoxSphereFrame(const geometry::Frame& box, const float half_extents[3], geometry::Vector3 centre,
                               float radius, float* point) {
  const float(&m)[3][4] = box.rigid.m;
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
  if (radius * radius < q2) return false;
  if (point != nullptr) {
    point[0] = qx;
    point[1] = qy;
    point[2] = qz;
  }
  return true;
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
