#pragma once
// The pair tests on prepared frames, so that shapes can hand in their cached rigid frame
// and axis lengths instead of rebuilding them for every test.
#include "collision/pairs/geometry.h"

namespace zk {

// Box: its frame (world matrix times its rotation) and half extents. The closest point of
// the box to the sphere centre is accumulated axis by axis; the frame's axes are unit
// length (or zero, which misses), so the projections need no division. The axes are
// written out and their zero tests joined into one branch: this runs per candidate pair.
inline bool TestBoxSphereFrame(const geometry::Frame& box, const float half_extents[3], geometry::Vector3 centre,
                               float radius, float* point) {
  using geometry::Clamp;
  using geometry::LengthSquared;
  using geometry::Vector3;
  using qor::math::Dot;
  const Vector3 u0 = geometry::Column(box.rigid, 0);
  const Vector3 u1 = geometry::Column(box.rigid, 1);
  const Vector3 u2 = geometry::Column(box.rigid, 2);
  if ((LengthSquared(u0) < kCollisionEpsilon) | (LengthSquared(u1) < kCollisionEpsilon) |
      (LengthSquared(u2) < kCollisionEpsilon)) {
    return false;
  }
  const Vector3 c = geometry::Translation(box.rigid);
  const Vector3 d = centre - c;
  const float e0 = half_extents[0] * box.scale[0];
  const float e1 = half_extents[1] * box.scale[1];
  const float e2 = half_extents[2] * box.scale[2];
  Vector3 q = c + u0 * Clamp(Dot(d, u0), -e0, e0);
  q = q + u1 * Clamp(Dot(d, u1), -e1, e1);
  q = q + u2 * Clamp(Dot(d, u2), -e2, e2);
  float q2 = geometry::LengthSquared(q - centre);
  if (std::fabs(q2) < kCollisionZero) q2 = 0.0f;
  if (radius * radius < q2) return false;
  if (point != nullptr) geometry::Store(point, q);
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
