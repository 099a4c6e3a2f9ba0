#pragma once
// What the stage manager needs of the game world's path finder: tiles in and out, the
// grid of the current stage and one batch of queries per update, over the world stage's
// chunk grid. The engine installs the world's link before it makes its stage manager;
// with none installed the manager makes no path finder and runs none.
#include <cstdint>

#include "engine/assets/asset_base.h"
#include "stage/streaming/nav_mesh_tile.h"

namespace app::system {

class StagePathFinder {
 public:
  virtual ~StagePathFinder() = default;
  virtual void ProcessRequests() = 0;
  // A chunk's tile: `record` lies inside the loaded archive `archive` in an entry of
  // `entry_size` bytes and has passed ValidateNavMeshTile. The path finder keeps its own
  // reference on the archive while the tile is in its mesh. True when the tile is in the
  // grid afterwards.
  virtual bool AddNavMeshTile(zk::AssetHandle archive, const game::NavMeshTileRecord* record, uint64_t entry_size) = 0;
  // Drops one reference of the record's tile.
  virtual void ReleaseNavMeshTile(const game::NavMeshTileRecord* record) = 0;
  // The grid of the stage `id` (nothing when `id` is the current one).
  virtual void SetGridArea(uint32_t id, const float origin[3], const float minimum[3], const float chunk_size[3],
                           int32_t count_x, int32_t count_z) = 0;
};

}  // namespace app::system

namespace app::game {

// The grid a queue covers: the world stage's origin, the offset of its grid's minimum
// corner from the origin, the chunk size and the chunk counts along x and z; and the
// three pool sizes (128 each).
struct PathFindingGrid {
  uint32_t pools[3];
  float origin[3];
  float corner_offset[3];
  float chunk_size[3];
  uint32_t count_x;
  uint32_t count_z;
};

class PathFindingLink {
 public:
  virtual ~PathFindingLink() = default;
  // A new queue owned by the caller (deleted through its virtual destructor); null
  // when none can be made.
  virtual system::StagePathFinder* CreatePathFindingQueue(const PathFindingGrid& grid) = 0;
};

// Installed by the game world (world/); null removes it.
void SetPathFindingLink(PathFindingLink* link);
PathFindingLink* GetPathFindingLink();

}  // namespace app::game
