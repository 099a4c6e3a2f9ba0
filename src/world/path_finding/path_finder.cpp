#include "world/path_finding/path_finder.h"

#include <cstring>
#include <new>

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include "engine/assets/asset_manager.h"
#include "engine/core/engine_heaps.h"
#include "runtime/memory/allocator.h"

namespace app::system {

static_assert(sizeof(dtPolyRef) == sizeof(uint32_t), "the corridor stores 32-bit polygon references");

namespace {

float ReadFloat(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, 4);
  return f;
}
uint32_t Read32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

template <typename T>
T* AllocateArray(qor::memory::AllocatorBase* allocator, uint64_t count) {
  void* memory = allocator->Allocate(count * sizeof(T) + (count == 0 ? 1 : 0), alignof(T) < 8 ? 8 : alignof(T));
  if (memory == nullptr) throw std::bad_alloc();
  std::memset(memory, 0, count * sizeof(T));
  return static_cast<T*>(memory);
}

}  // namespace

PathFindingQueue::PathFindingQueue(PathFinder* owner, int32_t search_nodes, int32_t path_length)
    : owner_(owner), search_nodes_(search_nodes), path_length_(path_length) {
  qor::memory::AllocatorBase* allocator = zk::AllocatorAt(owner->allocator_index_);
  query_ = dtAllocNavMeshQuery();
  filter_ = new dtQueryFilter();
  if (query_ == nullptr) throw std::bad_alloc();
  for (int i = 0; i < DT_MAX_AREAS; ++i) filter_->setAreaCost(i, 1.0f);
  filter_->setAreaCost(1, 10.0f);
  filter_->setAreaCost(4, 2.0f);
  second_area_values_[5] = 20.0f;
  filter_->setIncludeFlags(0xFFFF);
  filter_->setExcludeFlags(0);
  path_ = AllocateArray<uint32_t>(allocator, uint64_t(path_length));
  straight_flags_ = AllocateArray<uint8_t>(allocator, uint64_t(path_length));
  straight_path_ = AllocateArray<float>(allocator, uint64_t(path_length) * 3);
}

PathFindingQueue::~PathFindingQueue() {
  qor::memory::AllocatorBase* allocator = zk::AllocatorAt(owner_->allocator_index_);
  allocator->Free(path_);
  allocator->Free(straight_flags_);
  allocator->Free(straight_path_);
  delete filter_;
  dtFreeNavMeshQuery(query_);
}

uint32_t PathFindingQueue::FindPath(dtNavMesh* mesh) {
  uint32_t result = 0;
  straight_count_ = 0;
  path_count_ = 0;
  do {
    if (bound_mesh_ != mesh) {
      if (dtStatusFailed(query_->init(mesh, search_nodes_))) break;
      bound_mesh_ = mesh;
    }
    const float extents[3] = {2.0f, 4.0f, 2.0f};
    dtPolyRef ends[2] = {0, 0};
    const float* points[2] = {start_, goal_};
    for (int k = 0; k < 2; ++k) {
      // A point outside the area's grid (a start past the maximum, a goal below the
      // minimum, both accepted) has no tile: no polygon is looked for beyond the grid.
      const float fx = (points[k][0] - area_.minimum[0]) / area_.tile_size[0];
      const float fz = (points[k][2] - area_.minimum[2]) / area_.tile_size[2];
      if (!(fx >= 0.0f && fz >= 0.0f && fx < float(area_.tiles_x) && fz < float(area_.tiles_z))) continue;
      const int tx = static_cast<int>(fx), tz = static_cast<int>(fz);
      if (mesh->getTileAt(tx, tz, 0) == nullptr) continue;
      float nearest[3];
      query_->findNearestPoly(points[k], extents, filter_, &ends[k], nearest);
    }
    if (ends[0] == 0 || ends[1] == 0) break;
    int count = 0;
    const dtStatus status = query_->findPath(ends[0], ends[1], start_, goal_, filter_, path_, &count, path_length_);
    if (dtStatusFailed(status) || (status & DT_BUFFER_TOO_SMALL) != 0 || count <= 0) break;
    path_count_ = count;
    float end[3] = {goal_[0], goal_[1], goal_[2]};
    if (path_[count - 1] != ends[1]) query_->closestPointOnPoly(path_[count - 1], goal_, end, nullptr);
    int straight = 0;
    const dtStatus s = query_->findStraightPath(start_, end, path_, count, straight_path_, straight_flags_, nullptr,
                                                &straight, path_length_, straight_options_);
    if (dtStatusFailed(s) || (s & DT_BUFFER_TOO_SMALL) != 0 || straight < 1) break;
    for (int i = 0; i < straight; ++i) {
      for (int k = 0; k < 3; ++k) straight_path_[3 * i + k] += area_.origin[k];
    }
    straight_count_ = straight;
    result = 1;
  } while (false);
  result_.store(result, std::memory_order_relaxed);
  // The done list belongs to the batch alone; the state publishes the results.
  owner_->Unlink(PathFindingQueue::kSearching, this);
  owner_->Append(PathFindingQueue::kDone, this);
  state_.store(kDone, std::memory_order_release);
  return result;
}

