#include "formats/navmesh_writer.h"

#include <DetourAlloc.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <cmath>
#include <cstring>

#include "formats/qarc_writer.h"

namespace formats {

namespace {

// Owns the Recast intermediates of one bake.
struct Bake {
  rcHeightfield* heightfield = rcAllocHeightfield();
  rcCompactHeightfield* compact = rcAllocCompactHeightfield();
  rcContourSet* contours = rcAllocContourSet();
  rcPolyMesh* mesh = rcAllocPolyMesh();
  rcPolyMeshDetail* detail = rcAllocPolyMeshDetail();
  ~Bake() {
    rcFreeHeightField(heightfield);
    rcFreeCompactHeightfield(compact);
    rcFreeContourSet(contours);
    rcFreePolyMesh(mesh);
    rcFreePolyMeshDetail(detail);
  }
  bool ok() const { return heightfield && compact && contours && mesh && detail; }
};

constexpr float kAgentHeight = 2.0f;
constexpr float kAgentRadius = 0.5f;
constexpr float kAgentClimb = 0.9f;

}  // namespace

std::vector<uint8_t> BuildNavMeshTileData(const NavMeshTileDesc& d) {
  rcContext context(false);
  rcConfig cfg{};
  cfg.cs = d.cell_size;
  cfg.ch = d.cell_height;
  cfg.walkableSlopeAngle = 45.0f;
  cfg.walkableHeight = static_cast<int>(std::ceil(kAgentHeight / cfg.ch));
  cfg.walkableClimb = static_cast<int>(std::floor(kAgentClimb / cfg.ch));
  cfg.walkableRadius = static_cast<int>(std::ceil(kAgentRadius / cfg.cs));
  cfg.maxEdgeLen = static_cast<int>(12.0f / cfg.cs);
  cfg.maxSimplificationError = 1.3f;
  cfg.minRegionArea = 8;
  cfg.mergeRegionArea = 400;
  cfg.maxVertsPerPoly = 6;
  cfg.detailSampleDist = 6.0f * cfg.cs;
  cfg.detailSampleMaxError = cfg.ch;
  rcVcopy(cfg.bmin, d.bounds_min);
  rcVcopy(cfg.bmax, d.bounds_max);
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);

  Bake b;
  if (!b.ok() || !rcCreateHeightfield(&context, *b.heightfield, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch)) {
    return {};
  }
  const float y = d.floor_height;
  const float verts[12] = {d.bounds_min[0], y, d.bounds_min[2], d.bounds_min[0], y, d.bounds_max[2],
                           d.bounds_max[0], y, d.bounds_max[2], d.bounds_max[0], y, d.bounds_min[2]};
  const int tris[6] = {0, 1, 2, 0, 2, 3};
  unsigned char areas[2] = {0, 0};
  rcMarkWalkableTriangles(&context, cfg.walkableSlopeAngle, verts, 4, tris, 2, areas);
  if (!rcRasterizeTriangles(&context, verts, 4, tris, areas, 2, *b.heightfield, cfg.walkableClimb)) return {};
  rcFilterLowHangingWalkableObstacles(&context, cfg.walkableClimb, *b.heightfield);
  rcFilterWalkableLowHeightSpans(&context, cfg.walkableHeight, *b.heightfield);
  if (!rcBuildCompactHeightfield(&context, cfg.walkableHeight, cfg.walkableClimb, *b.heightfield, *b.compact) ||
      !rcBuildDistanceField(&context, *b.compact) ||
      !rcBuildRegions(&context, *b.compact, 0, cfg.minRegionArea, cfg.mergeRegionArea) ||
      !rcBuildContours(&context, *b.compact, cfg.maxSimplificationError, cfg.maxEdgeLen, *b.contours) ||
      !rcBuildPolyMesh(&context, *b.contours, cfg.maxVertsPerPoly, *b.mesh) ||
      !rcBuildPolyMeshDetail(&context, *b.mesh, *b.compact, cfg.detailSampleDist, cfg.detailSampleMaxError, *b.detail)) {
    return {};
  }
  for (int i = 0; i < b.mesh->npolys; ++i) {
    if (b.mesh->areas[i] == RC_WALKABLE_AREA) b.mesh->areas[i] = 0;
    b.mesh->flags[i] = 1;
  }
  dtNavMeshCreateParams p{};
  p.verts = b.mesh->verts;
  p.vertCount = b.mesh->nverts;
  p.polys = b.mesh->polys;
  p.polyAreas = b.mesh->areas;
  p.polyFlags = b.mesh->flags;
  p.polyCount = b.mesh->npolys;
  p.nvp = b.mesh->nvp;
  p.detailMeshes = b.detail->meshes;
  p.detailVerts = b.detail->verts;
  p.detailVertsCount = b.detail->nverts;
  p.detailTris = b.detail->tris;
  p.detailTriCount = b.detail->ntris;
  p.walkableHeight = kAgentHeight;
  p.walkableRadius = kAgentRadius;
  p.walkableClimb = kAgentClimb;
  p.tileX = d.tile_x;
  p.tileY = d.tile_z;
  p.tileLayer = 0;
  rcVcopy(p.bmin, b.mesh->bmin);
  rcVcopy(p.bmax, b.mesh->bmax);
  p.cs = cfg.cs;
  p.ch = cfg.ch;
  p.buildBvTree = true;
  unsigned char* data = nullptr;
  int size = 0;
  if (!dtCreateNavMeshData(&p, &data, &size)) return {};
  std::vector<uint8_t> out(data, data + size);
  dtFree(data);
  return out;
}

