#pragma once
// One placement map per kind of chunk-placed item. Several chunks may list the same
// placement (an item on a chunk border); the map keeps one generator per placement id
// with a reference count, builds the item once on a per-frame budget and takes it out
// of the field and deletes it when the last chunk lets go.
//
// What the map needs of an item kind comes from LocateItemTraits<Item, SpawnData>:
//   static Item* Build(const SpawnData& data);            // null when it cannot be made
//   static zk::IFieldItem* FieldItemOf(Item* item);
//   static void Discard(Item* item);                      // the item's own release
//   static void Merge(SpawnData* stored, const SpawnData& added, Item* spawned);  // a second listing
//
// Every operation takes the map's lock; the loaders and the update run on the
// "StageSystem" thread, the queries may come from any thread.
#include <cstdint>
#include <cstdio>
#include <new>

#include "effects_sound/service/id_name_index.h"
#include "engine/field/field.h"
#include "runtime/async/critical_section.h"
#include "runtime/memory/allocator.h"

namespace app::game {

template <typename Item, typename SpawnData>
struct LocateItemTraits;

template <typename Item, typename SpawnData>
class LocateItemMap {
 public:
  using Traits = LocateItemTraits<Item, SpawnData>;
  static constexpr uint32_t kBuckets = 65536;
  static constexpr uint16_t kCapacity = 50000;
  static constexpr uint32_t kUnlimited = 0xFFFFFFFFu;

  struct Generator {
    Generator* previous = nullptr;
    Generator* next = nullptr;
    SpawnData* data = nullptr;  // owned until spawned (in `storage`)
    Item* item = nullptr;       // once spawned
    uint32_t item_id = 0;
    uint32_t zone_id = 0;
    uint16_t references = 0;
    uint8_t spawned = 0;
    uint8_t spawn_decision = 0;
    alignas(SpawnData) unsigned char storage[sizeof(SpawnData)];
  };
  struct List {
    Generator* head = nullptr;
    Generator* tail = nullptr;
    void Append(Generator* g) {
      g->previous = tail;
      g->next = nullptr;
      if (tail != nullptr) tail->next = g; else head = g;
      tail = g;
    }
    void Unlink(Generator* g) {
      if (g->previous != nullptr) g->previous->next = g->next; else head = g->next;
      if (g->next != nullptr) g->next->previous = g->previous; else tail = g->previous;
      g->previous = g->next = nullptr;
    }
    Generator* PopFront() {
      Generator* g = head;
      if (g != nullptr) Unlink(g);
      return g;
    }
  };

  // `field` receives the built items (null: they are built but placed nowhere).
  LocateItemMap(zk::Field* field, qor::memory::AllocatorBase* allocator, uint16_t capacity = kCapacity)
      : field_(field), allocator_(allocator), index_(kBuckets, capacity, allocator) {}
  // Drains the removals, then deletes what is still registered (a chunk that never let
  // go would otherwise leak its items), taking spawned items out of the field first.
  ~LocateItemMap() {
    DrainRemovals();
    qor::async::ScopedCriticalSection lock(lock_);
    for (uint32_t i = 0; i < index_.capacity(); ++i) {
      const auto& node = index_.node(static_cast<uint16_t>(i));
      if (node.id == 0) continue;
      DeleteGenerator(reinterpret_cast<Generator*>(static_cast<uintptr_t>(node.value)));
    }
  }
  LocateItemMap(const LocateItemMap&) = delete;
  LocateItemMap& operator=(const LocateItemMap&) = delete;

  // A chunk lists the placement. A known id gains a reference (and the new listing's
  // data is merged); a new one gets a generator, queued to spawn when `decision` is 1.
  // False when the index is full: the placement is then not kept and never spawns.
  bool Register(uint32_t zone_id, uint32_t item_id, const SpawnData& data, uint8_t decision) {
    qor::async::ScopedCriticalSection lock(lock_);
    if (item_id == 0) return false;  // a free index entry holds id 0
    if (Generator* g = FindLocked(item_id)) {
      Traits::Merge(g->data, data, g->spawned != 0 ? g->item : nullptr);
      if (g->references < 0xFFFF) ++g->references;
      return true;
    }
    auto* g = qor::memory::New<Generator>(allocator_);
    if (g == nullptr) return false;
    if (!index_.Insert(item_id, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(g)))) {
      qor::memory::Delete(allocator_, g);
      if (!full_reported_) {
        full_reported_ = true;
        std::fprintf(stderr, "LocateItemMap: placement %08x not kept, the index holds %u placements\n",
                     item_id, static_cast<unsigned>(index_.used_count()));
      }
      return false;
    }
    g->data = new (g->storage) SpawnData(data);
    g->item_id = item_id;
    g->zone_id = zone_id;
    g->references = 1;
    g->spawn_decision = decision;
    if (decision == 1) pending_.Append(g);
    return true;
  }

