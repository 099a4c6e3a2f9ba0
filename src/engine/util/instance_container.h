#pragma once
// A fixed-capacity table of records addressed by (serial, index) handles. Each live record
// sits in a slot and on the live list; retiring it moves its node to the dead list and frees
// the slot at once, so its handle goes stale, while the record's memory is freed later by
// FreeDead. Serials count up from 1 and wrap from 0xFFFFFFFF to 1, so a live serial is
// never 0 and a reused slot never answers to an old handle.
//
// The container may have a lock of its own, entered around its slot work; callers that
// serialise everything under a lock of their own leave it null.
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "engine/util/doubly_linked_list.h"
#include "engine/objects/engine_class.h"
#include "runtime/memory/allocator.h"

namespace zk {

template <typename Container>
struct InstanceContainerTestAccess;

struct InstanceHandle {
  uint32_t serial = 0;
  uint32_t index = 0xFFFFFFFFu;

  bool null() const { return index == 0xFFFFFFFFu; }
  // As one word the serial is the low half.
  uint64_t word() const { return uint64_t{serial} | (uint64_t{index} << 32); }
  friend bool operator==(const InstanceHandle&, const InstanceHandle&) = default;
};

template <typename Record, typename Lock>
class InstanceContainer : public EngineClass {
 public:
  // Frees one record; null frees records through the container's allocator after
  // running their destructor.
  using Deleter = void (*)(void* context, Record* record);

  // A list node naming its record.
  class WorkNode : public util::DoublyLinkedList::Node {
   public:
    explicit WorkNode(Record* r) : record(r) {}
    Record* record;
  };

  // A record held through GetInstance: the lock given there stays entered until the
  // reference is released or destroyed. Empty when the handle was stale.
  class Reference {
   public:
    Reference() = default;
    Reference(Reference&& other) noexcept
        : record_(std::exchange(other.record_, nullptr)), lock_(std::exchange(other.lock_, nullptr)) {}
    Reference& operator=(Reference&& other) noexcept {
      if (this != &other) {
        Release();
        record_ = std::exchange(other.record_, nullptr);
        lock_ = std::exchange(other.lock_, nullptr);
      }
      return *this;
    }
    ~Reference() { Release(); }

    Record* get() const { return record_; }
    Record* operator->() const { return record_; }
    explicit operator bool() const { return record_ != nullptr; }
    void Release() {
      if (lock_ != nullptr) lock_->Leave();
      record_ = nullptr;
      lock_ = nullptr;
    }

   private:
    friend class InstanceContainer;
    Reference(Record* record, Lock* lock) : record_(record), lock_(lock) {}
    Record* record_ = nullptr;
    Lock* lock_ = nullptr;
  };

  static const TypeTag kTypeTag;

  // A capacity of 0 is taken as 1. Slots come zero-filled from the allocator; without
  // them (out of memory) the container has no slot and refuses every record.
  InstanceContainer(uint32_t capacity, qor::memory::AllocatorBase* allocator, Lock* own_lock = nullptr,
                    Deleter deleter = nullptr, void* deleter_context = nullptr)
      : allocator_(allocator),
        own_lock_(own_lock),
        deleter_(deleter),
        deleter_context_(deleter_context),
        capacity_(capacity == 0 ? 1 : capacity) {
    slots_ = static_cast<Slot*>(allocator_->Allocate(uint64_t{capacity_} * sizeof(Slot), alignof(Slot)));
    if (slots_ == nullptr) {
      capacity_ = 0;
      return;
    }
    std::memset(static_cast<void*>(slots_), 0, uint64_t{capacity_} * sizeof(Slot));
  }

  // Frees the retired records and the nodes and records still live.
  ~InstanceContainer() override {
    FreeDead();
    while (!live_.empty()) {
      auto* node = static_cast<WorkNode*>(live_.front());
      Record* record = node->record;
      DeleteNode(node);
      DeleteRecord(record);
    }
    if (slots_ != nullptr) allocator_->Free(slots_);
  }
  InstanceContainer(const InstanceContainer&) = delete;
  InstanceContainer& operator=(const InstanceContainer&) = delete;

  bool IsA(const TypeTag* tag) const override { return tag == &kTypeTag; }

  uint32_t capacity() const { return capacity_; }
  uint32_t live_count() const { return live_.count(); }
  uint32_t dead_count() const { return dead_.count(); }

