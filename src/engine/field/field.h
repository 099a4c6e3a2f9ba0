#pragma once
// The engine's partition of the world for streaming: zones, their chunk grids and the
// items placed in them. A single focus (set each frame by the stage) drives which chunks
// exist and how far each is loaded, and which items are told they are in range.
// Every change runs under the field's write lock; queries run under its read lock.
#include <cstdint>

#include "engine/util/doubly_linked_list.h"
#include "engine/field/field_chunk.h"
#include "engine/field/field_item.h"
#include "engine/field/field_zone.h"
#include "engine/util/reader_writer_lock.h"
#include "runtime/memory/allocator.h"
#include "runtime/memory/linear_allocator.h"

namespace zk {

// Makes zones and, through the per-zone factory it creates, their chunks. The game
// derives one for its own zone and chunk types.
class FieldFactory {
 public:
  FieldFactory() = default;
  FieldFactory(const FieldFactory&) = delete;
  FieldFactory& operator=(const FieldFactory&) = delete;
  virtual ~FieldFactory() = default;

  // The chunk factory of one zone, made with qor::memory::New from `allocator`; the zone
  // deletes it last.
  virtual FieldFactory* CreateZoneFactory(qor::memory::AllocatorBase* allocator) = 0;
  virtual void PreparePools(uint32_t kind, uint64_t cell_count, qor::memory::AllocatorBase* allocator) {
    (void)kind, (void)cell_count, (void)allocator;
  }
  virtual void ReleasePools(uint32_t kind, qor::memory::AllocatorBase* allocator) { (void)kind, (void)allocator; }
  virtual FieldChunk* CreateChunk(uint32_t kind, FieldZone* zone, const uint32_t cell[3], const float min[3],
                                  const float max[3], qor::memory::AllocatorBase* allocator) = 0;
  virtual void DestroyChunk(uint32_t kind, FieldChunk* chunk, qor::memory::AllocatorBase* allocator) = 0;
  // A plain zone by default.
  virtual FieldZone* NewZone(Field* field, const FieldZoneDescription& description,
                             qor::memory::AllocatorBase* allocator);
  virtual void DestroyZone(FieldZone* zone, qor::memory::AllocatorBase* allocator);
};

class Field {
 public:
  // flags
  static constexpr uint8_t kFocusChanged = 1;
  static constexpr uint8_t kAllSettled = 2;
  static constexpr uint8_t kAllStepsDone = 4;
  static constexpr uint8_t kFocusSet = 8;
  static constexpr uint8_t kInitialised = 16;
  static constexpr uint8_t kInnerChunksReady = 32;
  static constexpr uint8_t kInnerChunksReadyForItems = 64;

  using Tree = FieldItem::Tree;
  using PickupData = Tree::PickupData;
  using PickupList = Tree::PickupList;
  using Filter = Tree::Filter;

  // Beyond this distance from the focus an item in a level-4 chunk has range level 0.
  static constexpr float kItemRangeRadius = 80.0f;

  Field(FieldFactory* factory, qor::memory::AllocatorBase* allocator);
  Field(const Field&) = delete;
  Field& operator=(const Field&) = delete;
  virtual ~Field();

  // Adds a zone unless one of the id exists. False for an existing id or a description
  // no zone can be built from (id 0, a chunk size or count of 0).
  bool AddZone(const FieldZoneDescription& description);
  bool RemoveZone(uint32_t zone_id);
  // Removes every zone whose id is not listed; true when any was removed.
  bool RetainZones(const uint32_t* zone_ids, uint32_t count);
  bool RemoveAllZones();
  // No lock: the main thread or a lock holder.
  FieldZone* FindZone(uint32_t zone_id);
  // The first zone, not held, whose bounds overlap the box.
  FieldZone* FindZoneAt(const float min[3], const float max[3]);

  void SetFocus(const float position[3]);
  // The per-frame streaming step.
  void Update();

  void LockRead() { lock_.LockRead(); }
  void UnlockRead() { lock_.UnlockRead(); }
  void NotifyChunks(void* argument);
  void NotifyChunksRemoval(void* argument);
  bool IsAnyChunkBusy();
  // Under the field's lock: whether any zone is in the field.
  bool HasZones();

  // Items (list kind 0, the only one).
  void AddItem(uint32_t list_kind, IFieldItem* item, uint32_t zone_id);
  void RemoveItem(uint32_t list_kind, IFieldItem* item);
  // With the read lock held by the caller: appends {tree node, distance} for the items
  // of the level-4 chunk trees that overlap the box, or lie within the sphere.
  void QueryBox(PickupList& list, uint32_t list_kind, const float min[3], const float max[3], const Filter* filter);
  void QuerySphere(PickupList& list, uint32_t list_kind, const float centre[3], float radius, const Filter* filter);

  uint8_t flags() const { return flags_; }
  const float* focus() const { return focus_; }
  uint32_t focus_hash() const { return focus_hash_; }
  const util::DoublyLinkedList& zones() const { return zones_; }
  const util::DoublyLinkedList& pending_items() const { return pending_; }
  const util::DoublyLinkedList& settled_items() const { return settled_; }
  const util::DoublyLinkedList& changed_items() const { return changed_; }
  qor::memory::AllocatorBase* allocator() const { return allocator_; }
  FieldFactory* factory() const { return factory_; }
  ReaderWriterLock& lock() { return lock_; }

 private:
  friend class FieldZone;
  friend class FieldChunk;

  void RemoveZoneLocked(FieldZone* zone);
  // Gives `zone` the field's focus, keeping its own last focus (the field's for a zone
  // that never had one) as the previous one, and makes it re-evaluate.
  void HandFocusTo(FieldZone* zone);
  void PlacePendingItems();
  void AnnounceItems();
  // Queues an item for announcement.
  void MarkChanged(FieldItem* item);
  void MarkInRange(FieldItem* item, int8_t new_level);
  void MarkOutOfRange(FieldItem* item);
  // A zone for an item: by id, or with id 0 by its location when that changed.
  FieldZone* ZoneForItem(FieldItem* item);
  // Scratch for the field's own tree queries, reset after each use.
  qor::memory::LinearAllocator& scratch();
  void ResetScratch();

  FieldFactory* factory_;
  qor::memory::AllocatorBase* allocator_;
  ReaderWriterLock lock_;
  FieldZone* cache_ = nullptr;
  util::DoublyLinkedList zones_;
  util::DoublyLinkedList settled_;
  util::DoublyLinkedList changed_;
  util::DoublyLinkedList pending_;
  uint8_t changed_flag_ = 0;
  float focus_[3] = {0, 0, 0};
  uint32_t focus_hash_;
  uint8_t flags_ = 0;
  qor::memory::LinearAllocator scratch_;
  qor::memory::LinearAllocator::Chunk* scratch_base_ = nullptr;
};

}  // namespace zk