PathGridArea PathFinder::MakeArea(uint32_t id, const float origin[3], const float minimum[3], const float chunk_size[3],
                                  int32_t count_x, int32_t count_z) {
  PathGridArea a{};
  a.id = id;
  a.tiles_x = count_x * 4;
  a.tiles_z = count_z * 4;
  a.tile_count = a.tiles_x * a.tiles_z;
  a.tile_size[0] = chunk_size[0] / 4.0f;
  a.tile_size[1] = chunk_size[1];
  a.tile_size[2] = chunk_size[2] / 4.0f;
  for (int k = 0; k < 3; ++k) {
    a.minimum[k] = minimum[k];
    a.origin[k] = origin[k];
  }
  a.maximum[0] = minimum[0] + a.tiles_x * a.tile_size[0];
  a.maximum[1] = minimum[1] + chunk_size[1];
  a.maximum[2] = minimum[2] + a.tiles_z * a.tile_size[2];
  return a;
}

PathFinder::PathFinder(uint32_t allocator_index, int32_t pool_size, int32_t search_nodes, int32_t path_length,
                       const float origin[3], const float minimum[3], const float chunk_size[3], int32_t chunk_count_x,
                       int32_t chunk_count_z)
    : allocator_index_(allocator_index),
      pool_size_(pool_size < 0 ? 0 : pool_size),
      search_nodes_(search_nodes),
      path_length_(path_length < 1 ? 1 : path_length) {
  construction_ = MakeArea(0, origin, minimum, chunk_size, chunk_count_x < 0 ? 0 : chunk_count_x,
                           chunk_count_z < 0 ? 0 : chunk_count_z);
  active_ = construction_;
  qor::memory::AllocatorBase* allocator = zk::AllocatorAt(allocator_index_);
  grid_ = AllocateArray<Cell*>(allocator, uint64_t(construction_.tile_count));
  requests_ = AllocateArray<PathFindingQueue*>(allocator, uint64_t(pool_size_));
  cancels_ = AllocateArray<PathFindingQueue*>(allocator, uint64_t(pool_size_));
  for (int32_t i = 0; i < pool_size_; ++i) {
    requests_[i] = new PathFindingQueue(this, search_nodes_, path_length_);
    Append(PathFindingQueue::kFree, requests_[i]);
  }
  mesh_ = dtAllocNavMesh();
  if (mesh_ == nullptr) throw std::bad_alloc();
  dtNavMeshParams params{};
  std::memcpy(params.orig, construction_.minimum, sizeof params.orig);
  params.tileWidth = construction_.tile_size[0];
  params.tileHeight = construction_.tile_size[2];
  params.maxTiles = construction_.tile_count > 0 ? construction_.tile_count : 1;
  params.maxPolys = kMaxPolysPerTile;
  // A failed initialisation leaves a mesh that takes no tile; every search then fails.
  mesh_->init(&params);
}

PathFinder::~PathFinder() {
  qor::memory::AllocatorBase* allocator = zk::AllocatorAt(allocator_index_);
  for (int32_t i = 0; i < pool_size_; ++i) delete requests_[i];
  zk::AssetManager* assets = zk::AssetManager::Instance();
  for (int32_t i = 0; i < construction_.tile_count; ++i) {
    Cell* cell = grid_[i];
    if (cell == nullptr) continue;
    if (cell->tile != 0) mesh_->removeTile(static_cast<dtTileRef>(cell->tile), nullptr, nullptr);
    if (cell->asset != 0 && assets != nullptr) assets->ReleaseAssetReference(cell->asset);
    allocator->Free(cell);
  }
  allocator->Free(grid_);
  allocator->Free(requests_);
  allocator->Free(cancels_);
  dtFreeNavMesh(mesh_);
}

void PathFinder::Append(uint32_t list, PathFindingQueue* r) {
  List& l = lists_[list];
  r->next_ = nullptr;
  r->previous_ = l.tail;
  if (l.tail) l.tail->next_ = r; else l.head = r;
  l.tail = r;
}

void PathFinder::Unlink(uint32_t list, PathFindingQueue* r) {
  List& l = lists_[list];
  if (r->previous_) r->previous_->next_ = r->next_; else l.head = r->next_;
  if (r->next_) r->next_->previous_ = r->previous_; else l.tail = r->previous_;
  r->previous_ = r->next_ = nullptr;
}

