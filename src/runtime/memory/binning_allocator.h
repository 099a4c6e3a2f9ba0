#pragma once
// Size-class allocator over pages from a page source. Requests up to 32 KiB are cut
// from per-class pages; larger ones get whole pages of their own. A hash map from page
// number to page descriptor finds the owner of any block without searching.
//
// With the thread cache enabled, each thread keeps a bounded list of free slots per
// class in front of the critical section: requests and frees of bin blocks are served
// from it without the lock, and it is refilled and flushed in batches under the lock.
// A block may be freed on any thread; its slot joins that thread's cache and goes back
// to its page when the cache is flushed. A thread's cache is flushed when it ends.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "runtime/async/critical_section.h"
#include "runtime/memory/allocator.h"

namespace qor::memory {

class BinningAllocatorBase : public AllocatorBase {
 public:
  static constexpr uint32_t kBinCount = 40;
  static constexpr uint32_t kLargestBinSize = 32768;
  static constexpr uint16_t kLargeBlockTag = 32769;
  static constexpr uint32_t kDefaultAlignment = 16;
  static constexpr uint32_t kBinPageSlotBytes = 65536;
  static constexpr uint32_t kMinPageSize = 65536;
  // A thread caches up to this many bytes of free slots per class, at least
  // kMinCachedSlots and at most kMaxCachedSlots slots; refills and flushes move half.
  static constexpr uint32_t kThreadCacheBytesPerClass = 32768;
  static constexpr uint32_t kMinCachedSlots = 2;
  static constexpr uint32_t kMaxCachedSlots = 128;

  // What the allocator has taken from its page source, read under the lock.
  struct Statistics {
    uint64_t bin_pages;
    uint64_t large_blocks;
    uint64_t slots_in_use;  // slots out of their pages: held by callers or by thread caches
    uint64_t thread_caches;  // threads with a cache bound to this allocator
    uint64_t large_pages;    // pages held by the large blocks
  };

  static constexpr uint32_t kBinSizes[kBinCount] = {
      8,    16,   32,   48,   64,   80,   96,   112,  128,  160,  192,  224,   256,   288,
      320,  384,  448,  512,  576,  640,  704,  768,  896,  1024, 1168, 1360,  1632,  2048,
      2336, 2720, 3264, 4096, 4672, 5456, 6544, 8192, 10912, 16384, 21840, 32768};

  ~BinningAllocatorBase() override;
  BinningAllocatorBase(const BinningAllocatorBase&) = delete;
  BinningAllocatorBase& operator=(const BinningAllocatorBase&) = delete;

  void* Allocate(uint64_t size, uint32_t alignment) override;
  void* Reallocate(void* pointer, uint64_t size, uint32_t alignment) override;
  void Free(void* pointer) override;
  bool IsThreadSafe() const override { return true; }
  const char* GetName() const override { return name_.text; }
  void SetName(const char* name) override { name_.Set(name); }

  // The page source: committed read-write memory aligned to the allocation granularity.
  virtual void* AllocatePages(uint64_t bytes) = 0;
  virtual void FreePages(void* pointer, uint64_t bytes) = 0;

  // The size a request occupies: max(a - min(size, 16) + size, 8) with a = max(alignment,
  // 16), so that the block can be aligned up inside its slot. 0 when it would overflow.
  static uint64_t EffectiveSize(uint64_t size, uint32_t alignment);
  // The smallest class holding `effective` bytes, or 0 above the largest class.
  static uint32_t BinSizeFor(uint64_t effective);

  // Bytes usable from `pointer` to the end of its slot or large block; 0 for a pointer
  // this allocator does not own.
  uint64_t UsableSize(const void* pointer);
  // UsableSize without the lock, for a block that is live while it is asked (just given
  // or about to be freed): what a heap's live-byte count adds and takes away.
  uint64_t LiveBlockSize(const void* pointer) const;
  Statistics GetStatistics();

  // Turns the per-thread caches on. Call before the allocator is shared between threads.
  void EnableThreadCache() { thread_cache_ = true; }
  bool thread_cache_enabled() const { return thread_cache_; }
  uint64_t page_size() const { return page_size_; }
  uint32_t bucket_count() const { return bucket_count_; }

 protected:
  explicit BinningAllocatorBase(uint64_t page_size);
  // Takes the page map's buckets from the page source; the derived class calls it once
  // its page source exists. Without it every request fails.
  void Start();
  // Returns every live page, the cell pages and the buckets to the page source.
  void ReleaseAll();

