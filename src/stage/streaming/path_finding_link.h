#pragma once
// What the stage manager needs of the game world's path finder: a navigation query
// queue over the world stage's chunk grid. The world installs the link when its path
// finder exists; with none installed the manager makes no queue and runs none.
#include <cstdint>

namespace app::system {

class PathFindingQueue {
 public:
  virtual ~PathFindingQueue() = default;
  virtual void ProcessRequests() = 0;
  // True when the tile was added.
  virtual bool AddNavMeshTile(const void* tile, uint64_t size) = 0;
  virtual void ReleaseNavMeshTile(const void* tile) = 0;
  virtual void SetQueryFilter(uint32_t stage_id, uint32_t grid) = 0;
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
  virtual system::PathFindingQueue* CreatePathFindingQueue(const PathFindingGrid& grid) = 0;
};

// Installed by the game world (world/); null removes it.
void SetPathFindingLink(PathFindingLink* link);
PathFindingLink* GetPathFindingLink();

}  // namespace app::game
