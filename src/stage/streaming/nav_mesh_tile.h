#pragma once
// One entry of a chunk's "navmesh.qarc": a 28-byte head {u32 size of the Detour tile
// data, f32 bounds minimum x, y, z, f32 bounds maximum x, y, z}, then the Detour tile
// data. The tile data comes from a file and Detour's addTile trusts its counts, so every
// entry is checked here before it reaches a navigation mesh.
#include <cstddef>
#include <cstdint>

namespace app::game {

struct NavMeshTileRecord {
  uint32_t size;
  float bounds_min[3];
  float bounds_max[3];
  // The tile data follows.
  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(this) + sizeof(NavMeshTileRecord); }
};
static_assert(sizeof(NavMeshTileRecord) == 28 && offsetof(NavMeshTileRecord, bounds_max) == 16);

// The navigation mesh holds at most this many polygons per tile.
inline constexpr int32_t kNavMeshMaxPolysPerTile = 4096;
// The largest coordinate magnitude a tile may use.
inline constexpr float kNavMeshMaxCoordinate = 1.0e7f;
// The largest magnitude of a tile's cell x, y and layer: far beyond any stage's grid, and
// far enough inside int that the mesh's neighbour look-up (cell +-1) cannot overflow.
inline constexpr int32_t kNavMeshMaxTileCell = 1 << 20;
// The largest value a bounding-volume tree's quantised coordinates may reach: the mesh
// quantises a query's box against the tile's bounds into unsigned 16 bits, its upper
// corner rounded up by one.
inline constexpr float kNavMeshMaxQuantised = 65534.0f;

// Why an entry was refused (kOk: it may be added).
enum class NavMeshTileFault : uint32_t {
  kOk = 0,
  kShortHead,         // the entry cannot hold the record head
  kMisaligned,        // the record does not start on a 4-byte boundary
  kSizePastEntry,     // the tile data runs past the entry
  kShortTileHeader,   // the tile data cannot hold Detour's header
  kMagic,             // not a Detour tile
  kVersion,           // another Detour data version
  kNegativeCount,     // a count below 0 (or no link room at all)
  kSectionsPastSize,  // the sections the counts give do not fit the tile data
  kPolygon,           // too many polygons, a polygon of the wrong shape for its place, an index out of range
  kDetail,            // a detail mesh missing, outside the detail data, or without a boundary edge
  kTree,              // a bounding-volume leaf naming no ground polygon, or a tree whose quantisation overflows
  kOffMesh,           // connections that do not follow the ground polygons one each, or name another polygon
  kCoordinate,        // a coordinate that is not a number or too large
  kTileCell,          // a cell x, y or layer beyond kNavMeshMaxTileCell
};

// Checks the entry `entry` of `entry_size` bytes: the head and its size inside the entry,
// Detour's magic and version, a bounded cell, non-negative counts, the sections those
// counts give (4-aligned, as addTile lays them out) inside the tile data, the layout
// addTile and the mesh's queries assume (ground polygons first, each with its detail mesh
// holding a boundary edge, then one two-point polygon per off-mesh connection, connection
// i owning polygon offMeshBase + i; finite, bounded coordinates; with a tree, bounds and a
// quantisation factor that keep quantised coordinates inside 16 bits), and every index
// they follow (polygon vertices and neighbours, detail meshes, bounding-volume leaves,
// which name ground polygons only, since the mesh's tree query answers any polygon a leaf
// names). The stage's locator and the world's path finder both run it before a tile
// reaches a mesh.
NavMeshTileFault ValidateNavMeshTile(const void* entry, uint64_t entry_size);
inline bool IsValidNavMeshTile(const void* entry, uint64_t entry_size) {
  return ValidateNavMeshTile(entry, entry_size) == NavMeshTileFault::kOk;
}

}  // namespace app::game
