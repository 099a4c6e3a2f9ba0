#include "runtime/memory/binning_allocator.h"

#include <array>
#include <cassert>
#include <cstring>
#include <new>

#include "runtime/memory/address_poison.h"
#include "runtime/memory/size_arithmetic.h"

namespace qor::memory {
namespace {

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
  std::array<uint32_t, BinningAllocatorBase::kBinCount> cache_limit{};
  constexpr BinArithmetic() {
    using B = BinningAllocatorBase;
    for (uint32_t i = 0; i < B::kBinCount; ++i) {
      reciprocal[i] = Reciprocal(B::kBinSizes[i]);
      slots[i] = B::kBinPageSlotBytes / B::kBinSizes[i];
      const uint32_t limit = B::kThreadCacheBytesPerClass / B::kBinSizes[i];
      cache_limit[i] = limit < B::kMinCachedSlots ? B::kMinCachedSlots
                       : limit > B::kMaxCachedSlots ? B::kMaxCachedSlots
                                                    : limit;
    }
  }
};
constexpr BinArithmetic kBinMath;

// Offset of `offset` within its slot of a bin page, with the class's reciprocal.
inline uint64_t OffsetInSlot(uint64_t offset, uint32_t bin_size, uint64_t reciprocal) {
  // Half the classes are powers of two: a mask, off the multiply chain of the free path.
  if ((bin_size & (bin_size - 1)) == 0) return offset & (bin_size - 1);
  const uint64_t slot = (offset * reciprocal) >> 32;
  return offset - slot * bin_size;
}

constexpr bool IsPowerOfTwo(uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

uint64_t RoundUpPowerOfTwo(uint64_t v) {
  uint64_t p = 1;
  while (p < v) p <<= 1;
  return p;
}

// A = max(alignment, 16), with an alignment that is not a power of two raised to one.
uint64_t BlockAlignment(uint32_t alignment) {
  if (alignment <= BinningAllocatorBase::kDefaultAlignment) return BinningAllocatorBase::kDefaultAlignment;
  return IsPowerOfTwo(alignment) ? alignment : RoundUpPowerOfTwo(alignment);
}

// Free slots a thread keeps for one class, linked through each slot's first word.
struct CachedSlots {
  void* head;
  uint32_t count;
};

// Reads and writes the link word of a cached slot, whose bytes stay poisoned.
inline void* NextCached(void* slot) {
  UnpoisonBytes(slot, sizeof(void*));
  void* next = *static_cast<void**>(slot);
  return next;
}

inline void LinkCached(void* slot, void* next, uint32_t bin_size) {
  UnpoisonBytes(slot, sizeof(void*));
  *static_cast<void**>(slot) = next;
  PoisonBytes(slot, bin_size);
}

// Every class a request can reach (all but the 8-byte one) is a multiple of 16.
constexpr bool ClassesKeepDefaultAlignment() {
  for (uint32_t i = 1; i < BinningAllocatorBase::kBinCount; ++i) {
    if (BinningAllocatorBase::kBinSizes[i] % BinningAllocatorBase::kDefaultAlignment != 0) return false;
  }
  return true;
}
static_assert(ClassesKeepDefaultAlignment());

// Slots start at multiples of their class size, all multiples of 16 from a page base,
// so only a larger alignment moves the block up inside its slot.
[[gnu::always_inline]] inline void* PopCached(CachedSlots& list, uint32_t bin_index, uint32_t alignment) {
  void* slot = list.head;
  list.head = NextCached(slot);
  --list.count;
  UnpoisonBytes(slot, BinningAllocatorBase::kBinSizes[bin_index]);
  if (alignment <= BinningAllocatorBase::kDefaultAlignment) return slot;
  return reinterpret_cast<void*>(AlignUp(reinterpret_cast<uintptr_t>(slot), BlockAlignment(alignment)));
}

[[gnu::always_inline]] inline void PushCached(CachedSlots& list, uintptr_t slot, uint32_t bin_size) {
  LinkCached(reinterpret_cast<void*>(slot), list.head, bin_size);
  list.head = reinterpret_cast<void*>(slot);
  ++list.count;
}

// Doubly linked lists of page descriptors and of bound thread caches.
template <typename Node>
void Unlink(Node*& head, Node* n) {
  if (n->prev != nullptr) {
    n->prev->next = n->next;
  } else {
    head = n->next;
  }
  if (n->next != nullptr) n->next->prev = n->prev;
  n->prev = n->next = nullptr;
}

template <typename Node>
void Push(Node*& head, Node* n) {
  n->prev = nullptr;
  n->next = head;
  if (head != nullptr) head->prev = n;
  head = n;
}

enum ThreadState : uint8_t { kNoCache, kReleaseArmed, kThreadEnded };

}  // namespace

// One thread's cache for one allocator. `owner` is written by the owning thread when
// it binds or releases the cache, and cleared by the allocator when it is destroyed
// first; the lists belong to the owning thread alone.
struct BinningAllocatorBase::ThreadCache {
  // The class of a recently freed-into page, so that the next free into it skips the
  // page map. Valid while the allocator's page epoch is unchanged: a page keeps its
  // class until it is given back.
  struct PageHint {
    uint64_t page;
    uint64_t epoch;
    uint32_t bin_size;
    uint32_t reciprocal;
    uint32_t slot_bytes;  // the page's slots end here
    uint32_t bin_index;
  };
  static constexpr uint32_t kHints = 8;

