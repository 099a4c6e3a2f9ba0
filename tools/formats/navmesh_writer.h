#pragma once
// Builds a chunk's "navmesh.qarc": one entry per navigation tile, each a record
// {u32 size of the Detour tile data, f32 bounds minimum x, y, z, f32 bounds maximum
// x, y, z} followed by the Detour tile data. Tiles are baked with Recast from a flat
// walkable floor over the tile's bounds.
#include <cstdint>
#include <vector>

namespace formats {

struct NavMeshTileDesc {
  int32_t tile_x = 0;
  int32_t tile_z = 0;
  float bounds_min[3] = {0, 0, 0};
  float bounds_max[3] = {32, 4, 32};
  float floor_height = 0.0f;  // height of the floor inside the bounds
  float cell_size = 1.0f;
  float cell_height = 0.25f;
};

// The Detour tile data; empty when Recast or Detour gave no tile.
std::vector<uint8_t> BuildNavMeshTileData(const NavMeshTileDesc& desc);
// The head and the data of one archive entry.
std::vector<uint8_t> BuildNavMeshTileRecord(const float bounds_min[3], const float bounds_max[3],
                                            const std::vector<uint8_t>& tile_data);
std::vector<uint8_t> BuildNavMeshTileRecord(const NavMeshTileDesc& desc);
// The archive of `records` (entry i under id i + 1).
std::vector<uint8_t> BuildNavMeshArchive(const std::vector<std::vector<uint8_t>>& records);
// A square of `per_side` x `per_side` tiles of `tile_size` starting at (x, z).
std::vector<uint8_t> BuildNavMeshGridArchive(float x, float z, float tile_size, uint32_t per_side, int32_t first_tile_x = 0,
                                             int32_t first_tile_z = 0);

}  // namespace formats