  // Places the record in the lowest free slot; the null handle, with nothing placed, when
  // every slot is in use or no node could be had.
  InstanceHandle Add(Record* record) {
    Guard guard(own_lock_);
    // Every slot below the hint is in use, so the search starts there.
    for (uint32_t index = free_hint_; index < capacity_; ++index) {
      Slot& slot = slots_[index];
      if (slot.used != 0) continue;
      void* memory = allocator_->Allocate(sizeof(WorkNode), alignof(WorkNode));
      if (memory == nullptr) return {};
      serial_ = serial_ == 0xFFFFFFFFu ? 1 : serial_ + 1;
      slot.node = new (memory) WorkNode(record);
      live_.PushBack(slot.node);
      slot.record = record;
      slot.serial = serial_;
      slot.used = 1;
      free_hint_ = index + 1;
      return {serial_, index};
    }
    free_hint_ = capacity_;
    return {};
  }

  // The live record of the handle, null when it is stale.
  Record* Find(InstanceHandle handle) const {
    Guard guard(own_lock_);
    const Slot* slot = LiveSlot(handle);
    return slot != nullptr ? slot->record : nullptr;
  }

  // Moves the handle's node to the dead list and frees its slot; false when stale.
  bool Retire(InstanceHandle handle) {
    Guard guard(own_lock_);
    Slot* slot = LiveSlot(handle);
    if (slot == nullptr) return false;
    dead_.PushBack(slot->node);  // takes it off the live list
    slot->node = nullptr;
    slot->record = nullptr;
    slot->used = 0;
    if (handle.index < free_hint_) free_hint_ = handle.index;
    return true;
  }

  // Frees every retired record and its node.
  void FreeDead() {
    Guard guard(own_lock_);
    while (!dead_.empty()) {
      auto* node = static_cast<WorkNode*>(dead_.front());
      Record* record = node->record;
      DeleteNode(node);
      DeleteRecord(record);
    }
  }

  // Enters `outer` (when given) and the own lock for the look-up; on success `outer` is
  // entered once more for the reference's lifetime. Both look-up entries are left before
  // returning.
  Reference GetInstance(Lock* outer, InstanceHandle handle) {
    if (outer != nullptr) outer->Enter();
    Reference reference;
    {
      Guard guard(own_lock_);
      if (const Slot* slot = LiveSlot(handle)) {
        if (outer != nullptr) outer->Enter();
        reference = Reference(slot->record, outer);
      }
    }
    if (outer != nullptr) outer->Leave();
    return reference;
  }

  // Visits the live records in list order; `visit` must not add or retire.
  template <typename Visit>
  void ForEachLive(Visit visit) const {
    Guard guard(own_lock_);
    for (auto* node = live_.front(); node != nullptr; node = node->next()) visit(static_cast<WorkNode*>(node)->record);
  }

 private:
  template <typename>
  friend struct InstanceContainerTestAccess;  // tests set the serial counter

  struct Slot {
    WorkNode* node;
    Record* record;
    uint32_t serial;
    uint8_t used;
  };

  class Guard {
   public:
    explicit Guard(Lock* lock) : lock_(lock) {
      if (lock_ != nullptr) lock_->Enter();
    }
    ~Guard() {
      if (lock_ != nullptr) lock_->Leave();
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    Lock* lock_;
  };

  Slot* LiveSlot(InstanceHandle handle) const {
    if (handle.index >= capacity_) return nullptr;
    Slot& slot = slots_[handle.index];
    return slot.used != 0 && slot.serial == handle.serial ? &slot : nullptr;
  }

  void DeleteNode(WorkNode* node) {
    node->~WorkNode();  // unlinks it
    allocator_->Free(node);
  }

  void DeleteRecord(Record* record) {
    if (record == nullptr) return;
    if (deleter_ != nullptr) {
      deleter_(deleter_context_, record);
      return;
    }
    record->~Record();
    allocator_->Free(record);
  }

  qor::memory::AllocatorBase* allocator_;
  Lock* own_lock_;
  Deleter deleter_;
  void* deleter_context_;
  util::DoublyLinkedList live_;
  util::DoublyLinkedList dead_;
  uint32_t capacity_;
  uint32_t free_hint_ = 0;  // no free slot below it
  Slot* slots_ = nullptr;
  uint32_t serial_ = 0;
};

template <typename Record, typename Lock>
const TypeTag InstanceContainer<Record, Lock>::kTypeTag = {"InstanceContainer"};

}  // namespace zk
