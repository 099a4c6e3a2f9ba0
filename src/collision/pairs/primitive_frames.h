#pragma once
// The pair tests on prepared frames, so that shapes can hand in their cached rigid frame
// and axis lengths instead of rebuilding them for every test.
#include "collision/pairs/geometry.h"

namespace zk {

// Box: its frame (world matrix times its rotation) and half extents. The closest point of
// the box to the sphere centre is accumulated axis by axis; the frame's axes are unit
// length (or zero, which misses), so the projections need no division.
inline bool TestBoxSphereFrame(const geometry::Frame& box, const float half_extents[3], geometry::Vector3 centre,
                               float radius, float* point) {
  using geometry::Vector3;
  const Vector3 c = geometry::Translation(box.rigid);
  const Vector3 d = centre - c;
  Vector3 q = c;
  for (int i = 0; i < 3; ++i) {
    const Vector3 u = geometry::Column(box.rigid, i);
    if (geometry::LengthSquared(u) < kCollisionEpsilon) return false;
    const float e = half_extents[i] * box.scale[i];
    q = q + u * geometry::Clamp(qor::math::Dot(d, u), -e, e);
  }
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
