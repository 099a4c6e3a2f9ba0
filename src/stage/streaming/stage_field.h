#pragma once
// The stage field: the engine's field over stage zones and chunks, with a pointer back
// to its manager. Its factory prototype clones one factory per zone, each with its own
// fixed pool of chunk objects sized once from the zone's window: chunk objects are built
// and destroyed in place and the storage goes back only with the pool.
#include <cstdint>

#include "engine/field/field.h"

namespace app::game {

class StageFieldChunk;
class StageManager;

// Free chunk storage of one zone, chained through the objects' first two words.
struct StageChunkPool {
  struct FreeLink {
    FreeLink* previous;
    FreeLink* next;
  };
  qor::memory::AllocatorBase* allocator = nullptr;
  void* storage = nullptr;
  uint32_t object_size = 0;
  uint32_t object_count = 0;
  FreeLink* first_free = nullptr;
  FreeLink* last_free = nullptr;
};

class StageFieldFactory : public zk::FieldFactory {
 public:
  StageFieldFactory() = default;
  ~StageFieldFactory() override;

  // The one prototype the stage field is built with.
  static StageFieldFactory* Prototype();

  zk::FieldFactory* CreateZoneFactory(qor::memory::AllocatorBase* allocator) override;
  // Kind 0: storage for `cell_count` chunk objects, chained in address order.
  void PreparePools(uint32_t kind, uint64_t cell_count, qor::memory::AllocatorBase* allocator) override;
  void ReleasePools(uint32_t kind, qor::memory::AllocatorBase* allocator) override;
  // Kind 0 takes the first free object; null for other kinds or an exhausted pool.
  zk::FieldChunk* CreateChunk(uint32_t kind, zk::FieldZone* zone, const uint32_t cell[3], const float min[3],
                              const float max[3], qor::memory::AllocatorBase* allocator) override;
  // Destroys in place and appends the storage at the tail of the free list.
  void DestroyChunk(uint32_t kind, zk::FieldChunk* chunk, qor::memory::AllocatorBase* allocator) override;
  zk::FieldZone* NewZone(zk::Field* field, const zk::FieldZoneDescription& description,
                         qor::memory::AllocatorBase* allocator) override;

  const StageChunkPool* pool() const { return pool_; }

 private:
  StageChunkPool* pool_ = nullptr;
};

class StageField : public zk::Field {
 public:
  StageField(StageManager* manager, qor::memory::AllocatorBase* allocator);
  StageManager* manager() const { return manager_; }

 private:
  StageManager* manager_;
};

}  // namespace app::game