  // A chunk lets go; the last one queues the generator for deletion at the next drain.
  void Unregister(uint32_t item_id) {
    Unregister(item_id, [](SpawnData*, Item*) {});
  }
  // The same, first calling `withdraw(stored data or null, spawned item or null)` under
  // the lock so that the chunk can take back what it merged into the placement.
  template <typename F>
  void Unregister(uint32_t item_id, F withdraw) {
    qor::async::ScopedCriticalSection lock(lock_);
    Generator* g = FindLocked(item_id);
    if (g == nullptr) return;
    withdraw(g->data, g->spawned != 0 ? g->item : nullptr);
    if (g->references > 1) {
      --g->references;
      return;
    }
    g->references = 0;
    if (g->spawned != 0) {
      spawned_.Unlink(g);
    } else if (g->spawn_decision == 1) {
      pending_.Unlink(g);
    }
    removals_.Append(g);
    index_.Remove(item_id);
  }

  uint8_t GetDecision(uint32_t item_id) {
    qor::async::ScopedCriticalSection lock(lock_);
    Generator* g = FindLocked(item_id);
    return g != nullptr ? g->spawn_decision : 0;
  }
  bool Contains(uint32_t item_id) {
    qor::async::ScopedCriticalSection lock(lock_);
    return FindLocked(item_id) != nullptr;
  }
  // Calls `f(Item*)` with the spawned item of a placement under the map's lock; false
  // when absent or not spawned.
  template <typename F>
  bool WithSpawned(uint32_t item_id, F f) {
    qor::async::ScopedCriticalSection lock(lock_);
    Generator* g = FindLocked(item_id);
    if (g == nullptr || g->spawned == 0) return false;
    f(g->item);
    return true;
  }

  // Deletes the generators whose last listing went, spawned items leaving the field.
  void DrainRemovals() {
    qor::async::ScopedCriticalSection lock(lock_);
    while (Generator* g = removals_.PopFront()) DeleteGenerator(g);
  }

  // Builds pending items, at least one and at most `budget` (kUnlimited: all). 1 when it
  // stopped on the budget, else 0.
  uint32_t Generate(uint32_t budget) {
    qor::async::ScopedCriticalSection lock(lock_);
    uint32_t built = 0;
    while (Generator* g = pending_.PopFront()) {
      Item* item = Traits::Build(*g->data);
      DropData(g);
      g->item = item;
      g->spawned = 1;
      if (item != nullptr && field_ != nullptr) field_->AddItem(0, Traits::FieldItemOf(item), g->zone_id);
      spawned_.Append(g);
      ++built;
      if (built >= budget) return pending_.head != nullptr ? 1 : 0;
    }
    return 0;
  }

  uint32_t count() const { return index_.used_count(); }
  bool HasPending() const { return pending_.head != nullptr; }
  bool HasRemovals() const { return removals_.head != nullptr; }
  qor::async::CriticalSection& lock() { return lock_; }

 private:
  Generator* FindLocked(uint32_t item_id) {
    if (item_id == 0 || !index_.Find(item_id)) return nullptr;
    return reinterpret_cast<Generator*>(static_cast<uintptr_t>(index_.cursor_value()));
  }
  void DeleteGenerator(Generator* g) {
    if (g->spawned != 0 && g->item != nullptr) {
      if (field_ != nullptr) field_->RemoveItem(0, Traits::FieldItemOf(g->item));
      Traits::Discard(g->item);
    }
    DropData(g);
    qor::memory::Delete(allocator_, g);
  }
  static void DropData(Generator* g) {
    if (g->data == nullptr) return;
    g->data->~SpawnData();
    g->data = nullptr;
  }

  zk::Field* field_;
  qor::memory::AllocatorBase* allocator_;
  system::IdNameIndex index_;
  List pending_;
  List removals_;
  List spawned_;
  qor::async::CriticalSection lock_{4000};
  bool full_reported_ = false;
};

}  // namespace app::game