std::vector<uint8_t> BuildNavMeshTileRecord(const float bounds_min[3], const float bounds_max[3],
                                            const std::vector<uint8_t>& tile_data) {
  std::vector<uint8_t> out(28 + tile_data.size());
  const auto size = static_cast<uint32_t>(tile_data.size());
  std::memcpy(out.data(), &size, 4);
  std::memcpy(out.data() + 4, bounds_min, 12);
  std::memcpy(out.data() + 16, bounds_max, 12);
  if (!tile_data.empty()) std::memcpy(out.data() + 28, tile_data.data(), tile_data.size());
  return out;
}

std::vector<uint8_t> BuildNavMeshTileRecord(const NavMeshTileDesc& desc) {
  return BuildNavMeshTileRecord(desc.bounds_min, desc.bounds_max, BuildNavMeshTileData(desc));
}

std::vector<uint8_t> BuildNavMeshArchive(const std::vector<std::vector<uint8_t>>& records) {
  QarcWriter w;
  for (size_t i = 0; i < records.size(); ++i) w.Add(static_cast<uint32_t>(i + 1), 0, records[i]);
  return w.Build();
}

std::vector<uint8_t> BuildNavMeshGridArchive(float x, float z, float tile_size, uint32_t per_side, int32_t first_tile_x,
                                             int32_t first_tile_z) {
  std::vector<std::vector<uint8_t>> records;
  for (uint32_t j = 0; j < per_side; ++j) {
    for (uint32_t i = 0; i < per_side; ++i) {
      NavMeshTileDesc d;
      d.tile_x = first_tile_x + static_cast<int32_t>(i);
      d.tile_z = first_tile_z + static_cast<int32_t>(j);
      d.bounds_min[0] = x + tile_size * static_cast<float>(i);
      d.bounds_min[1] = -1.0f;
      d.bounds_min[2] = z + tile_size * static_cast<float>(j);
      d.bounds_max[0] = d.bounds_min[0] + tile_size;
      d.bounds_max[1] = 4.0f;
      d.bounds_max[2] = d.bounds_min[2] + tile_size;
      records.push_back(BuildNavMeshTileRecord(d));
    }
  }
  return BuildNavMeshArchive(records);
}

}  // namespace formats