void PathFinder::SetGridArea(uint32_t id, const float origin[3], const float minimum[3], const float chunk_size[3],
                             int32_t count_x, int32_t count_z) {
  qor::async::ScopedCriticalSection hold(lock_);
  if (id == active_.id) return;
  active_ = MakeArea(id, origin, minimum, chunk_size, count_x, count_z);
}

int32_t PathFinder::CellIndexOf(const uint8_t* record) const {
  float lo[3], hi[3];
  for (int k = 0; k < 3; ++k) {
    lo[k] = ReadFloat(record + 4 + 4 * k);
    hi[k] = ReadFloat(record + 16 + 4 * k);
  }
  const float cx = ((hi[0] - lo[0]) * 0.5f + lo[0] - active_.minimum[0]) / active_.tile_size[0];
  const float cz = ((hi[2] - lo[2]) * 0.5f + lo[2] - active_.minimum[2]) / active_.tile_size[2];
  // Refuses cells outside both the active area's and the grid's columns and rows (NaN too).
  if (!(cx >= 0.0f && cz >= 0.0f && cx < float(active_.tiles_x) && cz < float(active_.tiles_z))) return -1;
  const int32_t x = static_cast<int32_t>(cx), z = static_cast<int32_t>(cz);
  if (x >= construction_.tiles_x || z >= construction_.tiles_z) return -1;
  const int64_t index = int64_t{z} * active_.tiles_x + x;
  return index < construction_.tile_count ? static_cast<int32_t>(index) : -1;
}

int32_t PathFinder::AddNavMeshTile(zk::AssetHandle asset, const void* record_data, uint64_t record_size) {
  const auto* record = static_cast<const uint8_t*>(record_data);
  if (record == nullptr || record_size < kNavMeshTileRecordHeaderSize) return 0;
  // The stage's tile check: everything the mesh reads of the record in place.
  if (!game::IsValidNavMeshTile(record, record_size)) return 0;
  const uint32_t tile_size = Read32(record);
  qor::async::ScopedCriticalSection hold(lock_);
  const int32_t index = CellIndexOf(record);
  if (index < 0) return 0;
  Cell*& cell = grid_[index];
  if (cell == nullptr) {
    qor::memory::AllocatorBase* allocator = zk::AllocatorAt(allocator_index_);
    cell = static_cast<Cell*>(allocator->Allocate(sizeof(Cell), alignof(Cell)));
    if (cell == nullptr) return 0;
    *cell = Cell{};
    cell->x = static_cast<uint32_t>(index % active_.tiles_x);
    cell->z = static_cast<uint32_t>(index / active_.tiles_x);
    for (int k = 0; k < 3; ++k) {
      const float lo = ReadFloat(record + 4 + 4 * k), hi = ReadFloat(record + 16 + 4 * k);
      cell->centre[k] = lo + (hi - lo) * 0.5f;
    }
    cell->record = record;
    if (asset != 0) {
      if (zk::AssetManager* assets = zk::AssetManager::Instance(); assets != nullptr && assets->GetAssetData(asset, true)) {
        cell->asset = asset;
      }
    }
    dtTileRef ref = 0;
    // The mesh reads the data in place; the archive stays loaded while the cell holds it.
    auto* tile_data = const_cast<unsigned char*>(record + kNavMeshTileRecordHeaderSize);
    if (dtStatusSucceed(mesh_->addTile(tile_data, static_cast<int>(tile_size), 0, 0, &ref))) cell->tile = ref;
  } else if (cell->record != record) {
    return 0;
  }
  ++cell->references;
  return 1;
}

void PathFinder::ReleaseNavMeshTile(const void* record_data) {
  const auto* record = static_cast<const uint8_t*>(record_data);
  if (record == nullptr) return;
  qor::async::ScopedCriticalSection hold(lock_);
  const int32_t index = CellIndexOf(record);
  if (index < 0) return;
  Cell* cell = grid_[index];
  if (cell != nullptr && cell->record == record) --cell->references;
}

void PathFinder::HandBack(PathFindingQueue** handle) {
  PathFindingQueue* old = *handle;
  *handle = nullptr;
  if (old == nullptr) return;
  if ((old->flags_.load(std::memory_order_acquire) & 1u) == 0 && cancel_count_ < uint32_t(pool_size_)) {
    cancels_[cancel_count_++] = old;
    old->flags_.fetch_or(1u, std::memory_order_acq_rel);
    old->result_.store(0, std::memory_order_relaxed);
  }
}

