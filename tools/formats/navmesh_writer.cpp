#include "formats/navmesh_writer.h"

#include <cmath>
#include <cstring>

#include <recastnavigation/DetourAlloc.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/Recast.h>

#include "formats/qarc_writer.h"

namespace formats {
namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutFloat(std::vector<uint8_t>& out, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  Put32(out, bits);
}

// Frees every Recast intermediate at scope end.
struct Intermediates {
  rcHeightfield* solid = rcAllocHeightfield();
  rcCompactHeightfield* compact = rcAllocCompactHeightfield();
  rcContourSet* contours = rcAllocContourSet();
  rcPolyMesh* mesh = rcAllocPolyMesh();
  rcPolyMeshDetail* detail = rcAllocPolyMeshDetail();
  ~Intermediates() {
    rcFreeHeightField(solid);
    rcFreeCompactHeightfield(compact);
    rcFreeContourSet(contours);
    rcFreePolyMesh(mesh);
    rcFreePolyMeshDetail(detail);
  }
};

}  // namespace

std::vector<uint8_t> BakeNavMeshTile(const std::vector<float>& vertices, const std::vector<int32_t>& triangles,
                                     const NavMeshTileSpec& tile, const NavMeshBakeSettings& s) {
  rcContext context(false);
  rcConfig config{};
  config.cs = s.cell_size;
  config.ch = s.cell_height;
  config.walkableSlopeAngle = s.slope_degrees;
  config.walkableHeight = static_cast<int>(std::ceil(s.agent_height / s.cell_height));
  config.walkableClimb = static_cast<int>(std::floor(s.agent_climb / s.cell_height));
  config.walkableRadius = static_cast<int>(std::ceil(s.agent_radius / s.cell_size));
  config.maxEdgeLen = static_cast<int>(12.0f / s.cell_size);
  config.maxSimplificationError = 1.3f;
  config.minRegionArea = 2;
  config.mergeRegionArea = 20;
  config.maxVertsPerPoly = 6;
  config.detailSampleDist = s.cell_size * 6.0f;
  config.detailSampleMaxError = s.cell_height;
  config.borderSize = config.walkableRadius + 3;
  config.tileSize = static_cast<int>((tile.bounds_max[0] - tile.bounds_min[0]) / s.cell_size + 0.5f);
  config.width = config.tileSize + config.borderSize * 2;
  config.height = config.tileSize + config.borderSize * 2;
  for (int i = 0; i < 3; ++i) {
    config.bmin[i] = tile.bounds_min[i];
    config.bmax[i] = tile.bounds_max[i];
  }
  config.bmin[0] -= config.borderSize * s.cell_size;
  config.bmin[2] -= config.borderSize * s.cell_size;
  config.bmax[0] += config.borderSize * s.cell_size;
  config.bmax[2] += config.borderSize * s.cell_size;

  Intermediates m;
  const int vertex_count = static_cast<int>(vertices.size() / 3);
  const int triangle_count = static_cast<int>(triangles.size() / 3);
  if (!rcCreateHeightfield(&context, *m.solid, config.width, config.height, config.bmin, config.bmax, config.cs,
                           config.ch)) {
    return {};
  }
  std::vector<unsigned char> areas(triangle_count, 0);
  rcMarkWalkableTriangles(&context, config.walkableSlopeAngle, vertices.data(), vertex_count, triangles.data(),
                          triangle_count, areas.data());
  if (!rcRasterizeTriangles(&context, vertices.data(), vertex_count, triangles.data(), areas.data(), triangle_count,
                            *m.solid, config.walkableClimb)) {
    return {};
  }
  rcFilterLowHangingWalkableObstacles(&context, config.walkableClimb, *m.solid);
  rcFilterLedgeSpans(&context, config.walkableHeight, config.walkableClimb, *m.solid);
  rcFilterWalkableLowHeightSpans(&context, config.walkableHeight, *m.solid);
  if (!rcBuildCompactHeightfield(&context, config.walkableHeight, config.walkableClimb, *m.solid, *m.compact) ||
      !rcErodeWalkableArea(&context, config.walkableRadius, *m.compact) ||
      !rcBuildDistanceField(&context, *m.compact) ||
      !rcBuildRegions(&context, *m.compact, config.borderSize, config.minRegionArea, config.mergeRegionArea) ||
      !rcBuildContours(&context, *m.compact, config.maxSimplificationError, config.maxEdgeLen, *m.contours) ||
      !rcBuildPolyMesh(&context, *m.contours, config.maxVertsPerPoly, *m.mesh) ||
      !rcBuildPolyMeshDetail(&context, *m.mesh, *m.compact, config.detailSampleDist, config.detailSampleMaxError,
                             *m.detail)) {
    return {};
  }
  if (m.mesh->npolys == 0) return {};
  for (int i = 0; i < m.mesh->npolys; ++i) {
    if (m.mesh->areas[i] == RC_WALKABLE_AREA) m.mesh->areas[i] = 0;
    m.mesh->flags[i] = 1;
  }
  dtNavMeshCreateParams params{};
  params.verts = m.mesh->verts;
  params.vertCount = m.mesh->nverts;
  params.polys = m.mesh->polys;
  params.polyAreas = m.mesh->areas;
  params.polyFlags = m.mesh->flags;
  params.polyCount = m.mesh->npolys;
  params.nvp = m.mesh->nvp;
  params.detailMeshes = m.detail->meshes;
  params.detailVerts = m.detail->verts;
  params.detailVertsCount = m.detail->nverts;
  params.detailTris = m.detail->tris;
  params.detailTriCount = m.detail->ntris;
  params.walkableHeight = s.agent_height;
  params.walkableRadius = s.agent_radius;
  params.walkableClimb = s.agent_climb;
  params.tileX = tile.tile_x;
  params.tileY = tile.tile_z;
  params.tileLayer = 0;
  std::memcpy(params.bmin, m.mesh->bmin, sizeof params.bmin);
  std::memcpy(params.bmax, m.mesh->bmax, sizeof params.bmax);
  params.cs = config.cs;
  params.ch = config.ch;
  params.buildBvTree = true;
  unsigned char* data = nullptr;
  int size = 0;
  if (!dtCreateNavMeshData(&params, &data, &size)) return {};
  std::vector<uint8_t> out(data, data + size);
  dtFree(data);
  return out;
}

