#include "runtime/memory/region_allocator.h"

#include <atomic>
#include <cassert>

#include "runtime/memory/size_arithmetic.h"

namespace qor::memory {
namespace {

std::atomic<uint32_t> g_allocator_numbers{1};
std::atomic<uint32_t> g_block_serials{1};

uint64_t NormalisedAlignment(uint32_t alignment, uint64_t minimum) {
  uint64_t a = minimum;
  while (a < alignment) a <<= 1;
  return a;
}

// Where a used block keeps its header address and owner, just before its data.
struct BackLink {
  void* header_or_raw;
  AllocatorBase* owner;
};
static_assert(sizeof(BackLink) == 16);

BackLink* BackLinkOf(void* data) { return reinterpret_cast<BackLink*>(static_cast<std::byte*>(data) - 16); }

}  // namespace

Allocator::Allocator() : number_(g_allocator_numbers.fetch_add(1, std::memory_order_relaxed)) {}

Allocator::Allocator(AllocateCallback allocate, FreeCallback free, const char* name) : Allocator() {
  allocate_ = allocate;
  free_ = free;
  name_.Set(name);
}

void Allocator::Initialize(void* region, uint64_t size, const char* name) {
  initialised_ = false;
  region_ = nullptr;
  region_size_ = 0;
  first_ = end_ = nullptr;
  auto start = reinterpret_cast<uintptr_t>(region);
  const uintptr_t aligned = AlignUp(start, kMinAlignment);
  if (region == nullptr || size < aligned - start + 2 * kHeaderBytes + kMinSplitBytes) {
    name_.Set(nullptr);
    return;
  }
  size = (size - (aligned - start)) & ~uint64_t{kMinAlignment - 1};
  region_ = reinterpret_cast<std::byte*>(aligned);
  region_size_ = size;

  first_ = reinterpret_cast<BlockHeader*>(region_);
  end_ = reinterpret_cast<BlockHeader*>(region_ + size - kHeaderBytes);
  auto* block = reinterpret_cast<BlockHeader*>(region_ + kHeaderBytes);
  *first_ = BlockHeader{kTagStart, 0, 0, kHeaderBytes, nullptr, block, {}};
  *block = BlockHeader{kTagFree, 0, 0, size - 2 * kHeaderBytes, first_, end_, {}};
  *end_ = BlockHeader{kTagEnd, 0, 0, kHeaderBytes, block, nullptr, {}};
  initialised_ = true;
  name_.Set(name);
}

bool Allocator::Owns(const void* pointer) const {
  const auto* p = static_cast<const std::byte*>(pointer);
  return initialised_ && p >= region_ && p < region_ + region_size_;
}

void* Allocator::Allocate(uint64_t size, uint32_t alignment) {
  if (size > kMaxRequest) return nullptr;
  if (allocate_ != nullptr) {
    const uint64_t a = NormalisedAlignment(alignment, 16);
    auto* raw = static_cast<std::byte*>(allocate_(size + a, alignment));
    if (raw == nullptr) return nullptr;
    std::byte* data = raw + a;
    *BackLinkOf(data) = BackLink{raw, this};
    return data;
  }
  const uint64_t a = NormalisedAlignment(alignment, kMinAlignment);
  const uint64_t rounded = ((size == 0 ? 1 : size) + a - 1) & ~(a - 1);
  Lock();
  void* data = AllocateInRegion(rounded, a);
  Unlock();
  if (data == nullptr && fallback_ != nullptr) return fallback_->Allocate(rounded, static_cast<uint32_t>(a));
  return data;
}

void* Allocator::AllocateInRegion(uint64_t size, uint64_t a) {
  if (!initialised_) return nullptr;
  BlockHeader* b = first_->next_free;
  uint64_t gap = 0;
  for (; b != end_; b = b->next_free) {
    const uintptr_t data = reinterpret_cast<uintptr_t>(b) + kHeaderBytes;
    gap = AlignUp(data, a) - data;
    // Keep the gap 0 or at least 16 so the back link never overlaps the header.
    if (gap >= 1 && gap <= 15) gap = AlignUp(data + 15, a) - data;
    if (b->size >= size + kHeaderBytes + gap) break;
  }
  if (b == end_) return nullptr;

  BlockHeader* prev = b->prev_free;
  BlockHeader* next = b->next_free;
  auto* base = reinterpret_cast<std::byte*>(b);
  uint64_t remaining = b->size;
  BlockHeader* gap_block = nullptr;
  std::byte* used_start = base;
  if (gap >= kMinSplitBytes) {
    // A large alignment gap stays behind as a free block of its own.
    gap_block = b;
    *gap_block = BlockHeader{kTagFree, 0, 0, gap, nullptr, nullptr, {}};
    used_start = base + gap;
    remaining -= gap;
    gap = 0;
  }
  uint64_t used_size = size + kHeaderBytes + gap;
  remaining -= used_size;
  BlockHeader* rest = nullptr;
  if (remaining < kMinSplitBytes) {
    used_size += remaining;
  } else {
    rest = reinterpret_cast<BlockHeader*>(used_start + used_size);
    *rest = BlockHeader{kTagFree, 0, 0, remaining, nullptr, nullptr, {}};
  }

  // Relink: prev -> [gap block] -> [rest] -> next.
  BlockHeader* tail = prev;
  for (BlockHeader* f : {gap_block, rest}) {
    if (f == nullptr) continue;
    tail->next_free = f;
    f->prev_free = tail;
    tail = f;
  }
  tail->next_free = next;
  next->prev_free = tail;

  auto* used = reinterpret_cast<BlockHeader*>(used_start);
  *used = BlockHeader{kTagUsed, static_cast<uint16_t>(gap),
                      g_block_serials.fetch_add(1, std::memory_order_relaxed), used_size, nullptr, nullptr, {}};
  std::byte* data = used_start + kHeaderBytes + gap;
  *BackLinkOf(data) = BackLink{used, this};
  return data;
}

void* Allocator::Reallocate(void*, uint64_t, uint32_t) { return nullptr; }

void Allocator::Free(void* pointer) {
  if (pointer == nullptr) return;
  if (free_ != nullptr) {
    free_(BackLinkOf(pointer)->header_or_raw);
    return;
  }
  if (!Owns(pointer)) {
    // Blocks that came from the fallback go back to it.
    if (fallback_ != nullptr) {
      fallback_->Free(pointer);
    } else {
      assert(false && "block not owned by this allocator");
    }
    return;
  }
  Lock();
  FreeInRegion(pointer);
  Unlock();
}

void Allocator::FreeInRegion(void* pointer) {
  const BackLink link = *BackLinkOf(pointer);
  auto* h = static_cast<BlockHeader*>(link.header_or_raw);
  if (link.owner != this || !Owns(h) || h->tag != kTagUsed) {
    assert(false && "not a used block of this allocator");
    return;
  }
  h->tag = kTagFree;
  h->gap = 0;
  auto* after = reinterpret_cast<BlockHeader*>(reinterpret_cast<std::byte*>(h) + h->size);
  if (after->tag == kTagFree) {
    // Absorb the free block behind and take its place in the list.
    h->size += after->size;
    h->prev_free = after->prev_free;
    h->next_free = after->next_free;
    h->prev_free->next_free = h;
    h->next_free->prev_free = h;
  } else {
    BlockHeader* b = after;
    while (b->tag != kTagFree && b->tag != kTagEnd) {
      b = reinterpret_cast<BlockHeader*>(reinterpret_cast<std::byte*>(b) + b->size);
    }
    h->next_free = b;
    h->prev_free = b->prev_free;
    b->prev_free->next_free = h;
    b->prev_free = h;
  }
  BlockHeader* before = h->prev_free;
  if (before->tag == kTagFree && reinterpret_cast<std::byte*>(before) + before->size == reinterpret_cast<std::byte*>(h)) {
    before->size += h->size;
    before->next_free = h->next_free;
    h->next_free->prev_free = before;
  }
}

}  // namespace qor::memory
