#pragma once
// Path finding on the game's one tiled navigation mesh. Tiles come from the chunks'
// "navmesh" archives and are kept in a grid by position; controllers take a request
// from a fixed pool, poll it until its state is done and hand it back. The searches of
// one batch run per tick outside the path finder's lock.
//
// Coordinates inside the mesh are relative to the area's origin: start and goal are
// made relative when requested and the straight path is handed back in world space.
#include <atomic>
#include <cstdint>

#include "engine/assets/asset_base.h"
#include "runtime/async/critical_section.h"
#include "stage/streaming/path_finding_link.h"

class dtNavMesh;
class dtNavMeshQuery;
class dtQueryFilter;

namespace app::system {

struct PathGridArea {
  uint32_t id;
  uint32_t reserved;
  float minimum[3];
  float maximum[3];
  float tile_size[3];
  float origin[3];
  int32_t tiles_x, tiles_z;
  int32_t tile_count;
};

// One entry of a chunk's "navmesh" archive: {u32 tile data size, f32 bounds minimum[3],
// f32 bounds maximum[3], tile data}. The record is known by its address.
inline constexpr uint32_t kNavMeshTileRecordHeaderSize = 28;
inline constexpr int32_t kMaxPolysPerTile = game::kNavMeshMaxPolysPerTile;
static_assert(kNavMeshTileRecordHeaderSize == sizeof(game::NavMeshTileRecord));

class PathFinder;

class PathFindingQueue {
 public:
  enum State : uint32_t { kFree = 0, kRequested = 1, kSearching = 2, kDone = 3 };

  PathFindingQueue(PathFinder* owner, int32_t search_nodes, int32_t path_length);
  virtual ~PathFindingQueue();
  PathFindingQueue(const PathFindingQueue&) = delete;
  PathFindingQueue& operator=(const PathFindingQueue&) = delete;

  // One search on `mesh`; moves the request to the done list and publishes state 3.
  uint32_t FindPath(dtNavMesh* mesh);

  // Read by the caller once state() answers kDone (acquire), without the lock.
  uint32_t state() const { return state_.load(std::memory_order_acquire); }
  uint32_t result() const { return result_.load(std::memory_order_acquire); }
  int32_t straight_count() const { return straight_count_; }
  const float* straight_point(int32_t i) const { return straight_path_ + 3 * i; }
  const uint8_t* straight_flags() const { return straight_flags_; }
  int32_t path_count() const { return path_count_; }
  // The corridor's polygon references, path_count() of them.
  const uint32_t* path() const { return path_; }
  const PathGridArea& area() const { return area_; }
  const dtQueryFilter& filter() const { return *filter_; }
  bool cancel_pending() const { return (flags_.load(std::memory_order_acquire) & 1u) != 0; }

 private:
  friend class PathFinder;
  PathFindingQueue* previous_ = nullptr;
  PathFindingQueue* next_ = nullptr;
  PathFinder* owner_;
  dtNavMeshQuery* query_ = nullptr;
  const dtNavMesh* bound_mesh_ = nullptr;
  dtQueryFilter* filter_ = nullptr;
  float second_area_values_[64] = {};
  PathGridArea area_{};
  int32_t path_count_ = 0;
  uint32_t* path_ = nullptr;  // polygon references of the corridor
  float start_[3] = {};
  float goal_[3] = {};
  std::atomic<uint32_t> state_{kFree};
  std::atomic<uint32_t> result_{0};
  int32_t search_nodes_;
  int32_t path_length_;
  int32_t straight_options_ = 2;  // a point at every area crossing
  uint8_t* straight_flags_ = nullptr;
  float* straight_path_ = nullptr;
  int32_t straight_count_ = 0;
  std::atomic<uint8_t> flags_{0};  // bit 0: handed back, waiting for the next batch
};

// Also the stage manager's path finder: its chunk locators hand the tiles over and its
// update runs the batches.
class PathFinder : public StagePathFinder {
 public:
  // The stage's values: allocator 4, 128 requests, 128 search nodes, 128 polygons and
  // points per path.
  PathFinder(uint32_t allocator_index, int32_t pool_size, int32_t search_nodes, int32_t path_length,
             const float origin[3], const float minimum[3], const float chunk_size[3], int32_t chunk_count_x,
             int32_t chunk_count_z);
  ~PathFinder() override;
  PathFinder(const PathFinder&) = delete;
  PathFinder& operator=(const PathFinder&) = delete;

