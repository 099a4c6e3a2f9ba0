#include "graphics_device/context_pool.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "host/os/clock.h"

namespace qor::gfx {
namespace {

uint8_t* AlignUp(uint8_t* p, size_t alignment) {
  auto v = reinterpret_cast<uintptr_t>(p);
  return reinterpret_cast<uint8_t*>((v + alignment - 1) & ~(static_cast<uintptr_t>(alignment) - 1));
}

void* AllocateChunk(size_t bytes) {
  void* p = std::malloc(bytes);
  if (!p) throw std::bad_alloc();
  return p;
}

constexpr size_t kArenaGranularity = 0x10000;
constexpr uint32_t kSmallUploadLimit = 0x10000;

}  // namespace

void* RecordArena::TryAllocate(size_t size, size_t alignment) {
  if (!cursor_) return nullptr;
  uint8_t* p = AlignUp(cursor_, alignment);
  if (p > end_ || static_cast<size_t>(end_ - p) < size) return nullptr;
  cursor_ = p + size;
  return p;
}

void RecordArena::Grow(size_t request) {
  const size_t bytes = std::max(request + 16, kArenaGranularity);
  auto* c = static_cast<Chunk*>(AllocateChunk(sizeof(Chunk) + bytes));
  c->older = newest_;
  c->size = bytes;
  newest_ = c;
  cursor_ = reinterpret_cast<uint8_t*>(c + 1);
  end_ = cursor_ + bytes;
}

void RecordArena::Rewind() {
  while (newest_) {
    Chunk* older = newest_->older;
    std::free(newest_);
    newest_ = older;
  }
  cursor_ = end_ = nullptr;
}

size_t RecordArena::chunk_count() const {
  size_t n = 0;
  for (Chunk* c = newest_; c; c = c->older) ++n;
  return n;
}

bool RecordArena::Owns(const void* p) const {
  auto* b = static_cast<const uint8_t*>(p);
  for (Chunk* c = newest_; c; c = c->older) {
    auto* data = reinterpret_cast<const uint8_t*>(c + 1);
    if (b >= data && b < data + c->size) return true;
  }
  return false;
}

CommandRecord* ContextPool::PoolItem::Append(size_t size) {
  void* p = arena.TryAllocate(size, 8);
  if (!p) {
    arena.Grow(size + 8);
    p = arena.TryAllocate(size, 8);
  }
  auto* r = static_cast<CommandRecord*>(p);
  *fill = r;
  fill = &r->next;
  r->next = nullptr;
  ++record_count;
  return r;
}

void ContextPool::PoolItem::Clear() {
  arena.Rewind();
  head = nullptr;
  fill = &head;
  record_count = 0;
}

ContextPool::UploadRegion::~UploadRegion() {
  while (newest) {
    Chunk* older = newest->older;
    std::free(newest);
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
    std::free(c);
    c = older;
  }
  newest->older = nullptr;
  const uint32_t in_use = used();
  const uint32_t smaller = newest->usable - granule + 16;
  const auto now = static_cast<uint64_t>(host::os::PerfCounter());
  if (in_use < smaller) {
    const uint64_t seconds = (now - time_stamp) / static_cast<uint64_t>(host::os::PerfFrequency());
    if (seconds > shrink_delay && smaller != 0) {
      std::free(newest);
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
    while (PoolItem* item = PopFront(*l)) delete item;
  }
}

void ContextPool::PushBack(List& list, PoolItem* item) {
  item->next = nullptr;
  item->prev = list.tail;
  (list.tail ? list.tail->next : list.head) = item;
  list.tail = item;
}

ContextPool::PoolItem* ContextPool::PopFront(List& list) {
  PoolItem* item = list.head;
  if (!item) return nullptr;
  list.head = item->next;
  (list.head ? list.head->prev : list.tail) = nullptr;
  item->next = item->prev = nullptr;
  return item;
}

void ContextPool::MoveAll(List& from, List& to) {
  while (PoolItem* item = PopFront(from)) PushBack(to, item);
}

size_t ContextPool::Count(const List& list) {
  size_t n = 0;
  for (PoolItem* i = list.head; i; i = i->next) ++n;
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
    item = new PoolItem;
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
    void* p = list->arena.TryAllocate(size, alignment);
    if (!p) {
      list->arena.Grow(static_cast<size_t>(alignment) + size);
      p = list->arena.TryAllocate(size, alignment);
    }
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
