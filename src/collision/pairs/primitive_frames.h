#pragma once
// The pair tests on prepared frames, so that shapes can hand in their cached rigid frame
// and axis lengths instead of rebuilding them for every test.
#include "collision/pairs/geometry.h"

namespace zk {

// Box: its frame (world matrix times its rotation) and half extents.
bool TestBoxSphereFrame(const geometry::Frame& box, const float half_extents[3], geometry::Vector3 centre, float radius,
                        float* point);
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