  // Rebuilds the active area when `id` differs from its id.
  void SetGridArea(uint32_t id, const float origin[3], const float minimum[3], const float chunk_size[3],
                   int32_t count_x, int32_t count_z) override;
  // 1 when the tile is in the grid afterwards (one more reference); 0 when its cell holds
  // another record, lies outside the grid, or the record is damaged. `record_size` is the
  // size of the archive entry holding the record. `asset` (0 = none) keeps one asset
  // reference while the cell lives.
  int32_t AddNavMeshTile(zk::AssetHandle asset, const void* record, uint64_t record_size);
  void ReleaseNavMeshTile(const void* record);
  // The stage's hand-over of a checked tile record.
  bool AddNavMeshTile(zk::AssetHandle archive, const game::NavMeshTileRecord* record, uint64_t entry_size) override {
    return AddNavMeshTile(archive, static_cast<const void*>(record), entry_size) == 1;
  }
  void ReleaseNavMeshTile(const game::NavMeshTileRecord* record) override {
    ReleaseNavMeshTile(static_cast<const void*>(record));
  }

  // Hands back the handle's old request, then takes a free one for the new path; false
  // with the handle null when the start lies below the active area's minimum, the goal
  // above its maximum, or no request is free.
  bool RequestPath(PathFindingQueue** handle, const float start[3], const float goal[3], uint16_t include_flags,
                   uint16_t exclude_flags);
  void CancelPath(PathFindingQueue** handle);
  // One batch: recycles handed-back requests, removes unreferenced tiles, searches the
  // requests made since the previous batch.
  void ProcessRequests() override;

  dtNavMesh* navigation_mesh() const { return mesh_; }
  const PathGridArea& construction_area() const { return construction_; }
  const PathGridArea& active_area() const { return active_; }
  int32_t pool_size() const { return pool_size_; }
  // State for tests and diagnostics.
  uint32_t list_count(uint32_t list);
  uint32_t tile_cell_count();
  int32_t tile_references(const void* record);

 private:
  friend class PathFindingQueue;
  struct Cell {
    uint32_t x, z;
    float centre[3];
    zk::AssetHandle asset;
    const uint8_t* record;
    int32_t references;
    uint64_t tile;
  };
  struct List {
    PathFindingQueue* head = nullptr;
    PathFindingQueue* tail = nullptr;
  };
  static PathGridArea MakeArea(uint32_t id, const float origin[3], const float minimum[3], const float chunk_size[3],
                               int32_t count_x, int32_t count_z);
  // The grid index of a record's cell, -1 outside the grid.
  int32_t CellIndexOf(const uint8_t* record) const;
  void Append(uint32_t list, PathFindingQueue* request);
  void Unlink(uint32_t list, PathFindingQueue* request);
  void HandBack(PathFindingQueue** handle);

  uint32_t allocator_index_;
  dtNavMesh* mesh_ = nullptr;
  Cell** grid_ = nullptr;
  PathGridArea construction_{};
  PathGridArea active_{};
  qor::async::CriticalSection lock_{4000};
  List lists_[4];
  PathFindingQueue** requests_ = nullptr;
  PathFindingQueue** cancels_ = nullptr;
  uint32_t cancel_count_ = 0;
  int32_t pool_size_;
  int32_t search_nodes_;
  int32_t path_length_;
};

// The world's link: the stage manager's path finder with the stage's values (allocator
// 4, the grid's pools of requests, search nodes and path points).
class WorldPathFindingLink : public game::PathFindingLink {
 public:
  StagePathFinder* CreatePathFindingQueue(const game::PathFindingGrid& grid) override;
};

}  // namespace app::system
