#include "runtime/memory/region_allocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <thread>
#include <vector>

#include "runtime/memory/allocator.h"
#include "runtime/memory/allocator_thread_safe_proxy.h"

namespace qor::memory {
namespace {

using Blocks = std::vector<std::pair<uint64_t, uint64_t>>;  // {offset, size}

Blocks FreeBlocks(const Allocator& a) {
  Blocks out;
  a.ForEachFreeBlock([&](uint64_t offset, uint64_t size) { out.emplace_back(offset, size); });
  return out;
}

struct Region {
  static constexpr uint64_t kSize = 4096;
  alignas(4096) std::byte bytes[kSize];
  Allocator allocator;
  Region() { allocator.Initialize(bytes, kSize, "region"); }
};

TEST(RegionAllocator, StartsWithOneFreeBlockBetweenSentinels) {
  Region r;
  EXPECT_STREQ(r.allocator.GetName(), "region");
  EXPECT_EQ(FreeBlocks(r.allocator), (Blocks{{64, Region::kSize - 128}}));
  const auto* start = reinterpret_cast<const Allocator::BlockHeader*>(r.bytes);
  const auto* end = reinterpret_cast<const Allocator::BlockHeader*>(r.bytes + Region::kSize - 64);
  EXPECT_EQ(start->tag, Allocator::kTagStart);
  EXPECT_EQ(end->tag, Allocator::kTagEnd);
  EXPECT_FALSE(r.allocator.IsThreadSafe());
}

TEST(RegionAllocator, SmallRemainderStaysWithTheBlock) {
  struct Case {
    uint64_t size;
    Blocks left;
  };
  const uint64_t free_bytes = Region::kSize - 128;
  const Case cases[] = {
      // The whole block minus a 64-byte header leaves nothing.
      {free_bytes - 64, {}},
      // 64 bytes left over are too few for a block of their own.
      {free_bytes - 128, {}},
      // 72 bytes left over become a free block.
      {free_bytes - 136, {{64 + free_bytes - 72, 72}}},
  };
  for (const Case& c : cases) {
    Region r;
    void* p = r.allocator.Allocate(c.size, 0);
    ASSERT_NE(p, nullptr) << c.size;
    EXPECT_EQ(static_cast<std::byte*>(p) - r.bytes, 128);
    EXPECT_EQ(FreeBlocks(r.allocator), c.left) << c.size;
    r.allocator.Free(p);
    EXPECT_EQ(FreeBlocks(r.allocator), (Blocks{{64, free_bytes}})) << c.size;
  }
}

TEST(RegionAllocator, FreeingNeighboursInAnyOrderLeavesOneBlock) {
  std::vector<int> order = {0, 1, 2, 3};
  do {
    Region r;
    void* blocks[4];
    for (int i = 0; i < 4; ++i) {
      blocks[i] = r.allocator.Allocate(100 + 40 * i, 0);
      ASSERT_NE(blocks[i], nullptr);
      std::memset(blocks[i], 0xEE, 100 + 40 * i);
    }
    for (int i : order) r.allocator.Free(blocks[i]);
    EXPECT_EQ(FreeBlocks(r.allocator), (Blocks{{64, Region::kSize - 128}}))
        << order[0] << order[1] << order[2] << order[3];
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST(RegionAllocator, FreeBlocksStayInAddressOrder) {
  Region r;
  void* blocks[5];
  for (auto& b : blocks) b = r.allocator.Allocate(64, 0);
  r.allocator.Free(blocks[3]);
  r.allocator.Free(blocks[1]);
  const Blocks free_list = FreeBlocks(r.allocator);
  ASSERT_EQ(free_list.size(), 3u);
  EXPECT_TRUE(std::is_sorted(free_list.begin(), free_list.end()));
  // A freed block is reused first fit.
  EXPECT_EQ(r.allocator.Allocate(64, 0), blocks[1]);
}

TEST(RegionAllocator, AlignmentGapBecomesAFreeBlockWhenLargeEnough) {
  Region r;
  void* p = r.allocator.Allocate(8, 256);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(static_cast<std::byte*>(p) - r.bytes, 256);
  // The 128 bytes before the used header stay free.
  const Blocks left = FreeBlocks(r.allocator);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0], (std::pair<uint64_t, uint64_t>{64, 128}));
  r.allocator.Free(p);
  EXPECT_EQ(FreeBlocks(r.allocator), (Blocks{{64, Region::kSize - 128}}));

  // A small gap stays inside the block but is widened to leave 16 bytes for the back
  // link: after a 72-byte block the next header sits at 8 mod 16.
  void* q = r.allocator.Allocate(8, 8);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(static_cast<std::byte*>(q) - r.bytes, 128);
  void* s = r.allocator.Allocate(8, 16);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(static_cast<std::byte*>(s) - r.bytes, 136 + 64 + 24);
  EXPECT_EQ((*reinterpret_cast<Allocator::BlockHeader**>(static_cast<std::byte*>(s) - 16))->gap, 24);
  r.allocator.Free(q);
  r.allocator.Free(s);
  EXPECT_EQ(FreeBlocks(r.allocator), (Blocks{{64, Region::kSize - 128}}));
}

TEST(RegionAllocator, FullRegionFailsOrFallsBack) {
  Region r;
  EXPECT_EQ(r.allocator.Allocate(Region::kSize, 0), nullptr);
  r.allocator.SetFallbackAllocator(GlobalAllocator());
  void* p = r.allocator.Allocate(Region::kSize, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(r.allocator.Owns(p));
  std::memset(p, 1, Region::kSize);
  // The fallback's block goes back to the fallback, leaving the region untouched.
  r.allocator.Free(p);
  EXPECT_EQ(FreeBlocks(r.allocator), (Blocks{{64, Region::kSize - 128}}));
}

TEST(RegionAllocator, RegionTooSmallHasNoBlocks) {
  alignas(8) std::byte tiny[128];
  Allocator a;
  a.Initialize(tiny, sizeof(tiny), "tiny");
  EXPECT_FALSE(a.initialised());
  EXPECT_STREQ(a.GetName(), "");
  EXPECT_EQ(a.Allocate(8, 0), nullptr);
  a.Initialize(nullptr, 0, "none");
  EXPECT_EQ(a.Allocate(8, 0), nullptr);
  EXPECT_EQ(a.Reallocate(nullptr, 8, 0), nullptr);
}

TEST(RegionAllocator, CallbacksReceiveTheRawBlock) {
  static std::vector<std::pair<void*, uint64_t>> allocated;
  static std::vector<void*> freed;
  allocated.clear();
  freed.clear();
  Allocator a(
      [](uint64_t size, uint32_t alignment) -> void* {
        void* raw = GlobalAllocator()->Allocate(size, alignment);
        allocated.emplace_back(raw, size);
        return raw;
      },
      [](void* raw) {
        freed.push_back(raw);
        GlobalAllocator()->Free(raw);
      },
      "callbacks");
  void* p = a.Allocate(100, 64);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
  ASSERT_EQ(allocated.size(), 1u);
  EXPECT_EQ(allocated[0].second, 164u);
  EXPECT_EQ(static_cast<std::byte*>(p) - static_cast<std::byte*>(allocated[0].first), 64);
  a.Free(p);
  EXPECT_EQ(freed, std::vector<void*>{allocated[0].first});
}

TEST(RegionAllocator, NumbersAndSerialsCountUp) {
  Allocator first;
  Allocator second;
  EXPECT_GE(first.number(), 1u);
  EXPECT_EQ(second.number(), first.number() + 1);
  Region r;
  void* p = r.allocator.Allocate(8, 0);
  void* q = r.allocator.Allocate(8, 0);
  auto serial = [](void* data) { return (*reinterpret_cast<Allocator::BlockHeader**>(static_cast<std::byte*>(data) - 16))->serial; };
  EXPECT_GT(serial(q), serial(p));
  EXPECT_EQ(*reinterpret_cast<AllocatorBase**>(static_cast<std::byte*>(p) - 8), &r.allocator);
}

TEST(StaticAllocator, ForwardsToTheRuntimeHeap) {
  AllocatorBase* s = StaticAllocator();
  EXPECT_STREQ(s->GetName(), "static");
  void* p = s->Allocate(48, 128);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 128, 0u);
  s->Free(p);
  SetDefaultAllocator(GlobalAllocator());
  EXPECT_EQ(DefaultAllocator(), GlobalAllocator());
  Initialize();
  EXPECT_EQ(DefaultAllocator(), s);
}

// Four threads allocate and free at once through `allocator`; the region must end whole.
void Hammer(AllocatorBase& allocator, const Allocator& region) {
  constexpr int kThreads = 4;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&allocator, t] {
      for (int i = 0; i < 500; ++i) {
        void* p = allocator.Allocate(16 + 8 * (i % 5), 0);
        ASSERT_NE(p, nullptr);
        std::memset(p, t, 16);
        allocator.Free(p);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(FreeBlocks(region), (Blocks{{64, Region::kSize - 128}}));
}

TEST(AllocatorThreadSafeProxy, ForwardsAndLocks) {
  Region r;
  AllocatorThreadSafeProxy proxy(&r.allocator);
  EXPECT_TRUE(proxy.IsThreadSafe());
  EXPECT_STREQ(proxy.GetName(), "region");
  proxy.SetName("renamed");
  EXPECT_STREQ(proxy.GetName(), "region");
  Hammer(proxy, r.allocator);
}

TEST(RegionAllocator, LockFlagMakesItThreadSafe) {
  Region r;
  r.allocator.SetLocking(true);
  EXPECT_TRUE(r.allocator.IsThreadSafe());
  Hammer(r.allocator, r.allocator);
}

}  // namespace
}  // namespace qor::memory
