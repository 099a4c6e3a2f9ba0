// The ground height under a point: the highest surface at (x, z) not above the top,
// looking down the local y axis through one column of the grid.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "collision/collision_shape_mesh.h"
#include "collision/mesh_query_space.h"

namespace zk {

namespace {

// trunc((v - origin) * inv) on [0, n - 1], clamped in float first.
int32_t CellOf(float v, float origin, float inv, uint32_t n) {
  return static_cast<int32_t>(std::clamp((v - origin) * inv, 0.0f, static_cast<float>(n - 1)));
}

}  // namespace

bool CollisionShapeMesh::ProbeHeight(float x, float z, float top, const CollisionQueryOption& option,
                                     CollisionHitRecord* hit) const {
  if (hit != nullptr) hit->hit = 0;
  if (!IsValid()) return false;
  const float world_point[3] = {x, top, z};
  float p[3];
  const bool identity = (GetShapeFlags() & kIdentity) != 0 && GetTransformNode() == nullptr;
  MeshQuerySpace space(*this);
  if (!space.ok) return false;
  if (identity) {
    std::memcpy(p, world_point, sizeof(p));
  } else {
    ApplyPoint(space.inverse, world_point, p);
  }
  if (std::isnan(p[0]) || std::isnan(p[1]) || std::isnan(p[2])) return false;
  const float* bmin = GetLocalBoundsMin();
  const float* bmax = GetLocalBoundsMax();
  if (p[0] < bmin[0] || p[0] > bmax[0] || p[2] < bmin[2] || p[2] > bmax[2] || p[1] < bmin[1]) return false;
  const float* o = image_.header->bounds_min;
  const int32_t ix = CellOf(p[0], o[0], inverse_cell_size_, GetCellCountX());
  const int32_t iz = CellOf(p[2], o[2], inverse_cell_size_, GetCellCountZ());
  const int32_t iy0 = CellOf(p[1], o[1], inverse_cell_size_, GetCellCountY());
  const uint64_t nx = GetCellCountX(), nxy = nx * GetCellCountY();
  float best_h = -FLT_MAX;
  const float* best_corner[3] = {nullptr, nullptr, nullptr};
  uint32_t best_p = 0;
  for (int32_t iy = iy0; iy >= 0; --iy) {
    const uint64_t cell = uint64_t(ix) + nx * uint64_t(iy) + nxy * uint64_t(iz);
    const uint32_t offset = image_.cells[cell];
    if (offset == kCollisionNoList) continue;
    const uint32_t* list = image_.lists + offset;
    const uint32_t k = list[0] >> 12;
    for (uint32_t j = 0; j < k; ++j) {
      const uint32_t e = list[1 + j];
      const uint32_t tp = e >> 12;
      const float* a = image_.Vertex(image_.indices[tp]);
      const float* b = image_.Vertex(image_.indices[tp + 1]);
      const float* c = image_.Vertex(image_.indices[tp + 2]);
      const float* corner[3] = {a, b, c};
      if (corner[(e >> 0) & 3][0] > p[0] || corner[(e >> 6) & 3][0] < p[0]) continue;
      if (corner[(e >> 4) & 3][2] > p[2] || corner[(e >> 10) & 3][2] < p[2]) continue;
      if (corner[(e >> 2) & 3][1] > p[1]) continue;
      const float f1 = (p[0] - a[0]) * (p[2] - b[2]) - (p[0] - b[0]) * (p[2] - a[2]);
      const float f2 = (p[2] - c[2]) * (p[0] - b[0]) - (p[0] - c[0]) * (p[2] - b[2]);
      const float f3 = (p[0] - c[0]) * (p[2] - a[2]) - (p[2] - c[2]) * (p[0] - a[0]);
      const bool inside = (f1 < kCollisionZero && f2 < kCollisionZero && f3 < kCollisionZero) ||
                          (f1 > -kCollisionZero && f2 > -kCollisionZero && f3 > -kCollisionZero);
      if (!inside) continue;
      float n[3];
      TriangleNormal(a, b, c, n);
      if (n[1] == 0.0f) continue;
      const float kplane = -(n[0] * a[0] + n[1] * a[1] + n[2] * a[2]);
      const float h = -(n[0] * p[0] + n[2] * p[2] + kplane) / n[1];
      if (!(h <= p[1] && h > best_h)) continue;
      best_h = h;
      for (int q = 0; q < 3; ++q) best_corner[q] = corner[q];
      best_p = tp;
      if (hit != nullptr) {
        hit->cell_index = static_cast<uint16_t>(cell);
        hit->cell_entry = static_cast<uint16_t>(j);
      }
    }
  }
  if (best_corner[0] == nullptr) return false;
  if (hit != nullptr) {
    const float local[3] = {p[0], best_h, p[2]};
    auto to_world = [&](const float* in, float* out) {
      if (IsAxisAligned()) {
        for (int a = 0; a < 3; ++a) out[a] = in[a] + space.world.m[a][3];
      } else {
        ApplyPoint(space.world, in, out);
      }
    };
    to_world(local, hit->point);
    if ((option.flags & CollisionQueryOption::kNormals) != 0) {
      float w[3][3];
      for (int q = 0; q < 3; ++q) to_world(best_corner[q], w[q]);
      TriangleNormal(w[0], w[1], w[2], hit->normal);
      hit->filled |= CollisionHitRecord::kFilledNormal;
    }
    hit->hit = 1;
    hit->triangle_attribute = image_.attributes[best_p / 3];
    hit->mesh_category = GetCategoryBits();
    hit->filled |= CollisionHitRecord::kFilledTime;
  }
  return true;
}

}  // namespace zk
