#pragma once
// The boxes the collision checker's tree holds: a shape's world bounds grown by a margin
// when it enters, so that a shape moving inside its box leaves the tree as it is and
// only shapes that move out of it are taken out and entered again.
#include <algorithm>
#include <cfloat>

#include "collision/collision_shape_3d.h"

namespace zk {

// The grown box of a world box: each side moves out by 1 plus a quarter of the largest
// half extent, that quarter at most 1, so a shape walking or running stays inside for
// several updates while large shapes do not reach far. An inverted or NaN box gives the inverted box, which meets nothing and
// leaves its ancestors' boxes as they are.
inline void GrowTreeBox(const float min[3], const float max[3], float out_min[3], float out_max[3]) {
  float half = 0.0f;
  for (int a = 0; a < 3; ++a) {
    if (!(min[a] <= max[a])) {
      for (int b = 0; b < 3; ++b) {
        out_min[b] = FLT_MAX;
        out_max[b] = -FLT_MAX;
      }
      return;
    }
    const float h = 0.5f * (max[a] - min[a]);
    if (h > half) half = h;
  }
  const float margin = 1.0f + 0.25f * std::min(half, 4.0f);
  for (int a = 0; a < 3; ++a) {
    out_min[a] = min[a] - margin;
    out_max[a] = max[a] + margin;
  }
}

// Whether the shape's world box still lies inside the box its tree holds (an inverted or
// NaN world box inside the inverted one).
inline bool InsideTreeBox(const CollisionShape3D& s) {
  const float* min = s.GetBoundsMin();
  const float* max = s.GetBoundsMax();
  const float* tmin = s.GetBroadPhaseMin();
  const float* tmax = s.GetBroadPhaseMax();
  bool empty = false;
  bool inside = true;
  for (int a = 0; a < 3; ++a) {
    empty |= !(min[a] <= max[a]);
    inside &= min[a] >= tmin[a] && max[a] <= tmax[a];
  }
  if (empty) return tmin[0] > tmax[0];
  return inside;
}

// World boxes overlap (touching counts), by the tree's own test.
inline bool WorldBoxesOverlap(const CollisionShape3D& p, const CollisionShape3D& q) {
  const float* amin = p.GetBoundsMin();
  const float* amax = p.GetBoundsMax();
  const float* bmin = q.GetBoundsMin();
  const float* bmax = q.GetBoundsMax();
  for (int a = 0; a < 3; ++a) {
    if (amin[a] > bmax[a] || bmin[a] > amax[a]) return false;
  }
  return true;
}

}  // namespace zk