bool PathFinder::RequestPath(PathFindingQueue** handle, const float start[3], const float goal[3],
                             uint16_t include_flags, uint16_t exclude_flags) {
  qor::async::ScopedCriticalSection hold(lock_);
  HandBack(handle);
  float s[3], g[3];
  for (int k = 0; k < 3; ++k) {
    s[k] = start[k] - active_.origin[k];
    g[k] = goal[k] - active_.origin[k];
  }
  // Only the start against the area's minimum and the goal against its maximum: a start
  // beyond the maximum or a goal below the minimum is searched and finds no polygon.
  for (int k = 0; k < 3; ++k) {
    if (!(s[k] >= active_.minimum[k] && g[k] <= active_.maximum[k])) return false;
  }
  PathFindingQueue* r = lists_[PathFindingQueue::kFree].head;
  while (r != nullptr && r->cancel_pending()) r = r->next_;
  if (r == nullptr) return false;
  r->area_ = active_;
  std::memcpy(r->start_, s, sizeof s);
  std::memcpy(r->goal_, g, sizeof g);
  r->filter_->setIncludeFlags(include_flags);
  r->filter_->setExcludeFlags(exclude_flags);
  r->result_.store(0, std::memory_order_relaxed);
  Unlink(PathFindingQueue::kFree, r);
  Append(PathFindingQueue::kRequested, r);
  r->state_.store(PathFindingQueue::kRequested, std::memory_order_release);
  *handle = r;
  return true;
}

void PathFinder::CancelPath(PathFindingQueue** handle) {
  qor::async::ScopedCriticalSection hold(lock_);
  HandBack(handle);
}

void PathFinder::ProcessRequests() {
  {
    qor::async::ScopedCriticalSection hold(lock_);
    for (uint32_t i = 0; i < cancel_count_; ++i) {
      PathFindingQueue* r = cancels_[i];
      const uint32_t state = r->state_.load(std::memory_order_acquire);
      if (state != PathFindingQueue::kFree) {
        Unlink(state, r);
        Append(PathFindingQueue::kFree, r);
        r->state_.store(PathFindingQueue::kFree, std::memory_order_release);
      }
      r->flags_.fetch_and(static_cast<uint8_t>(~1u), std::memory_order_acq_rel);
      r->result_.store(0, std::memory_order_relaxed);
    }
    cancel_count_ = 0;
    while (PathFindingQueue* r = lists_[PathFindingQueue::kRequested].head) {
      Unlink(PathFindingQueue::kRequested, r);
      Append(PathFindingQueue::kSearching, r);
      r->state_.store(PathFindingQueue::kSearching, std::memory_order_release);
    }
    qor::memory::AllocatorBase* allocator = zk::AllocatorAt(allocator_index_);
    zk::AssetManager* assets = zk::AssetManager::Instance();
    for (int32_t i = 0; i < construction_.tile_count; ++i) {
      Cell* cell = grid_[i];
      if (cell == nullptr || cell->references >= 1) continue;
      if (cell->tile != 0) mesh_->removeTile(static_cast<dtTileRef>(cell->tile), nullptr, nullptr);
      if (cell->asset != 0 && assets != nullptr) assets->ReleaseAssetReference(cell->asset);
      allocator->Free(cell);
      grid_[i] = nullptr;
    }
  }
  // Only this batch moves requests out of the searching and done lists.
  while (PathFindingQueue* r = lists_[PathFindingQueue::kSearching].head) r->FindPath(mesh_);
}

uint32_t PathFinder::list_count(uint32_t list) {
  qor::async::ScopedCriticalSection hold(lock_);
  uint32_t n = 0;
  for (PathFindingQueue* r = lists_[list & 3].head; r != nullptr; r = r->next_) ++n;
  return n;
}

uint32_t PathFinder::tile_cell_count() {
  qor::async::ScopedCriticalSection hold(lock_);
  uint32_t n = 0;
  for (int32_t i = 0; i < construction_.tile_count; ++i) n += grid_[i] != nullptr ? 1 : 0;
  return n;
}

int32_t PathFinder::tile_references(const void* record) {
  qor::async::ScopedCriticalSection hold(lock_);
  const int32_t index = CellIndexOf(static_cast<const uint8_t*>(record));
  if (index < 0 || grid_[index] == nullptr || grid_[index]->record != record) return 0;
  return grid_[index]->references;
}

StagePathFinder* WorldPathFindingLink::CreatePathFindingQueue(const game::PathFindingGrid& grid) {
  // The stage manager deletes it with itself.
  return new PathFinder(4, static_cast<int32_t>(grid.pools[0]), static_cast<int32_t>(grid.pools[1]),
                        static_cast<int32_t>(grid.pools[2]), grid.origin, grid.corner_offset, grid.chunk_size,
                        static_cast<int32_t>(grid.count_x), static_cast<int32_t>(grid.count_z));
}

}  // namespace app::system
