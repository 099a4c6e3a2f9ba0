#include "runtime/memory/binning_allocator.h"

#include "runtime/memory/address_poison.h"

#include <array>
#include <cassert>
#include <cstring>

namespace qor::memory {
namespace {

// Requests above this are refused before any size arithmetic can wrap.
constexpr uint64_t kMaxRequest = uint64_t{1} << 47;

// Index of the smallest bin holding each size from 0 to 32,768.
struct BinTable {
  std::array<uint8_t, BinningAllocatorBase::kLargestBinSize + 1> index{};
  constexpr BinTable() {
    uint32_t bin = 0;
    for (uint32_t size = 0; size <= BinningAllocatorBase::kLargestBinSize; ++size) {
      while (BinningAllocatorBase::kBinSizes[bin] < size) ++bin;
      index[size] = static_cast<uint8_t>(bin);
    }
  }
};
constexpr BinTable kBinTable;

// ceil(2^32 / size): (offset * reciprocal) >> 32 == offset / size exactly for offsets
// and sizes below 2^16, which covers every bin page.
constexpr uint64_t Reciprocal(uint32_t size) { return ((uint64_t{1} << 32) + size - 1) / size; }

struct BinArithmetic {
  std::array<uint64_t, BinningAllocatorBase::kBinCount> reciprocal{};
  std::array<uint32_t, BinningAllocatorBase::kBinCount> slots{};
  constexpr BinArithmetic() {
    for (uint32_t i = 0; i < BinningAllocatorBase::kBinCount; ++i) {
      reciprocal[i] = Reciprocal(BinningAllocatorBase::kBinSizes[i]);
      slots[i] = BinningAllocatorBase::kBinPageSlotBytes / BinningAllocatorBase::kBinSizes[i];
    }
  }
};
constexpr BinArithmetic kBinMath;

// Offset of `offset` within its slot of a bin page.
inline uint64_t OffsetInSlot(uint64_t offset, uint32_t bin_size) {
  const uint32_t bin = kBinTable.index[bin_size];
  const uint64_t slot = (offset * kBinMath.reciprocal[bin]) >> 32;
  return offset - slot * bin_size;
}

constexpr bool IsPowerOfTwo(uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

uint64_t RoundUpPowerOfTwo(uint64_t v) {
  uint64_t p = 1;
  while (p < v) p <<= 1;
  return p;
}

inline uintptr_t AlignUp(uintptr_t value, uint64_t alignment) {
  return (value + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
}

// A = max(alignment, 16), with an alignment that is not a power of two raised to one.
uint64_t BlockAlignment(uint32_t alignment) {
  if (alignment <= BinningAllocatorBase::kDefaultAlignment) return BinningAllocatorBase::kDefaultAlignment;
  return IsPowerOfTwo(alignment) ? alignment : RoundUpPowerOfTwo(alignment);
}

}  // namespace

BinningAllocatorBase::BinningAllocatorBase(uint64_t page_size) {
  // A bin page is one 64 KiB span registered under its first page number, so the map's
  // page must be at least that large.
  if (page_size < kMinPageSize) page_size = kMinPageSize;
  page_size_ = RoundUpPowerOfTwo(page_size);
  page_shift_ = 0;
  while ((uint64_t{1} << page_shift_) < page_size_) ++page_shift_;
  for (uint32_t i = 0; i < kBinCount; ++i) bins_[i] = Bin{kBinSizes[i], nullptr, nullptr};
}

BinningAllocatorBase::~BinningAllocatorBase() = default;

void BinningAllocatorBase::Start() {
  if (buckets_ != nullptr) return;
  uint64_t wanted = (uint64_t{4} << 30) >> page_shift_;
  if (wanted > 65336) wanted = 65336;
  if (wanted == 0) wanted = 1;
  const uint64_t bytes = (wanted * sizeof(PageRecord) + page_size_ - 1) & ~(page_size_ - 1);
  uint64_t count = bytes / sizeof(PageRecord);
  // Buckets are picked by masking the page number.
  while (!IsPowerOfTwo(count)) count &= count - 1;
  auto* memory = static_cast<PageRecord*>(AllocatePages(bytes));
  if (memory == nullptr) return;
  std::memset(memory, 0, bytes);
  buckets_ = memory;
  bucket_bytes_ = bytes;
  bucket_count_ = static_cast<uint32_t>(count);
}

void BinningAllocatorBase::ReleaseAll() {
  lock_.Enter();
  if (buckets_ != nullptr) {
    for (uint32_t b = 0; b < bucket_count_; ++b) {
      for (PageRecord* r = &buckets_[b]; r != nullptr; r = r->next) {
        PageDescriptor* d = r->descriptor;
        if (r->page == 0 || d == nullptr || d->bin_size == 0) continue;
        void* base = d->bin_size == kLargeBlockTag ? static_cast<void*>(d->large_base)
                                                    : reinterpret_cast<void*>(r->page << page_shift_);
        UnpoisonBytes(base, uint64_t{d->pages} << page_shift_);
        FreePages(base, uint64_t{d->pages} << page_shift_);
        d->bin_size = 0;
      }
    }
  }
  while (cell_pages_ != nullptr) {
    void* next = *static_cast<void**>(cell_pages_);
    FreePages(cell_pages_, page_size_);
    cell_pages_ = next;
  }
  records_.free = nullptr;
  descriptors_.free = nullptr;
  if (buckets_ != nullptr) FreePages(buckets_, bucket_bytes_);
  buckets_ = nullptr;
  bucket_count_ = 0;
  for (Bin& bin : bins_) bin.free_pages = bin.full_pages = nullptr;
  lock_.Leave();
}

uint64_t BinningAllocatorBase::EffectiveSize(uint64_t size, uint32_t alignment) {
  if (size > kMaxRequest) return 0;
  const uint64_t a = BlockAlignment(alignment);
  const uint64_t effective = a - (size < 16 ? size : 16) + size;
  return effective < 8 ? 8 : effective;
}

uint32_t BinningAllocatorBase::BinSizeFor(uint64_t effective) {
  if (effective > kLargestBinSize) return 0;
  return BinningAllocatorBase::kBinSizes[kBinTable.index[effective]];
}

void* BinningAllocatorBase::TakeCell(CellPool& pool) {
  if (pool.free == nullptr) {
    auto* page = static_cast<std::byte*>(AllocatePages(page_size_));
    if (page == nullptr) return nullptr;
    // The first cell links the page into the list of cell pages.
    *reinterpret_cast<void**>(page) = cell_pages_;
    cell_pages_ = page;
    const uint64_t cells = page_size_ / pool.cell_bytes;
    for (uint64_t i = cells - 1; i >= 1; --i) {
      void* cell = page + i * pool.cell_bytes;
      *static_cast<void**>(cell) = pool.free;
      pool.free = cell;
    }
  }
  void* cell = pool.free;
  pool.free = *static_cast<void**>(cell);
  std::memset(cell, 0, pool.cell_bytes);
  return cell;
}

BinningAllocatorBase::PageDescriptor* BinningAllocatorBase::Find(uint64_t page) const {
  if (buckets_ == nullptr) return nullptr;
  for (const PageRecord* r = &buckets_[page & (bucket_count_ - 1)]; r != nullptr; r = r->next) {
    if (r->page == page) return r->descriptor;
  }
  return nullptr;
}

BinningAllocatorBase::PageDescriptor* BinningAllocatorBase::Register(uint64_t page) {
  PageRecord* bucket = &buckets_[page & (bucket_count_ - 1)];
  PageRecord* record = nullptr;
  for (PageRecord* r = bucket; r != nullptr; r = r->next) {
    if (r->page == page) {
      record = r;
      break;
    }
  }
  if (record == nullptr) {
    if (bucket->page == 0) {
      record = bucket;
    } else {
      record = static_cast<PageRecord*>(TakeCell(records_));
      if (record == nullptr) return nullptr;
      record->prev = bucket;
      record->next = bucket->next;
      if (bucket->next != nullptr) bucket->next->prev = record;
      bucket->next = record;
    }
    record->page = page;
  }
  // A record keeps its descriptor for good; a page that comes back to this address
  // reuses it.
  if (record->descriptor == nullptr) {
    record->descriptor = static_cast<PageDescriptor*>(TakeCell(descriptors_));
    if (record->descriptor == nullptr) return nullptr;
  }
  PageDescriptor* d = record->descriptor;
  *d = PageDescriptor{};
  return d;
}

void BinningAllocatorBase::Unlink(PageDescriptor*& head, PageDescriptor* d) {
  if (d->prev != nullptr) {
    d->prev->next = d->next;
  } else {
    head = d->next;
  }
  if (d->next != nullptr) d->next->prev = d->prev;
  d->prev = d->next = nullptr;
}

void BinningAllocatorBase::Push(PageDescriptor*& head, PageDescriptor* d) {
  d->prev = nullptr;
  d->next = head;
  if (head != nullptr) head->prev = d;
  head = d;
}

BinningAllocatorBase::Bin& BinningAllocatorBase::BinOf(const PageDescriptor* d) {
  return bins_[kBinTable.index[d->bin_size]];
}

BinningAllocatorBase::PageDescriptor* BinningAllocatorBase::NewBinPage(Bin& bin) {
  const uint32_t slots = kBinPageSlotBytes / bin.size;
  const uint64_t bytes = (uint64_t{slots} * bin.size + page_size_ - 1) & ~(page_size_ - 1);
  auto* page = static_cast<std::byte*>(AllocatePages(bytes));
  if (page == nullptr) return nullptr;
  PageDescriptor* d = Register(reinterpret_cast<uintptr_t>(page) >> page_shift_);
  if (d == nullptr) {
    FreePages(page, bytes);
    return nullptr;
  }
  d->bin_size = static_cast<uint16_t>(bin.size);
  d->in_use = 0;
  d->pages = static_cast<uint32_t>(bytes >> page_shift_);
  auto* run = reinterpret_cast<FreeRun*>(page);
  run->next = nullptr;
  run->count = slots;
  d->first_run = run;
  Push(bin.free_pages, d);
  PoisonBytes(page, bytes);
  return d;
}

void* BinningAllocatorBase::Allocate(uint64_t size, uint32_t alignment) {
  lock_.Enter();
  void* result = AllocateLocked(size, alignment);
  lock_.Leave();
  return result;
}

void* BinningAllocatorBase::AllocateLocked(uint64_t size, uint32_t alignment) {
  if (buckets_ == nullptr) return nullptr;
  const uint64_t effective = EffectiveSize(size, alignment);
  if (effective == 0) return nullptr;
  const uint64_t a = BlockAlignment(alignment);

  if (effective > kLargestBinSize) {
    const uint64_t bytes = (effective + page_size_ - 1) & ~(page_size_ - 1);
    if ((bytes >> page_shift_) > UINT32_MAX) return nullptr;
    auto* base = static_cast<std::byte*>(AllocatePages(bytes));
    if (base == nullptr) return nullptr;
    const uintptr_t user = AlignUp(reinterpret_cast<uintptr_t>(base), a);
    // Registered under the page of the pointer handed out, which for an alignment
    // beyond the page size is not the first page of the block.
    PageDescriptor* d = Register(user >> page_shift_);
    if (d == nullptr) {
      FreePages(base, bytes);
      return nullptr;
    }
    d->bin_size = kLargeBlockTag;
    d->in_use = 1;
    d->pages = static_cast<uint32_t>(bytes >> page_shift_);
    d->large_base = base;
    return reinterpret_cast<void*>(user);
  }

  Bin& bin = bins_[kBinTable.index[effective]];
  PageDescriptor* d = bin.free_pages;
  if (d == nullptr) {
    d = NewBinPage(bin);
    if (d == nullptr) return nullptr;
  }
  FreeRun* run = d->first_run;
  UnpoisonBytes(run, sizeof(FreeRun));
  ++d->in_use;
  --run->count;
  const uintptr_t slot = reinterpret_cast<uintptr_t>(run) + uint64_t{bin.size} * run->count;
  if (run->count == 0) {
    d->first_run = run->next;
    if (d->first_run == nullptr) {
      Unlink(bin.free_pages, d);
      Push(bin.full_pages, d);
    }
  } else {
    PoisonBytes(run, sizeof(FreeRun));
  }
  UnpoisonBytes(reinterpret_cast<void*>(slot), bin.size);
  return reinterpret_cast<void*>(AlignUp(slot, a));
}

BinningAllocatorBase::PageDescriptor* BinningAllocatorBase::Owner(const void* pointer) const {
  const auto p = reinterpret_cast<uintptr_t>(pointer);
  PageDescriptor* d = Find(p >> page_shift_);
  if (d == nullptr || d->bin_size == 0) return nullptr;
  if (d->bin_size == kLargeBlockTag) return d;
  const uintptr_t page_base = (p >> page_shift_) << page_shift_;
  const uint32_t slots = kBinMath.slots[kBinTable.index[d->bin_size]];
  if (p - page_base >= uint64_t{slots} * d->bin_size) return nullptr;
  return d;
}

uint64_t BinningAllocatorBase::UsableSizeLocked(const PageDescriptor* d, const void* pointer) const {
  const auto p = reinterpret_cast<uintptr_t>(pointer);
  if (d->bin_size == kLargeBlockTag) {
    return reinterpret_cast<uintptr_t>(d->large_base) + (uint64_t{d->pages} << page_shift_) - p;
  }
  const uintptr_t page_base = (p >> page_shift_) << page_shift_;
  return d->bin_size - OffsetInSlot(p - page_base, d->bin_size);
}

uint64_t BinningAllocatorBase::UsableSize(const void* pointer) {
  lock_.Enter();
  const PageDescriptor* d = Owner(pointer);
  const uint64_t usable = d == nullptr ? 0 : UsableSizeLocked(d, pointer);
  lock_.Leave();
  return usable;
}

void BinningAllocatorBase::ReportForeign(const void*) const {
  // A block this allocator never gave (or gave back already). Debug builds stop here;
  // release builds leave the memory alone rather than corrupt a page.
  assert(false && "block not owned by this allocator");
}

void BinningAllocatorBase::Free(void* pointer) {
  if (pointer == nullptr) return;
  lock_.Enter();
  FreeLocked(pointer);
  lock_.Leave();
}

void BinningAllocatorBase::FreeLocked(void* pointer) {
  PageDescriptor* d = Owner(pointer);
  if (d == nullptr) {
    ReportForeign(pointer);
    return;
  }
  if (d->bin_size == kLargeBlockTag) {
    void* base = d->large_base;
    const uint64_t bytes = uint64_t{d->pages} << page_shift_;
    *d = PageDescriptor{};
    FreePages(base, bytes);
    return;
  }
  Bin& bin = BinOf(d);
  if (d->first_run == nullptr) {
    Unlink(bin.full_pages, d);
    Push(bin.free_pages, d);
  }
  const auto p = reinterpret_cast<uintptr_t>(pointer);
  const uintptr_t page_base = (p >> page_shift_) << page_shift_;
  auto* run = reinterpret_cast<FreeRun*>(p - OffsetInSlot(p - page_base, bin.size));
  run->next = d->first_run;
  run->count = 1;
  d->first_run = run;
  PoisonBytes(run, bin.size);
  if (--d->in_use == 0) {
    Unlink(bin.free_pages, d);
    const uint64_t bytes = uint64_t{d->pages} << page_shift_;
    *d = PageDescriptor{};
    UnpoisonBytes(reinterpret_cast<void*>(page_base), bytes);
    FreePages(reinterpret_cast<void*>(page_base), bytes);
  }
}

void* BinningAllocatorBase::Reallocate(void* pointer, uint64_t size, uint32_t alignment) {
  if (pointer == nullptr) return Allocate(size, alignment);
  if (size == 0) {
    Free(pointer);
    return nullptr;
  }
  lock_.Enter();
  void* result = nullptr;
  const PageDescriptor* d = Owner(pointer);
  const uint64_t effective = EffectiveSize(size, alignment);
  if (d == nullptr) {
    ReportForeign(pointer);
  } else if (effective != 0) {
    // The old block's room is measured from its own slot, not from the new request.
    const uint64_t usable = UsableSizeLocked(d, pointer);
    const bool aligned = (reinterpret_cast<uintptr_t>(pointer) & (BlockAlignment(alignment) - 1)) == 0;
    bool in_place = false;
    if (aligned && size <= usable) {
      if (d->bin_size == kLargeBlockTag) {
        const uint64_t bytes = uint64_t{d->pages} << page_shift_;
        in_place = effective <= bytes && effective * 3 >= bytes * 2;
      } else {
        in_place = BinSizeFor(effective) == d->bin_size;
      }
    }
    if (in_place) {
      result = pointer;
    } else {
      result = AllocateLocked(size, alignment);
      if (result != nullptr) {
        std::memcpy(result, pointer, size < usable ? size : usable);
        FreeLocked(pointer);
      }
    }
  }
  lock_.Leave();
  return result;
}

}  // namespace qor::memory
