#pragma once
// The boxes the collision checker's tree holds: a shape's world bounds grown by a margin
// when it enters, so that a shape moving inside its box leaves the tree as it is and
// only shapes that move out of it are taken out and entered again.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "collision/collision_shape_3d.h"

namespace zk {

// The grown box of a world box: each side moves out by 1 plus a quarter of the largest
// half extent, that quarter at most 1, so a shape walking or running stays inside for
// several updates while large shapes do not reach far. An inverted or NaN box gives the inverted box, which meets nothing and
// leaves its ancestors' boxes as they are.
// Answers the margin, 0 for the inverted box.
inline float GrowTreeBox(const float min[3], const float max[3], float out_min[3], float out_max[3]) {
  float half = 0.0f;
  for (int a = 0; a < 3; ++a) {
    if (!(min[a] <= max[a])) {
      for (int b = 0; b < 3; ++b) {
        out_min[b] = FLT_MAX;
        out_max[b] = -FLT_MAX;
      }
      return 0.0f;
    }
    const float h = 0.5f * (max[a] - min[a]);
    if (h > half) half = h;
  }
  const float margin = 1.0f + 0.25f * std::min(half, 4.0f);
  for (int a = 0; a < 3; ++a) {
    out_min[a] = min[a] - margin;
    out_max[a] = max[a] + margin;
  }
  return margin;
}

// Stretches a grown box along the shape's motion: the side it moves towards moves out
// by kAhead updates of its mean motion per update since it last entered (`moved` over
// `updates`), at most four margins, so a shape moving steadily leaves its box every few
// updates rather than every other one. Non-finite motion stretches nothing.
inline void StretchTreeBox(float min[3], float max[3], float margin, const float moved[3], uint32_t updates) {
  constexpr float kAhead = 2.0f;
  if (margin == 0.0f || updates == 0) return;
  const float limit = 4.0f * margin;
  const float scale = kAhead / static_cast<float>(updates);
  for (int a = 0; a < 3; ++a) {
    const float reach = moved[a] * scale;
    if (!(std::fabs(reach) <= limit)) continue;
    if (reach > 0.0f) {
      max[a] += reach;
    } else {
      min[a] += reach;
    }
  }
}

// Prepares the box the shape enters the tree with in update `serial`: its world box
// grown, and for a shape in the tree stretched along its motion since it last entered;
// with the box, the centre and the update of the entry.
inline void PrepareTreeBox(CollisionShape3D& shape, uint32_t serial) {
  const float* lo = shape.GetBoundsMin();
  const float* hi = shape.GetBoundsMax();
  const float centre[3] = {0.5f * (lo[0] + hi[0]), 0.5f * (lo[1] + hi[1]), 0.5f * (lo[2] + hi[2])};
  float min[3], max[3];
  const float margin = GrowTreeBox(lo, hi, min, max);
  if (shape.IsInTree()) {
    const float* was = shape.GetBroadPhaseCentre();
    const float moved[3] = {centre[0] - was[0], centre[1] - was[1], centre[2] - was[2]};
    StretchTreeBox(min, max, margin, moved, serial - shape.GetBroadPhaseEntry());
  }
  shape.SetBroadPhaseLeaf(shape.GetBroadPhaseLeaf(), min, max);
  shape.SetBroadPhaseCentre(centre);
  shape.SetBroadPhaseEntry(serial);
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

// A box centre's place along a space-filling curve: the centre in cells of 4 units, ten
// bits an axis (wrapping), the bits interleaved. A NaN centre goes to place 0.
inline uint32_t SpaceCurveKey(const float min[3], const float max[3]) {
  uint32_t key = 0;
  for (int a = 0; a < 3; ++a) {
    const float cell = 0.125f * (min[a] + max[a]);
    const float wrapped = cell - 1024.0f * std::floor(cell * (1.0f / 1024.0f));
    const uint32_t bits = wrapped >= 0.0f && wrapped < 1024.0f ? static_cast<uint32_t>(wrapped) : 0u;
    for (int b = 0; b < 10; ++b) key |= ((bits >> b) & 1u) << (3 * b + a);
  }
  return key;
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
