#pragma once
// Bakes navigation tiles from triangle soups with Recast and writes a chunk's "navmesh"
// archive: one entry per tile, each {u32 tile data size, f32 bounds minimum[3], f32
// bounds maximum[3], tile data}.
#include <cstdint>
#include <vector>

namespace formats {

struct NavMeshBakeSettings {
  float cell_size = 0.25f;
  float cell_height = 0.2f;
  float agent_height = 1.8f;
  float agent_radius = 0.4f;
  float agent_climb = 0.5f;
  float slope_degrees = 45.0f;
};

struct NavMeshTileSpec {
  int32_t tile_x, tile_z;  // cell in the mesh's tile grid
  float bounds_min[3];     // the tile's box (mesh coordinates)
  float bounds_max[3];
};

// The tile's Detour data (empty when the geometry leaves no walkable polygon in it).
// `vertices` are x, y, z triples; `triangles` index them, counter-clockwise seen from above.
std::vector<uint8_t> BakeNavMeshTile(const std::vector<float>& vertices, const std::vector<int32_t>& triangles,
                                     const NavMeshTileSpec& tile, const NavMeshBakeSettings& settings = {});

// The record of one entry.
std::vector<uint8_t> BuildNavMeshTileRecord(const NavMeshTileSpec& tile, const std::vector<uint8_t>& tile_data);

// A "qARC" image of records, entry i keyed i.
std::vector<uint8_t> BuildNavMeshArchive(const std::vector<std::vector<uint8_t>>& records);

// A tile of a flat walkable floor at `floor_height` over its bounds (the floor goes on
// beyond them, so that tiles side by side join), baked with the given cell sizes (the
// other settings at their defaults).
struct NavMeshTileDesc {
  int32_t tile_x = 0;
  int32_t tile_z = 0;
  float bounds_min[3] = {0, 0, 0};
  float bounds_max[3] = {32, 4, 32};
  float floor_height = 0.0f;
  float cell_size = 1.0f;
  float cell_height = 0.25f;
};
std::vector<uint8_t> BuildNavMeshTileData(const NavMeshTileDesc& desc);
std::vector<uint8_t> BuildNavMeshTileRecord(const NavMeshTileDesc& desc);
// A square of `per_side` x `per_side` floor tiles of `tile_size` starting at (x, z).
std::vector<uint8_t> BuildNavMeshGridArchive(float x, float z, float tile_size, uint32_t per_side, int32_t first_tile_x = 0,
                                             int32_t first_tile_z = 0);

// A flat floor of quads at height y over [x0, x1] x [z0, z1], split in unit squares,
// appended to `vertices` and `triangles`.
void AddFloor(std::vector<float>& vertices, std::vector<int32_t>& triangles, float x0, float z0, float x1, float z1,
              float y);

}  // namespace formats