std::vector<uint8_t> BuildNavMeshTileRecord(const NavMeshTileSpec& tile, const std::vector<uint8_t>& tile_data) {
  std::vector<uint8_t> out;
  Put32(out, static_cast<uint32_t>(tile_data.size()));
  for (float v : tile.bounds_min) PutFloat(out, v);
  for (float v : tile.bounds_max) PutFloat(out, v);
  out.insert(out.end(), tile_data.begin(), tile_data.end());
  return out;
}

std::vector<uint8_t> BuildNavMeshArchive(const std::vector<std::vector<uint8_t>>& records) {
  QarcWriter archive;
  for (size_t i = 0; i < records.size(); ++i) {
    archive.Add(static_cast<uint32_t>(i), static_cast<uint32_t>(i), records[i]);
  }
  return archive.Build(QarcOptions{.names = false});
}

void AddFloor(std::vector<float>& vertices, std::vector<int32_t>& triangles, float x0, float z0, float x1, float z1,
              float y) {
  for (float x = x0; x < x1 - 1e-4f; x += 1.0f) {
    for (float z = z0; z < z1 - 1e-4f; z += 1.0f) {
      const float xe = std::fmin(x + 1.0f, x1), ze = std::fmin(z + 1.0f, z1);
      const int32_t base = static_cast<int32_t>(vertices.size() / 3);
      const float quad[12] = {x, y, z, xe, y, z, xe, y, ze, x, y, ze};
      vertices.insert(vertices.end(), quad, quad + 12);
      // Counter-clockwise seen from above (+y), as Recast's walkable test expects.
      const int32_t tris[6] = {base, base + 2, base + 1, base, base + 3, base + 2};
      triangles.insert(triangles.end(), tris, tris + 6);
    }
  }
}

std::vector<uint8_t> BuildNavMeshTileData(const NavMeshTileDesc& desc) {
  std::vector<float> vertices;
  std::vector<int32_t> triangles;
  // The floor runs on past the tile's bounds, farther than the bake's border, so that
  // the tile's edges are not eroded and it joins the tiles beside it.
  // One quad: a flat floor needs no finer triangles.
  const float margin = 8.0f * desc.cell_size;
  const float x0 = desc.bounds_min[0] - margin, z0 = desc.bounds_min[2] - margin;
  const float x1 = desc.bounds_max[0] + margin, z1 = desc.bounds_max[2] + margin, y = desc.floor_height;
  vertices = {x0, y, z0, x1, y, z0, x1, y, z1, x0, y, z1};
  triangles = {0, 2, 1, 0, 3, 2};
  NavMeshTileSpec tile{desc.tile_x, desc.tile_z, {}, {}};
  for (int a = 0; a < 3; ++a) {
    tile.bounds_min[a] = desc.bounds_min[a];
    tile.bounds_max[a] = desc.bounds_max[a];
  }
  NavMeshBakeSettings settings;
  settings.cell_size = desc.cell_size;
  settings.cell_height = desc.cell_height;
  return BakeNavMeshTile(vertices, triangles, tile, settings);
}

std::vector<uint8_t> BuildNavMeshTileRecord(const NavMeshTileDesc& desc) {
  NavMeshTileSpec tile{desc.tile_x, desc.tile_z, {}, {}};
  for (int a = 0; a < 3; ++a) {
    tile.bounds_min[a] = desc.bounds_min[a];
    tile.bounds_max[a] = desc.bounds_max[a];
  }
  return BuildNavMeshTileRecord(tile, BuildNavMeshTileData(desc));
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
