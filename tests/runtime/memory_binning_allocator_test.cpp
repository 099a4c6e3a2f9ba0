#include "runtime/memory/binning_allocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "host/os/memory.h"
#include "runtime/memory/address_poison.h"
#include "runtime/memory/allocator.h"
#include "runtime/memory/os_page_cached_allocator.h"
#include "memory_test_support.h"

namespace qor::memory {
namespace {

using CachedBinning = BinningAllocator<OSPageCachedAllocator>;

bool AlignedTo(const void* p, uint64_t a) { return (reinterpret_cast<uintptr_t>(p) & (a - 1)) == 0; }

TEST(BinningAllocator, SizeClassEdges) {
  struct Case {
    uint64_t size;
    uint32_t alignment;
    uint32_t bin;  // 0 = large block
  };
  const Case cases[] = {
      {0, 0, 16},      {1, 0, 16},          {16, 0, 16},         {17, 0, 32},        {4096, 0, 4096},
      {4097, 0, 4672}, {21841, 0, 32768},   {32768, 0, 32768},   {32769, 0, 0},      {1, 64, 64},
      {100, 64, 160},  {32720, 64, 32768},  {32721, 64, 0},     {32720, 128, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BinningAllocatorBase::BinSizeFor(BinningAllocatorBase::EffectiveSize(c.size, c.alignment)), c.bin)
        << c.size << " aligned " << c.alignment;
  }
  // Every class size maps to itself and one byte more to the next class.
  for (uint32_t i = 0; i + 1 < BinningAllocatorBase::kBinCount; ++i) {
    EXPECT_EQ(BinningAllocatorBase::BinSizeFor(BinningAllocatorBase::kBinSizes[i]), BinningAllocatorBase::kBinSizes[i]);
    EXPECT_EQ(BinningAllocatorBase::BinSizeFor(BinningAllocatorBase::kBinSizes[i] + 1),
              BinningAllocatorBase::kBinSizes[i + 1]);
  }
}

TEST(BinningAllocator, BlocksComeFromTheirClass) {
  CountingBinning a(65536);
  void* one = a.Allocate(1, 0);
  void* sixteen = a.Allocate(16, 0);
  ASSERT_NE(one, nullptr);
  ASSERT_NE(sixteen, nullptr);
  // Slots of one page are cut from its end downwards.
  EXPECT_EQ(static_cast<std::byte*>(one) - static_cast<std::byte*>(sixteen), 16);
  EXPECT_EQ(a.UsableSize(one), 16u);

  void* last_bin = a.Allocate(32768, 0);
  EXPECT_EQ(a.UsableSize(last_bin), 32768u);
  void* large = a.Allocate(32769, 0);
  EXPECT_TRUE(AlignedTo(large, 65536));
  EXPECT_EQ(a.UsableSize(large), 65536u);
  for (void* p : {one, sixteen, last_bin, large}) a.Free(p);
}

TEST(BinningAllocator, EveryClassFillsAndEmptiesWholePages) {
  CountingBinning a(65536);
  a.Free(a.Allocate(8, 0));
  const int64_t base = a.source().live_bytes;
  for (uint32_t bin : BinningAllocatorBase::kBinSizes) {
    if (bin < 16) continue;  // every request takes at least 16 bytes
    const uint32_t slots = 65536 / bin;
    std::vector<void*> blocks;
    for (uint32_t i = 0; i < slots; ++i) blocks.push_back(a.Allocate(bin, 0));
    EXPECT_EQ(a.source().live_bytes, base + 65536) << bin;
    for (void* p : blocks) {
      // Slot starts and last bytes resolve to their own slot.
      ASSERT_EQ(a.UsableSize(p), bin);
      ASSERT_EQ(a.UsableSize(static_cast<std::byte*>(p) + bin - 1), 1u);
    }
    std::memset(blocks.front(), 0x11, bin);
    for (void* p : blocks) a.Free(p);
    EXPECT_EQ(a.source().live_bytes, base) << bin;
  }
}

TEST(BinningAllocator, PagesGoBackToTheSourceWhenEmpty) {
  CountingBinning a(65536);
  void* warm = a.Allocate(64, 0);  // map records and descriptors exist from here on
  const int64_t base = a.source().live_bytes;
  std::vector<void*> blocks;
  for (int i = 0; i < 4; ++i) blocks.push_back(a.Allocate(32768, 0));  // two per page
  EXPECT_EQ(a.source().live_bytes, base + 2 * 65536);
  a.Free(blocks[0]);
  EXPECT_EQ(a.source().live_bytes, base + 2 * 65536);
  a.Free(blocks[1]);
  a.Free(blocks[2]);
  a.Free(blocks[3]);
  EXPECT_EQ(a.source().live_bytes, base);
  a.Free(warm);
}

TEST(BinningAllocator, PageCacheKeepsSixtyFourPagesAndReleasesTheRest) {
  CachedBinning a(65536);
  a.Free(a.Allocate(64, 0));  // builds the map's cell pages
  const uint32_t cached_before = a.source().CachedPageCount();
  std::vector<void*> blocks;
  for (int i = 0; i < 2 * 70; ++i) blocks.push_back(a.Allocate(32768, 0));  // 70 bin pages
  const uint64_t committed = host::os::CommittedPageBytes();
  EXPECT_EQ(a.source().CachedPageCount(), 0u);
  for (void* p : blocks) a.Free(p);
  EXPECT_EQ(a.source().CachedPageCount(), OSPageCachedAllocator::kCacheCapacity);
  EXPECT_EQ(committed - host::os::CommittedPageBytes(), (70 - 64) * 65536u);
  EXPECT_GE(cached_before + 70, 64u);

  // The next bin page comes from the cache without a system call.
  const uint64_t before_reuse = host::os::CommittedPageBytes();
  void* again = a.Allocate(100, 0);
  EXPECT_EQ(host::os::CommittedPageBytes(), before_reuse);
  EXPECT_EQ(a.source().CachedPageCount(), 63u);
  a.Free(again);
}

TEST(BinningAllocator, ReallocateInPlaceOrMovedKeepsData) {
  CountingBinning a(65536);
  struct Case {
    uint64_t from;
    uint64_t to;
    uint32_t alignment;
    bool same;
  };
  const Case cases[] = {
      {100, 110, 0, true},          // same class
      {100, 50, 0, false},          // smaller class
      {100, 2000, 0, false},        // larger class
      {24, 24, 256, false},         // alignment raised beyond the class
      {24, 24, 16, true},           // alignment within the slot's
      {100000, 90000, 0, true},     // large, still two thirds of its pages
      {100000, 80000, 0, false},    // large, shrunk below two thirds
      {100000, 200000, 0, false},   // large, grown past its pages
      {40000, 100, 0, false},       // large to bin
      {1000, 40000, 0, false},      // bin to large
      {40000, 40000, 1u << 17, false},  // large, alignment beyond the page
  };
  for (const Case& c : cases) {
    void* p = a.Allocate(c.from, 0);
    ASSERT_NE(p, nullptr);
    Fill(p, c.from, 3);
    void* q = a.Reallocate(p, c.to, c.alignment);
    ASSERT_NE(q, nullptr) << c.from << " -> " << c.to;
    EXPECT_EQ(q == p, c.same) << c.from << " -> " << c.to << " aligned " << c.alignment;
    EXPECT_TRUE(AlignedTo(q, c.alignment == 0 ? 16 : c.alignment));
    EXPECT_GE(a.UsableSize(q), c.to);
    EXPECT_TRUE(Holds(q, c.from < c.to ? c.from : c.to, 3)) << c.from << " -> " << c.to;
    a.Free(q);
  }
}

TEST(BinningAllocator, ReallocateMovesAMisalignedBlockOfTheSameClass) {
  CountingBinning a(65536);
  // 224-byte slots alternate between 64-byte and 32-byte alignment.
  std::vector<void*> blocks;
  void* misaligned = nullptr;
  while (misaligned == nullptr) {
    void* p = a.Allocate(160, 0);
    blocks.push_back(p);
    if (!AlignedTo(p, 64)) misaligned = p;
  }
  Fill(misaligned, 160, 9);
  void* q = a.Reallocate(misaligned, 160, 64);
  ASSERT_NE(q, nullptr);
  EXPECT_NE(q, misaligned);
  EXPECT_TRUE(AlignedTo(q, 64));
  EXPECT_TRUE(Holds(q, 160, 9));
  blocks.back() = q;
  for (void* p : blocks) a.Free(p);
}

TEST(BinningAllocator, ReallocateToLowerAlignmentChecksRoomLeftInTheSlot) {
  CountingBinning a(65536);
  // Blocks aligned to 128 inside 160-byte slots start up to 96 bytes into the slot.
  std::vector<void*> blocks;
  void* cramped = nullptr;
  for (int i = 0; i < 8 && cramped == nullptr; ++i) {
    void* p = a.Allocate(40, 128);
    blocks.push_back(p);
    if (a.UsableSize(p) < 140) cramped = p;
  }
  ASSERT_NE(cramped, nullptr);
  Fill(cramped, 40, 5);
  void* q = a.Reallocate(cramped, 140, 0);
  ASSERT_NE(q, nullptr);
  EXPECT_NE(q, cramped);
  EXPECT_GE(a.UsableSize(q), 140u);
  EXPECT_TRUE(Holds(q, 40, 5));
  blocks.back() = q;
  for (void* p : blocks) a.Free(p);
}

TEST(BinningAllocator, ReallocateNullAllocatesAndZeroFrees) {
  CountingBinning a(65536);
  void* warm = a.Allocate(8, 0);
  const int64_t base = a.source().live_bytes;
  void* p = a.Reallocate(nullptr, 50000, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_GT(a.source().live_bytes, base);
  EXPECT_EQ(a.Reallocate(p, 0, 0), nullptr);
  EXPECT_EQ(a.source().live_bytes, base);
  a.Free(warm);
}

TEST(BinningAllocator, LargeBlockAlignedBeyondThePageIsFreedWhole) {
  CountingBinning a(65536);
  a.Free(a.Allocate(8, 0));
  const int64_t base = a.source().live_bytes;
  for (uint32_t alignment : {1u << 17, 1u << 20}) {
    void* p = a.Allocate(40000, alignment);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(AlignedTo(p, alignment));
    EXPECT_GE(a.UsableSize(p), 40000u);
    std::memset(p, 0xAB, 40000);
    a.Free(p);
    EXPECT_EQ(a.source().live_bytes, base) << alignment;
  }
}

TEST(BinningAllocator, RefusesRequestsThatWouldOverflow) {
  CountingBinning a(65536);
  EXPECT_EQ(a.Allocate(~uint64_t{0}, 0), nullptr);
  EXPECT_EQ(a.Allocate(~uint64_t{0} - 100, 64), nullptr);
  void* p = a.Allocate(32, 0);
  EXPECT_EQ(a.Reallocate(p, ~uint64_t{0}, 0), nullptr);
  a.Free(p);
}

TEST(BinningAllocatorDeathTest, ForeignPointerStopsDebugBuildsAndIsIgnoredInRelease) {
  CountingBinning a(65536);
  void* large = a.Allocate(200000, 0);
  ASSERT_NE(large, nullptr);
  int local = 0;
  EXPECT_DEBUG_DEATH(a.Free(&local), "not owned");
  // A pointer into a later page of a large block is not a block either.
  EXPECT_DEBUG_DEATH(a.Free(static_cast<std::byte*>(large) + 65536), "not owned");
  EXPECT_EQ(a.UsableSize(&local), 0u);
  a.Free(large);
}

#if defined(VELDRAKE_ADDRESS_SANITIZER)
TEST(BinningAllocatorDeathTest, SanitizerBuildsCatchUseOfFreedSlots) {
  // A freed slot is poisoned whether it went back to its page or into a thread cache.
  for (const bool cached : {false, true}) {
    CountingBinning a(65536);
    if (cached) a.EnableThreadCache();
    void* keep = a.Allocate(48, 0);
    auto* freed = static_cast<volatile char*>(a.Allocate(48, 0));
    freed[47] = 1;
    a.Free(const_cast<char*>(freed));
    EXPECT_DEATH(freed[0] = 2, "use-after-poison") << (cached ? "cached" : "uncached");
    a.Free(keep);
  }
}
#endif

TEST(GlobalAllocator, NamedOsAndIgnoresNull) {
  Initialize();
  EXPECT_STREQ(GlobalAllocator()->GetName(), "OS");
  EXPECT_TRUE(GlobalAllocator()->IsThreadSafe());
  Free(nullptr);
  FreeArray(nullptr);
  void* p = Allocate(10);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(AlignedTo(p, 16));
  FreeArray(p);
  EXPECT_EQ(GetSystemMemoryInfo().allocation_granularity, 65536u);
  EXPECT_GT(GetSystemMemoryInfo().total_physical_bytes, 0u);
}

TEST(GlobalAllocator, NamesKeepThirtyOneCharacters) {
  CountingBinning a(65536);
  a.SetName("0123456789012345678901234567890123456789");
  EXPECT_STREQ(a.GetName(), "0123456789012345678901234567890");
  a.SetName(nullptr);
  EXPECT_STREQ(a.GetName(), "");
}

TEST(GlobalAllocator, ConcurrentAllocateAndFreeKeepBlocksIntact) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 4000;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      std::mt19937 rng(1234 + t);
      std::uniform_int_distribution<int> pick(0, 99);
      struct Block {
        void* p;
        uint64_t n;
        uint8_t seed;
      };
      std::vector<Block> live;
      for (int i = 0; i < kRounds; ++i) {
        if (live.size() < 64 && pick(rng) < 60) {
          const int r = pick(rng);
          const uint64_t n = r < 70 ? 1 + rng() % 256 : r < 97 ? 257 + rng() % 8000 : 32769 + rng() % 100000;
          auto seed = static_cast<uint8_t>(rng());
          void* p = Allocate(n);
          if (p == nullptr) {
            ++failures;
            continue;
          }
          Fill(p, n, seed);
          live.push_back({p, n, seed});
        } else if (!live.empty()) {
          const size_t k = rng() % live.size();
          if (!Holds(live[k].p, live[k].n, live[k].seed)) ++failures;
          if (pick(rng) < 20) {
            const uint64_t n = 1 + rng() % 4000;
            void* q = GlobalAllocator()->Reallocate(live[k].p, n, 0);
            if (q == nullptr || !Holds(q, n < live[k].n ? n : live[k].n, live[k].seed)) ++failures;
            live[k] = {q, n, live[k].seed};
            Fill(q, n, live[k].seed);
            continue;
          }
          Free(live[k].p);
          live[k] = live.back();
          live.pop_back();
        }
      }
      for (const Block& b : live) {
        if (!Holds(b.p, b.n, b.seed)) ++failures;
        Free(b.p);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace qor::memory