 private:
  struct FreeRun {
    FreeRun* next;
    uint32_t count;  // consecutive free slots starting here
  };
  struct PageDescriptor {
    uint16_t bin_size;  // 0 while unused, kLargeBlockTag for a large block
    uint16_t in_use;
    uint32_t pages;  // length in pages
    // The class's index and ceil(2^32 / size), kept here so that finding a block's
    // slot costs no table look-ups on the free path.
    uint32_t reciprocal;
    uint8_t bin_index;
    FreeRun* first_run;
    std::byte* large_base;  // start of a large block's pages
    PageDescriptor* prev;
    PageDescriptor* next;
  };
  // Records are only ever added and their page and descriptor set once, so the
  // thread-cache path reads the map without the lock; the fields it reads are atomic.
  struct PageRecord {
    std::atomic<uint64_t> page;  // 0 marks an empty bucket: page 0 is never mapped
    std::atomic<PageDescriptor*> descriptor;
    PageRecord* prev;
    std::atomic<PageRecord*> next;
  };
  static_assert(sizeof(PageRecord) == 32);
  struct Bin {
    uint32_t size;
    PageDescriptor* free_pages;  // pages with at least one free slot
    PageDescriptor* full_pages;
  };
  // Free cells of one kind, cut from whole pages and never given back.
  struct CellPool {
    void* free;
    uint32_t cell_bytes;
  };

  struct ThreadCache;
  friend struct ThreadCacheAccess;

  void* AllocateLocked(uint64_t size, uint32_t alignment);
  void FreeLocked(void* pointer);
  // Takes one slot from the bin's first page with room (a new page when none has),
  // answering the slot's start, or null when the page source is exhausted.
  void* TakeSlotLocked(Bin& bin);
  // Gives a slot back to its page and the page to the source once it is empty.
  void ReturnSlotLocked(PageDescriptor* d, uintptr_t slot);
  // Whether Reallocate may keep `pointer` for `size` bytes aligned to `alignment`.
  bool StaysInPlace(const PageDescriptor* d, const void* pointer, uint64_t size, uint32_t alignment) const;

  // The calling thread's cache for this allocator, bound on first use; null when the
  // cache is off, the thread has ended or all its cache places are taken.
  ThreadCache* CurrentCache();
  ThreadCache* CurrentCacheSlow();
  ThreadCache* BindCache(ThreadCache* cache);
  [[gnu::noinline]] void* AllocateSlow(uint64_t size, uint32_t alignment);
  [[gnu::noinline]] void FreeSlow(void* pointer);
  void* AllocateCached(ThreadCache* cache, uint64_t effective, uint32_t alignment);
  // False when the block must be freed under the lock: a large block or a foreign one.
  bool FreeCached(ThreadCache* cache, void* pointer);
  // Moves slots between a cache's class list and the pages, under the lock.
  bool RefillLocked(ThreadCache* cache, uint32_t bin_index);
  void FlushLocked(ThreadCache* cache, uint32_t bin_index, uint32_t count);
  // Returns every cached slot and unbinds the cache; runs when its thread ends.
  void ReleaseCache(ThreadCache* cache);
  PageDescriptor* Find(uint64_t page) const;
  PageDescriptor* Register(uint64_t page);
  void* TakeCell(CellPool& pool);
  PageDescriptor* NewBinPage(Bin& bin);
  // Descriptor of the block holding `pointer`, or null for a foreign pointer.
  PageDescriptor* Owner(const void* pointer) const;
  // Reads only fields that stay fixed while the block is live, so needs no lock then.
  uint64_t UsableSizeOf(const PageDescriptor* d, const void* pointer) const;
  Bin& BinOf(const PageDescriptor* d);
  void ReportForeign(const void* pointer) const;

  // Read on every request and free and written only at start-up or when a bin page is
  // released: kept apart from the lock and the counters, which change far more often.
  alignas(64) bool thread_cache_ = false;
  uint32_t page_shift_;
  uint64_t page_size_;
  uint32_t bucket_count_ = 0;
  PageRecord* buckets_ = nullptr;
  // Counts bin pages given back; a thread's remembered page classes are valid while
  // it is unchanged.
  std::atomic<uint64_t> page_epoch_{0};

  alignas(64) qor::async::CriticalSection lock_{4000};
  ThreadCache* caches_ = nullptr;  // caches bound to this allocator, under the lock
  uint64_t bin_pages_ = 0;
  uint64_t large_blocks_ = 0;
  uint64_t large_pages_ = 0;
  uint64_t slots_in_use_ = 0;
  uint64_t cache_count_ = 0;
  uint64_t bucket_bytes_ = 0;
  void* cell_pages_ = nullptr;  // chained through each cell page's first word
  CellPool records_{nullptr, sizeof(PageRecord)};
  CellPool descriptors_{nullptr, sizeof(PageDescriptor)};
  Bin bins_[kBinCount];
  AllocatorNameBuffer<kNameCapacity> name_;
};

// The binning allocator over a page-source policy with AllocatePages/FreePages.
template <typename PageSource>
class BinningAllocator final : public BinningAllocatorBase {
 public:
  explicit BinningAllocator(uint64_t page_size) : BinningAllocatorBase(page_size) { Start(); }
  // Gives every page back while the page source still exists.
  ~BinningAllocator() override { ReleaseAll(); }

  void* AllocatePages(uint64_t bytes) override { return source_.AllocatePages(bytes); }
  void FreePages(void* pointer, uint64_t bytes) override { source_.FreePages(pointer, bytes); }

  PageSource& source() { return source_; }

 private:
  PageSource source_;
};

}  // namespace qor::memory
