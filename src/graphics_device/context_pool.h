#pragma once
// Command lists, their pool and the frame upload memory.
//
// A command list is a chain of records bump-allocated in the list's linear allocator; replay
// walks the chain and calls each record's execute function. Lists move from recording
// (handed out since the last flip) to submitted (handed out before it) to free at each
// flip, so a list is emptied only two flips after it was handed out, when its batch has
// been performed. Large uploads live in one of two regions that alternate with the flips.
#include <cstddef>
#include <cstdint>

#include "runtime/async/critical_section.h"
#include "runtime/memory/linear_allocator.h"
#include "runtime/util/linked_list_node.h"

namespace qor::gfx {

struct CommandRecord {
  void (*execute)(CommandRecord* self);
  CommandRecord* next;
};

class ContextPool {
 public:
  struct PoolItem : qor::util::TLinkedListNode<PoolItem> {
    CommandRecord* head = nullptr;
    CommandRecord** fill = &head;            // where the next record's address is stored
    qor::memory::LinearAllocator allocator;  // owns the records and the small uploads
    uint32_t record_count = 0;

    ~PoolItem() override { allocator.Rewind(nullptr); }
    // Appends a record of `size` bytes (8-byte aligned) and links it last. Bumps the
    // cursor in place while the current chunk has room; grows through the allocator
    // otherwise.
    CommandRecord* Append(size_t size) {
      const auto cursor = reinterpret_cast<uintptr_t>(allocator.cursor());
      const uintptr_t at = (cursor + 7) & ~uintptr_t{7};
      const auto end = reinterpret_cast<uintptr_t>(allocator.end());
      if (cursor == 0 || at > end || size > end - at) return AppendGrowing(size);
      allocator.set_cursor(reinterpret_cast<std::byte*>(at + size));
      return Link(reinterpret_cast<CommandRecord*>(at));
    }
    void Clear();
    // True when `p` lies in one of the list's chunks.
    bool Owns(const void* p) const;

   private:
    CommandRecord* AppendGrowing(size_t size);
    CommandRecord* Link(CommandRecord* r) {
      *fill = r;
      fill = &r->next;
      r->next = nullptr;
      ++record_count;
      return r;
    }
  };

  struct UploadRegion {
    struct Chunk {
      uint32_t usable;
      uint32_t pad;
      Chunk* older;
    };
    static_assert(sizeof(Chunk) == 16);

    uint32_t granule = 0x400000;
    uint32_t shrink_delay = 30;  // seconds
    Chunk* newest = nullptr;
    uint8_t* cursor = nullptr;
    uint8_t* end = nullptr;
    uint64_t time_stamp = 0;  // performance-counter ticks

    UploadRegion() = default;
    ~UploadRegion();
    UploadRegion(const UploadRegion&) = delete;
    UploadRegion& operator=(const UploadRegion&) = delete;
    void Grow(uint32_t request);
    void Reset();
    void* Allocate(uint32_t size, uint32_t alignment);
    uint32_t used() const;
  };

  ContextPool() = default;
  ~ContextPool();
  ContextPool(const ContextPool&) = delete;
  ContextPool& operator=(const ContextPool&) = delete;

  PoolItem* AcquireList();
  void Flip();
  void* AllocateUpload(uint32_t size, uint32_t alignment, PoolItem* list);

  UploadRegion& current_region() { return regions_[current_region_]; }
  uint32_t current_region_index() const { return current_region_; }
  size_t recording_count() const { return Count(recording_); }
  size_t submitted_count() const { return Count(submitted_); }
  size_t free_count() const { return Count(free_); }

 private:
  struct List {
    PoolItem* head = nullptr;
    PoolItem* tail = nullptr;
  };
  static void PushBack(List& list, PoolItem* item);
  static PoolItem* PopFront(List& list);
  static void MoveAll(List& from, List& to);
  static size_t Count(const List& list);
  void Lock();

  List recording_, submitted_, free_;
  UploadRegion regions_[2];
  uint32_t current_region_ = 0;
  qor::async::CriticalSection lock_{4000};
};

// The pool of the process.
ContextPool& GlobalContextPool();
void FlipCommandLists();
// Performs every record of a list, in order, on the bound immediate context.
void ReplayCommandList(const ContextPool::PoolItem* list);

}  // namespace qor::gfx