  std::atomic<BinningAllocatorBase*> owner;
  ThreadCache* prev;  // in the owner's list of bound caches, under the owner's lock
  ThreadCache* next;
  CachedSlots lists[kBinCount];
  PageHint hints[kHints];
};

struct ThreadCacheAccess {
  // A thread can keep caches for this many allocators at once; further allocators
  // are served under their lock.
  static constexpr int kPlaces = 2;
  struct Places {
    BinningAllocatorBase::ThreadCache place[kPlaces];
    ThreadState state;
  };
  // Plain storage without a destructor, so it stays usable while later thread-exit
  // code still frees memory; the release at exit is a separate object.
  static thread_local Places places;

  static void ReleaseCurrentThread() {
    for (BinningAllocatorBase::ThreadCache& cache : places.place) {
      BinningAllocatorBase* owner = cache.owner.load(std::memory_order_acquire);
      if (owner != nullptr) owner->ReleaseCache(&cache);
    }
    places.state = kThreadEnded;
  }
};

constinit thread_local ThreadCacheAccess::Places ThreadCacheAccess::places{};

namespace {

struct ThreadCacheRelease {
  bool armed = false;
  ~ThreadCacheRelease() {
    if (armed) ThreadCacheAccess::ReleaseCurrentThread();
  }
};
thread_local ThreadCacheRelease t_cache_release;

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
  void* memory = AllocatePages(bytes);
  if (memory == nullptr) return;
  buckets_ = static_cast<PageRecord*>(memory);
  for (uint64_t i = 0; i < bytes / sizeof(PageRecord); ++i) ::new (&buckets_[i]) PageRecord{};
  bucket_bytes_ = bytes;
  bucket_count_ = static_cast<uint32_t>(count);
}

void BinningAllocatorBase::ReleaseAll() {
  lock_.Enter();
  // Caches of threads still running hold slots of pages released below: unbind them,
  // so that those threads drop them instead of flushing into a dead allocator.
  for (ThreadCache* c = caches_; c != nullptr; c = c->next) c->owner.store(nullptr, std::memory_order_release);
  caches_ = nullptr;
  cache_count_ = 0;
  if (buckets_ != nullptr) {
    for (uint32_t b = 0; b < bucket_count_; ++b) {
      for (PageRecord* r = &buckets_[b]; r != nullptr; r = r->next.load(std::memory_order_relaxed)) {
        PageDescriptor* d = r->descriptor.load(std::memory_order_relaxed);
        const uint64_t page = r->page.load(std::memory_order_relaxed);
        if (page == 0 || d == nullptr || d->bin_size == 0) continue;
        void* base = d->bin_size == kLargeBlockTag ? static_cast<void*>(d->large_base)
                                                    : reinterpret_cast<void*>(page << page_shift_);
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
  bin_pages_ = large_blocks_ = large_pages_ = slots_in_use_ = 0;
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

// Find, Owner and the cache look-up sit on the fast paths of Allocate and Free.
[[gnu::always_inline]] inline BinningAllocatorBase::PageDescriptor* BinningAllocatorBase::Find(uint64_t page) const {
  if (buckets_ == nullptr) return nullptr;
  const PageRecord* r = &buckets_[page & (bucket_count_ - 1)];
  for (; r != nullptr; r = r->next.load(std::memory_order_acquire)) {
    if (r->page.load(std::memory_order_acquire) == page) return r->descriptor.load(std::memory_order_acquire);
  }
  return nullptr;
}

BinningAllocatorBase::PageDescriptor* BinningAllocatorBase::Register(uint64_t page) {
  PageRecord* bucket = &buckets_[page & (bucket_count_ - 1)];
  PageRecord* record = nullptr;
  for (PageRecord* r = bucket; r != nullptr; r = r->next.load(std::memory_order_relaxed)) {
    if (r->page.load(std::memory_order_relaxed) == page) {
      record = r;
      break;
    }
  }
  if (record == nullptr) {
    if (bucket->page.load(std::memory_order_relaxed) == 0) {
      record = bucket;
      record->page.store(page, std::memory_order_release);
    } else {
      void* cell = TakeCell(records_);
      if (cell == nullptr) return nullptr;
      record = ::new (cell) PageRecord{};
      // Filled in before it is linked: readers without the lock see it whole.
      PageRecord* after = bucket->next.load(std::memory_order_relaxed);
      record->page.store(page, std::memory_order_relaxed);
      record->prev = bucket;
      record->next.store(after, std::memory_order_relaxed);
      if (after != nullptr) after->prev = record;
      bucket->next.store(record, std::memory_order_release);
    }
  }
  // A record keeps its descriptor for good; a page that comes back to this address
  // reuses it.
  PageDescriptor* d = record->descriptor.load(std::memory_order_relaxed);
  if (d == nullptr) {
    d = static_cast<PageDescriptor*>(TakeCell(descriptors_));
    if (d == nullptr) return nullptr;
    record->descriptor.store(d, std::memory_order_release);
  }
  *d = PageDescriptor{};
  return d;
}

BinningAllocatorBase::Bin& BinningAllocatorBase::BinOf(const PageDescriptor* d) {
  return bins_[d->bin_index];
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
  d->bin_index = kBinTable.index[bin.size];
  d->reciprocal = static_cast<uint32_t>(kBinMath.reciprocal[d->bin_index]);
  d->in_use = 0;
  d->pages = static_cast<uint32_t>(bytes >> page_shift_);
  auto* run = reinterpret_cast<FreeRun*>(page);
  run->next = nullptr;
  run->count = slots;
  d->first_run = run;
  Push(bin.free_pages, d);
  PoisonBytes(page, bytes);
  ++bin_pages_;
  return d;
}

// The fast paths of Allocate and Free only touch the calling thread's cache; all else,
// with the lock, lives in AllocateSlow and FreeSlow.
void* BinningAllocatorBase::Allocate(uint64_t size, uint32_t alignment) {
  if (ThreadCache* cache = CurrentCache()) {
    const uint64_t effective = EffectiveSize(size, alignment);
    if (effective != 0 && effective <= kLargestBinSize) {
      const uint32_t i = kBinTable.index[effective];
      if (cache->lists[i].head != nullptr) return PopCached(cache->lists[i], i, alignment);
    }
  }
  return AllocateSlow(size, alignment);
}

void* BinningAllocatorBase::AllocateSlow(uint64_t size, uint32_t alignment) {
  if (ThreadCache* cache = CurrentCache()) {
    const uint64_t effective = EffectiveSize(size, alignment);
    if (effective != 0 && effective <= kLargestBinSize) return AllocateCached(cache, effective, alignment);
  }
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
    ++large_blocks_;
    large_pages_ += d->pages;
    return reinterpret_cast<void*>(user);
  }

  void* slot = TakeSlotLocked(bins_[kBinTable.index[effective]]);
  if (slot == nullptr) return nullptr;
  return reinterpret_cast<void*>(AlignUp(reinterpret_cast<uintptr_t>(slot), a));
}

void* BinningAllocatorBase::TakeSlotLocked(Bin& bin) {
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
  ++slots_in_use_;
  return reinterpret_cast<void*>(slot);
}

[[gnu::always_inline]] inline BinningAllocatorBase::PageDescriptor* BinningAllocatorBase::Owner(const void* pointer) const {
  const auto p = reinterpret_cast<uintptr_t>(pointer);
  PageDescriptor* d = Find(p >> page_shift_);
  if (d == nullptr || d->bin_size == 0) return nullptr;
  if (d->bin_size == kLargeBlockTag) return d;
  const uintptr_t page_base = (p >> page_shift_) << page_shift_;
  const uint32_t slots = kBinMath.slots[d->bin_index];
  if (p - page_base >= uint64_t{slots} * d->bin_size) return nullptr;
  return d;
}

uint64_t BinningAllocatorBase::UsableSizeOf(const PageDescriptor* d, const void* pointer) const {
  const auto p = reinterpret_cast<uintptr_t>(pointer);
  if (d->bin_size == kLargeBlockTag) {
    return reinterpret_cast<uintptr_t>(d->large_base) + (uint64_t{d->pages} << page_shift_) - p;
  }
  const uintptr_t page_base = (p >> page_shift_) << page_shift_;
  return d->bin_size - OffsetInSlot(p - page_base, d->bin_size, d->reciprocal);
}

uint64_t BinningAllocatorBase::UsableSize(const void* pointer) {
  lock_.Enter();
  const PageDescriptor* d = Owner(pointer);
  const uint64_t usable = d == nullptr ? 0 : UsableSizeOf(d, pointer);
  lock_.Leave();
  return usable;
}

uint64_t BinningAllocatorBase::LiveBlockSize(const void* pointer) const {
  const PageDescriptor* d = Owner(pointer);
  return d == nullptr ? 0 : UsableSizeOf(d, pointer);
}

BinningAllocatorBase::Statistics BinningAllocatorBase::GetStatistics() {
  lock_.Enter();
  const Statistics s{bin_pages_, large_blocks_, slots_in_use_, cache_count_, large_pages_};
  lock_.Leave();
  return s;
}

void BinningAllocatorBase::ReportForeign(const void*) const {
  // A block this allocator never gave (or gave back already). Debug builds stop here;
  // release builds leave the memory alone rather than corrupt a page.
  assert(false && "block not owned by this allocator");
}

void BinningAllocatorBase::Free(void* pointer) {
  if (ThreadCache* cache = CurrentCache(); cache != nullptr && pointer != nullptr) {
    const auto p = reinterpret_cast<uintptr_t>(pointer);
    const uint64_t page = p >> page_shift_;
    const ThreadCache::PageHint& hint = cache->hints[page & (ThreadCache::kHints - 1)];
    if (hint.page == page && hint.epoch == page_epoch_.load(std::memory_order_relaxed)) {
      const uint64_t offset = p - (page << page_shift_);
      CachedSlots& list = cache->lists[hint.bin_index];
      if (offset < hint.slot_bytes && list.count < kBinMath.cache_limit[hint.bin_index]) {
        PushCached(list, p - OffsetInSlot(offset, hint.bin_size, hint.reciprocal), hint.bin_size);
        return;
      }
    }
  }
  FreeSlow(pointer);
}

void BinningAllocatorBase::FreeSlow(void* pointer) {
  if (pointer == nullptr) return;
  if (ThreadCache* cache = CurrentCache(); cache != nullptr && FreeCached(cache, pointer)) return;
  lock_.Enter();
  FreeLocked(pointer);
  lock_.Leave();
}

[[gnu::always_inline]] inline bool BinningAllocatorBase::FreeCached(ThreadCache* cache, void* pointer) {
  const auto p = reinterpret_cast<uintptr_t>(pointer);
  const uint64_t page = p >> page_shift_;
  const uint64_t epoch = page_epoch_.load(std::memory_order_relaxed);
  ThreadCache::PageHint& hint = cache->hints[page & (ThreadCache::kHints - 1)];
  if (hint.page != page || hint.epoch != epoch) {
    // The block is live, so its page and descriptor stay as they are while we read
    // them; no page given back since `epoch` was read can change this page's class.
    const PageDescriptor* d = Owner(pointer);
    if (d == nullptr || d->bin_size == kLargeBlockTag) return false;
    hint = {page, epoch, d->bin_size, d->reciprocal, kBinMath.slots[d->bin_index] * d->bin_size, d->bin_index};
  }
  const uint64_t offset = p - (page << page_shift_);
  if (offset >= hint.slot_bytes) return false;  // past the page's slots: not a block
  const uint32_t i = hint.bin_index;
  CachedSlots& list = cache->lists[i];
  if (list.count >= kBinMath.cache_limit[i]) {
    lock_.Enter();
    FlushLocked(cache, i, kBinMath.cache_limit[i] / 2);
    lock_.Leave();
  }
  PushCached(list, p - OffsetInSlot(offset, hint.bin_size, hint.reciprocal), hint.bin_size);
  return true;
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
    large_pages_ -= d->pages;
    *d = PageDescriptor{};
    --large_blocks_;
    FreePages(base, bytes);
    return;
  }
  const auto p = reinterpret_cast<uintptr_t>(pointer);
  const uintptr_t page_base = (p >> page_shift_) << page_shift_;
  ReturnSlotLocked(d, p - OffsetInSlot(p - page_base, d->bin_size, d->reciprocal));
}

void BinningAllocatorBase::ReturnSlotLocked(PageDescriptor* d, uintptr_t slot) {
  Bin& bin = BinOf(d);
  if (d->first_run == nullptr) {
    Unlink(bin.full_pages, d);
    Push(bin.free_pages, d);
  }
  auto* run = reinterpret_cast<FreeRun*>(slot);
  UnpoisonBytes(run, sizeof(FreeRun));
  run->next = d->first_run;
  run->count = 1;
  d->first_run = run;
  PoisonBytes(run, bin.size);
  --slots_in_use_;
  if (--d->in_use == 0) {
    Unlink(bin.free_pages, d);
    const uint64_t bytes = uint64_t{d->pages} << page_shift_;
    const uintptr_t page_base = (slot >> page_shift_) << page_shift_;
    *d = PageDescriptor{};
    --bin_pages_;
    page_epoch_.fetch_add(1, std::memory_order_release);
    UnpoisonBytes(reinterpret_cast<void*>(page_base), bytes);
    FreePages(reinterpret_cast<void*>(page_base), bytes);
  }
}

bool BinningAllocatorBase::StaysInPlace(const PageDescriptor* d, const void* pointer, uint64_t size,
                                        uint32_t alignment) const {
  const uint64_t effective = EffectiveSize(size, alignment);
  // The old block's room is measured from its own slot, not from the new request.
  const bool aligned = (reinterpret_cast<uintptr_t>(pointer) & (BlockAlignment(alignment) - 1)) == 0;
  if (!aligned || size > UsableSizeOf(d, pointer)) return false;
  if (d->bin_size == kLargeBlockTag) {
    const uint64_t bytes = uint64_t{d->pages} << page_shift_;
    return effective <= bytes && effective * 3 >= bytes * 2;
  }
  return BinSizeFor(effective) == d->bin_size;
}

// A moved block keeps min(new size, old usable size) bytes, the old usable size being
// what lies from the pointer to the end of its slot or large block. Measuring it with the
// new request's alignment (bin size - a + min(size, 16)) would cut the copy short when
// the alignment grows, losing the block's tail.
void* BinningAllocatorBase::Reallocate(void* pointer, uint64_t size, uint32_t alignment) {
  if (pointer == nullptr) return Allocate(size, alignment);
  if (size == 0) {
    Free(pointer);
    return nullptr;
  }
  const uint64_t effective = EffectiveSize(size, alignment);
  if (CurrentCache() != nullptr) {
    // A live bin block is judged without the lock; the move goes through the cache.
    const PageDescriptor* d = Owner(pointer);
    if (d != nullptr && d->bin_size != kLargeBlockTag) {
      if (effective == 0) return nullptr;
      if (StaysInPlace(d, pointer, size, alignment)) return pointer;
      const uint64_t usable = UsableSizeOf(d, pointer);
      void* result = Allocate(size, alignment);
      if (result != nullptr) {
        std::memcpy(result, pointer, size < usable ? size : usable);
        Free(pointer);
      }
      return result;
    }
  }
  lock_.Enter();
  void* result = nullptr;
  const PageDescriptor* d = Owner(pointer);
  if (d == nullptr) {
    ReportForeign(pointer);
  } else if (effective != 0) {
    if (StaysInPlace(d, pointer, size, alignment)) {
      result = pointer;
    } else {
      const uint64_t usable = UsableSizeOf(d, pointer);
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

[[gnu::always_inline]] inline BinningAllocatorBase::ThreadCache* BinningAllocatorBase::CurrentCache() {
  if (!thread_cache_) return nullptr;
  ThreadCache& first = ThreadCacheAccess::places.place[0];
  if (first.owner.load(std::memory_order_relaxed) == this) return &first;
  return CurrentCacheSlow();
}

BinningAllocatorBase::ThreadCache* BinningAllocatorBase::CurrentCacheSlow() {
  ThreadCacheAccess::Places& places = ThreadCacheAccess::places;
  for (ThreadCache& cache : places.place) {
    if (cache.owner.load(std::memory_order_relaxed) == this) return &cache;
  }
  if (places.state == kThreadEnded) return nullptr;
  for (ThreadCache& cache : places.place) {
    if (cache.owner.load(std::memory_order_relaxed) == nullptr) return BindCache(&cache);
  }
  return nullptr;
}

BinningAllocatorBase::ThreadCache* BinningAllocatorBase::BindCache(ThreadCache* cache) {
  ThreadCacheAccess::Places& places = ThreadCacheAccess::places;
  if (places.state == kNoCache) {
    t_cache_release.armed = true;  // registers the release at thread exit
    places.state = kReleaseArmed;
  }
  // Lists left by an allocator destroyed while bound point into released pages.
  for (CachedSlots& list : cache->lists) list = CachedSlots{nullptr, 0};
  for (ThreadCache::PageHint& hint : cache->hints) hint = ThreadCache::PageHint{};
  lock_.Enter();
  Push(caches_, cache);
  ++cache_count_;
  cache->owner.store(this, std::memory_order_release);
  lock_.Leave();
  return cache;
}

[[gnu::always_inline]] inline void* BinningAllocatorBase::AllocateCached(ThreadCache* cache, uint64_t effective,
                                                                      uint32_t alignment) {
  const uint32_t i = kBinTable.index[effective];
  CachedSlots& list = cache->lists[i];
  if (list.head == nullptr) {
    lock_.Enter();
    const bool refilled = RefillLocked(cache, i);
    lock_.Leave();
    if (!refilled) return nullptr;
  }
  return PopCached(list, i, alignment);
}

bool BinningAllocatorBase::RefillLocked(ThreadCache* cache, uint32_t bin_index) {
  if (buckets_ == nullptr) return false;
  Bin& bin = bins_[bin_index];
  CachedSlots& list = cache->lists[bin_index];
  const uint32_t batch = kBinMath.cache_limit[bin_index] / 2;
  for (uint32_t k = 0; k < batch; ++k) {
    void* slot = TakeSlotLocked(bin);
    if (slot == nullptr) break;
    LinkCached(slot, list.head, bin.size);
    list.head = slot;
    ++list.count;
  }
  return list.head != nullptr;
}

void BinningAllocatorBase::FlushLocked(ThreadCache* cache, uint32_t bin_index, uint32_t count) {
  CachedSlots& list = cache->lists[bin_index];
  while (count-- != 0 && list.head != nullptr) {
    void* slot = list.head;
    list.head = NextCached(slot);
    --list.count;
    ReturnSlotLocked(Owner(slot), reinterpret_cast<uintptr_t>(slot));
  }
}

void BinningAllocatorBase::ReleaseCache(ThreadCache* cache) {
  lock_.Enter();
  for (uint32_t i = 0; i < kBinCount; ++i) FlushLocked(cache, i, UINT32_MAX);
  Unlink(caches_, cache);
  --cache_count_;
  cache->owner.store(nullptr, std::memory_order_release);
  lock_.Leave();
}

}  // namespace qor::memory
