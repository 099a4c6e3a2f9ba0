// The nearest hit of a segment on a mesh, found by walking the grid cells the segment
// crosses from its start on: each cell's triangles are tested against the part of the
// segment inside the cell, each triangle once, and the walk ends as soon as the best hit
// lies before every cell still to come.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "collision/collision_shape_mesh.h"
#include "collision/mesh_query_space.h"
#include "collision/pairs/triangle_kernels.h"

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace zk {
namespace {

// The triangles this query tested, by index position, in a direct-mapped table: a
// triangle met again in a later cell is not tested again. A slot taken over by another
// triangle only costs a second test, which gives the same answer.
struct TestedTriangles {
  uint32_t slot[64] = {};
  bool Seen(uint32_t p) {
    uint32_t& s = slot[p & 63];
    if (s == p + 1) return true;
    s = p + 1;
    return false;
  }
};

// The last cells scanned: a cell beside the path that was scanned early is not scanned
// again when the walk reaches it.
struct ScannedCells {
  uint64_t cell[8] = {~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull};
  uint32_t next = 0;
  // True when the cell was scanned already; else it counts as scanned from now on.
  bool Seen(uint64_t c) {
    for (uint64_t s : cell) {
      if (s == c) return true;
    }
    cell[next++ & 7] = c;
    return false;
  }
};

}  // namespace

bool CollisionShapeMesh::QueryLineAlongKernel(const float p[3], const float d[3], const float world_start[3],
                                              const float world_delta[3], const MeshQuerySpace& space,
                                              const CollisionQueryOption& option, CollisionHitRecord* hit) const {
  // The query box and cell range of QueryLine's walk, so that the same triangles are
  // candidates: those listed in the range whose boxes overlap the query box.
  float qmin[3], qmax[3];
  if (!LineQueryBox(p, d, qmin, qmax) || !image_.valid()) return false;
  const float* origin = image_.header->bounds_min;
  const float* top = image_.header->bounds_max;
  for (int a = 0; a < 3; ++a) {
    if (!(qmin[a] <= top[a] && qmax[a] >= origin[a])) return false;
  }
  CollisionCellRange r;
  if (!GetCellRange(qmin, qmax, &r)) return false;

  // The walk runs in grid units: g(s) = g0 + s gd for s in [0, 1], cell boundaries at
  // whole numbers.
  const float inv = inverse_cell_size_;
  float reach = 0.0f;
  for (int a = 0; a < 3; ++a) reach = std::max({reach, std::fabs(p[a]), std::fabs(origin[a]), std::fabs(top[a])});
  const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // Slack, in local units and in grid units, for rounding in the cell boundaries and in
  // the kernel's hit points: cells within it of the segment are scanned, and the part of
  // the segment tested in a cell is grown by it.
  const float pad = kCollisionZero + 8.0f * FLT_EPSILON * (reach + length);
  const float pad_g = pad * inv;
  float g0[3], gd[3], gi[3], di[3];
  bool parallel[3];
  for (int a = 0; a < 3; ++a) {
    g0[a] = (p[a] - origin[a]) * inv;
    gd[a] = d[a] * inv;
    // An axis the whole segment moves less than the slack along is walked as parallel.
    parallel[a] = !(std::fabs(gd[a]) >= pad_g);
    gi[a] = parallel[a] ? 0.0f : 1.0f / gd[a];
    di[a] = parallel[a] ? 0.0f : 1.0f / d[a];
  }
  // The part [*s0, *s1] of the segment inside the cells lo..hi grown by the slack.
  auto clip = [&](const int32_t lo[3], const int32_t hi[3], float* s0, float* s1) {
    float from = 0.0f, to = 1.0f;
    for (int a = 0; a < 3; ++a) {
      const float l = static_cast<float>(lo[a]) - pad_g, h = static_cast<float>(hi[a]) + 1.0f + pad_g;
      if (parallel[a]) {
        if (!(g0[a] >= l - pad_g && g0[a] <= h + pad_g)) return false;
        continue;
      }
      float n = (l - g0[a]) * gi[a], f = (h - g0[a]) * gi[a];
      if (n > f) std::swap(n, f);
      from = std::max(from, n);
      to = std::min(to, f);
    }
    *s0 = from;
    *s1 = to;
    return from <= to;
  };
  float s0 = 0.0f, s1 = 0.0f;
  if (!clip(r.lo, r.hi, &s0, &s1)) return false;

  const bool both = (option.flags & CollisionQueryOption::kBothFaces) != 0;
  const bool back = (option.flags & CollisionQueryOption::kBackFaces) != 0;
  const uint64_t nx = GetCellCountX(), nxy = nx * GetCellCountY();
  MeshBest best;
  float best_q2 = FLT_MAX;
  bool found = false;
  TestedTriangles tested;
  ScannedCells scanned;
  // Tests the triangles of cell c against the segment's part [sa, sb] grown by the slack.
  auto scan = [&](const int32_t c[3], float sa, float sb) {
    const uint64_t id = uint64_t(c[0]) + nx * uint64_t(c[1]) + nxy * uint64_t(c[2]);
    if (scanned.Seen(id)) return;
    const uint32_t offset = image_.cells[id];
    if (offset == kCollisionNoList) return;
    // The triangle's box must overlap the query box, as in QueryLine's walk, and the
    // piece of the segment grown by the slack: on each axis its minimum lies at or below
    // both highs and its maximum at or above both lows.
    float lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
      const float x0 = p[a] + sa * d[a], x1 = p[a] + sb * d[a];
      lo[a] = std::max(std::min(x0, x1) - pad, qmin[a]);
      hi[a] = std::min(std::max(x0, x1) + pad, qmax[a]);
    }
#if defined(__SSE2__)
    const __m128 lo4 = _mm_setr_ps(lo[0], lo[1], lo[2], -INFINITY);
    const __m128 hi4 = _mm_setr_ps(hi[0], hi[1], hi[2], INFINITY);
#endif
    const uint32_t* list = image_.lists + offset;
    const uint32_t k = list[0] >> 12;
    // The list's triangles are fetched all at once before they are read one by one.
    for (uint32_t j = 0; j < k; ++j) __builtin_prefetch(image_.indices + (list[1 + j] >> 12));
    for (uint32_t j = 0; j < k; ++j) {
      const uint32_t e = list[1 + j];
      const uint32_t* tri = image_.indices + (e >> 12);
      const float* corner[3] = {image_.Vertex(tri[0]), image_.Vertex(tri[1]), image_.Vertex(tri[2])};
      // The box of the three corners (x, y, z and w); every test is made, so that the
      // one branch left is the rarely taken one.
      float bmin[4], bmax[4];
#if defined(__SSE2__)
      const __m128 c0 = _mm_loadu_ps(corner[0]), c1 = _mm_loadu_ps(corner[1]), c2 = _mm_loadu_ps(corner[2]);
      const __m128 low = _mm_min_ps(c0, _mm_min_ps(c1, c2)), high = _mm_max_ps(c0, _mm_max_ps(c1, c2));
      if ((_mm_movemask_ps(_mm_or_ps(_mm_cmpgt_ps(low, hi4), _mm_cmplt_ps(high, lo4))) & 7) != 0) continue;
      _mm_storeu_ps(bmin, low);
      _mm_storeu_ps(bmax, high);
#else
      bool apart = false;
      for (int a = 0; a < 3; ++a) {
        bmin[a] = std::min({corner[0][a], corner[1][a], corner[2][a]});
        bmax[a] = std::max({corner[0][a], corner[1][a], corner[2][a]});
        apart |= (bmin[a] > hi[a]) | (bmax[a] < lo[a]);
      }
      if (apart) continue;
#endif
      // The segment's piece itself must pass through the box grown by the slack.
      float t0 = sa, t1 = sb;
      for (int a = 0; a < 3; ++a) {
        if (parallel[a]) continue;
        float n = (bmin[a] - pad - p[a]) * di[a], f = (bmax[a] + pad - p[a]) * di[a];
        if (n > f) std::swap(n, f);
        t0 = std::max(t0, n);
        t1 = std::min(t1, f);
      }
      if (!(t0 <= t1)) continue;
      if (tested.Seen(e >> 12)) continue;
      float x[3], q2 = 0.0f;
      if (!IntersectSegmentTriangle(corner[0], corner[1], corner[2], p, d, x, &q2, back, both, false, FLT_MAX) ||
          !(q2 < best_q2)) {
        continue;
      }
      best_q2 = q2;
      found = true;
      // The record reads the triangle's attribute.
      __builtin_prefetch(image_.attributes + (e >> 12) / 3);
      best.step.p = e >> 12;
      best.step.cell = static_cast<uint32_t>(id);
      best.step.ix = static_cast<uint32_t>(c[0]);
      best.step.iy = static_cast<uint32_t>(c[1]);
      best.step.iz = static_cast<uint32_t>(c[2]);
      best.step.entry = j;
      std::memcpy(best.point, x, sizeof(x));
      for (int n = 0; n < 3; ++n) {
        best.step.corner[n] = corner[n];
        std::memcpy(best.corners[n], corner[n], sizeof(best.corners[n]));
      }
    }
  };

  // The path: the cells the segment runs through, stepping one face at a time.
  int32_t cell[3], step[3];
  float next[3];
  auto boundary = [&](int a) {
    return step[a] == 0 ? INFINITY : (static_cast<float>(cell[a] + (step[a] > 0 ? 1 : 0)) - g0[a]) * gi[a];
  };
  for (int a = 0; a < 3; ++a) {
    const float g = std::clamp(g0[a] + s0 * gd[a], static_cast<float>(r.lo[a]), static_cast<float>(r.hi[a]));
    cell[a] = static_cast<int32_t>(g);
    step[a] = parallel[a] ? 0 : (gd[a] > 0.0f ? 1 : -1);
    next[a] = boundary(a);
  }
  // Scans the cells beside path cell c that the piece [sa, sb] comes within the slack
  // of, except the path's cells before and after c (`came` and `leaves` are the axes of
  // those steps, -1 for none).
  auto beside = [&](const int32_t c[3], float sa, float sb, int came, int leaves) {
    int32_t from[3], to[3];
    float span[3];
    bool any = false;
    for (int a = 0; a < 3; ++a) {
      const float x0 = g0[a] + sa * gd[a], x1 = g0[a] + sb * gd[a];
      from[a] = c[a] > r.lo[a] && std::min(x0, x1) - static_cast<float>(c[a]) <= pad_g ? -1 : 0;
      to[a] = c[a] < r.hi[a] && static_cast<float>(c[a] + 1) - std::max(x0, x1) <= pad_g ? 1 : 0;
      span[a] = std::fabs(x1 - x0);
      // The faces the path crosses into and out of c lie at the piece's ends; the cells
      // across them are the path's own.
      const bool entry = a == came, exit = a == leaves;
      any |= (from[a] != 0 && !(entry && step[a] > 0) && !(exit && step[a] < 0)) ||
             (to[a] != 0 && !(entry && step[a] < 0) && !(exit && step[a] > 0));
    }
    // The cell across both of them is near only where the piece runs within the slack of
    // both faces at once, close to their common edge.
    if (!any && (came < 0 || leaves < 0 || came == leaves ||
                 span[came] * span[leaves] > pad_g * (span[came] + span[leaves]))) {
      return;
    }
    for (int32_t oz = from[2]; oz <= to[2]; ++oz) {
      for (int32_t oy = from[1]; oy <= to[1]; ++oy) {
        for (int32_t ox = from[0]; ox <= to[0]; ++ox) {
          const int32_t o[3] = {ox, oy, oz};
          const int moved = (ox != 0) + (oy != 0) + (oz != 0);
          if (moved == 0) continue;
          if (moved == 1 && came >= 0 && o[came] == -step[came]) continue;
          if (moved == 1 && leaves >= 0 && o[leaves] == step[leaves]) continue;
          const int32_t n[3] = {c[0] + ox, c[1] + oy, c[2] + oz};
          float na = 0.0f, nb = 0.0f;
          if (clip(n, n, &na, &nb)) scan(n, na, nb);
        }
      }
    }
  };
  int32_t budget = 1;
  for (int a = 0; a < 3; ++a) budget += r.hi[a] - r.lo[a];
  float s_in = s0;
  int came = -1;
  for (int32_t n = 0; n <= budget; ++n) {
    int m = next[1] < next[0] ? 1 : 0;
    if (next[2] < next[m]) m = 2;
    const bool more = next[m] < s1;
    const float s_out = more ? next[m] : s1;
    // The next cell's list offset is fetched while this cell is scanned.
    if (more) {
      int32_t after[3] = {cell[0], cell[1], cell[2]};
      after[m] = std::clamp(after[m] + step[m], r.lo[m], r.hi[m]);
      __builtin_prefetch(image_.cells + (uint64_t(after[0]) + nx * uint64_t(after[1]) + nxy * uint64_t(after[2])));
    }
    scan(cell, std::min(s_in, s_out), std::max(s_in, s_out));
    beside(cell, std::min(s_in, s_out), std::max(s_in, s_out), came, more ? m : -1);
    // Every hit still to be found lies at least the slack beyond this cell's exit.
    if (found) {
      const float before = s_out * length - 2.0f * pad;
      if (before > 0.0f && best_q2 < before * before) break;
    }
    if (!more) break;
    cell[m] += step[m];
    if (cell[m] < r.lo[m] || cell[m] > r.hi[m]) break;
    next[m] = boundary(m);
    came = m;
    s_in = s_out;
  }
  if (!found) return false;
  FillLineRecord(best, world_start, world_delta, space, option, hit);
  return true;
}

}  // namespace zk
