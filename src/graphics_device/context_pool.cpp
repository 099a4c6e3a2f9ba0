#include "graphics_device/context_pool.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "host/os/clock.h"
#include "runtime/memory/allocator.h"
#include "runtime/util/align.h"

namespace qor::gfx {
namespace {

using qor::util::AlignUp;

void* AllocateChunk(size_t bytes) {
  void* p = qor::memory::Allocate(bytes);
  if (!p) throw std::bad_alloc();
  return p;
}

constexpr uint32_t kSmallUploadLimit = 0x10000;
// A list that once needed more keeps at most this much memory between uses.
constexpr uint64_t kKeptListMemory = uint64_t{64} << 20;

}  // namespace

CommandRecord* ContextPool::PoolItem::AppendGrowing(size_t size) {
  // Aligns to 8 and grows by size + 8 when the chunk has no room.
  void* p = allocator.Allocate(size, 8);
  if (!p) throw std::bad_alloc();
  return Link(static_cast<CommandRecord*>(p));
}

bool ContextPool::PoolItem::Owns(const void* p) const {
  auto* b = static_cast<const std::byte*>(p);
  for (auto* c = allocator.current_chunk(); c; c = c->previous) {
    if (b >= c->data() && b < c->data() + c->usable) return true;
  }
  return false;
}

void ContextPool::PoolItem::Clear() {
  // The list's memory stays warm for its next use: one chunk is rewound in place, several
  // are merged into one chunk of their total size, so a steady frame takes no new pages.
  qor::memory::LinearAllocator::Chunk* newest = allocator.current_chunk();
  qor::memory::LinearAllocator::Chunk* oldest = newest;
  uint64_t total = 0;
  for (auto* c = newest; c; c = c->previous) {
    total += c->usable;
    oldest = c;
  }
  if (total > kKeptListMemory) {
    allocator.Rewind(nullptr);
  } else if (oldest == newest) {
    allocator.Rewind(newest);
  } else {
    allocator.Rewind(nullptr);
    // Without memory the list stays empty and its next record grows it as before.
    (void)allocator.Grow(total);
  }
  head = nullptr;
  fill = &head;
  record_count = 0;
}

ContextPool::UploadRegion::~UploadRegion() {
  while (newest) {
    Chunk* older = newest->older;
    qor::memory::Free(newest);
    newest = older;
  }
}

uint32_t ContextPool::UploadRegion::used() const {
  return newest ? static_cast<uint32_t>(cursor - reinterpret_cast<uint8_t*>(newest) - sizeof(Chunk)) : 0;
}

void ContextPool::UploadRegion::Grow(uint32_t request) {
  const uint64_t x = static_cast<uint64_t>(request) + 15 + used();
  const uint64_t bytes = (x + granule) / granule * granule;
  auto* c = static_cast<Chunk*>(AllocateChunk(bytes));
  c->usable = static_cast<uint32_t>(bytes - sizeof(Chunk));
  c->pad = 0;
  c->older = newest;
  newest = c;
  cursor = reinterpret_cast<uint8_t*>(c + 1);
  end = cursor + c->usable;
  time_stamp = static_cast<uint64_t>(host::os::PerfCounter());
}

void ContextPool::UploadRegion::Reset() {
  if (!newest) {
    cursor = end = nullptr;
    return;
  }
  for (Chunk* c = newest->older; c;) {
    Chunk* older = c->older;
    qor::memory::Free(c);
    c = older;
  }
  newest->older = nullptr;
  const uint32_t in_use = used();
  const uint32_t smaller = newest->usable - granule + 16;
  const auto now = static_cast<uint64_t>(host::os::PerfCounter());
  if (in_use < smaller) {
    const uint64_t seconds = (now - time_stamp) / static_cast<uint64_t>(host::os::PerfFrequency());
    if (seconds > shrink_delay && smaller != 0) {
      qor::memory::Free(newest);
      newest = static_cast<Chunk*>(AllocateChunk(smaller));
      newest->usable = smaller - 16;
      newest->pad = 0;
      newest->older = nullptr;
      time_stamp = now;
    }
  } else {
    time_stamp = now;
  }
  cursor = reinterpret_cast<uint8_t*>(newest + 1);
  end = cursor + newest->usable;
}

void* ContextPool::UploadRegion::Allocate(uint32_t size, uint32_t alignment) {
  uint8_t* p = cursor ? AlignUp(cursor, alignment) : nullptr;
  if (!p || p > end || static_cast<size_t>(end - p) < size) {
    Grow(size + alignment);
    p = AlignUp(cursor, alignment);
  }
  cursor = p + size;
  return p;
}

ContextPool::~ContextPool() {
  for (List* l : {&recording_, &submitted_, &free_}) {
    while (PoolItem* item = PopFront(*l)) qor::memory::Delete(qor::memory::GlobalAllocator(), item);
  }
}

void ContextPool::PushBack(List& list, PoolItem* item) {
  item->set_next(nullptr);
  item->set_previous(list.tail);
  if (list.tail) {
    list.tail->set_next(item);
  } else {
    list.head = item;
  }
  list.tail = item;
}

ContextPool::PoolItem* ContextPool::PopFront(List& list) {
  PoolItem* item = list.head;
  if (!item) return nullptr;
  list.head = item->next();
  if (list.head) {
    list.head->set_previous(nullptr);
  } else {
    list.tail = nullptr;
  }
  item->set_next(nullptr);
  item->set_previous(nullptr);
  return item;
}

void ContextPool::MoveAll(List& from, List& to) {
  while (PoolItem* item = PopFront(from)) PushBack(to, item);
}

size_t ContextPool::Count(const List& list) {
  size_t n = 0;
  for (PoolItem* i = list.head; i; i = i->next()) ++n;
  return n;
}

void ContextPool::Lock() {
  if (!lock_.TryEnter()) lock_.Enter();
}

ContextPool::PoolItem* ContextPool::AcquireList() {
  Lock();
  PoolItem* item = PopFront(free_);
  if (item) {
    item->Clear();
  } else {
    item = qor::memory::New<PoolItem>(qor::memory::GlobalAllocator());
    if (item == nullptr) {
      lock_.Leave();
      throw std::bad_alloc();
    }
  }
  PushBack(recording_, item);
  lock_.Leave();
  return item;
}

void ContextPool::Flip() {
  MoveAll(submitted_, free_);
  MoveAll(recording_, submitted_);
  current_region_ ^= 1;
  regions_[current_region_].Reset();
}

void* ContextPool::AllocateUpload(uint32_t size, uint32_t alignment, PoolItem* list) {
  alignment = std::max(alignment, 8u);
  if (size < kSmallUploadLimit) {
    void* p = list->allocator.Allocate(size, alignment);  // grows by size + alignment
    if (!p) throw std::bad_alloc();
    return p;
  }
  Lock();
  void* p = regions_[current_region_].Allocate(size, alignment);
  lock_.Leave();
  return p;
}

ContextPool& GlobalContextPool() {
  static ContextPool pool;
  return pool;
}

void FlipCommandLists() { GlobalContextPool().Flip(); }

void ReplayCommandList(const ContextPool::PoolItem* list) {
  for (CommandRecord* r = list->head; r;) {
    CommandRecord* next = r->next;
    r->execute(r);
    r = next;
  }
}

}  // namespace qor::gfx
