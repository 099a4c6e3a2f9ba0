#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "memory_test_support.h"
#include "runtime/memory/allocator.h"
#include "runtime/memory/binning_allocator.h"
#include "runtime/memory/os_page_cached_allocator.h"

namespace qor::memory {
namespace {

struct Block {
  void* p;
  uint64_t n;
  uint32_t alignment;
  uint8_t seed;
};

// Blocks handed to a thread by the others, to free or reallocate there.
struct Inbox {
  std::mutex lock;
  std::vector<Block> blocks;

  void Post(const Block& b) {
    std::lock_guard<std::mutex> guard(lock);
    blocks.push_back(b);
  }
  std::vector<Block> Take() {
    std::lock_guard<std::mutex> guard(lock);
    return std::exchange(blocks, {});
  }
};

// Every class size, a few aligned requests and large blocks.
std::vector<std::pair<uint64_t, uint32_t>> Requests() {
  std::vector<std::pair<uint64_t, uint32_t>> r;
  for (uint32_t bin : BinningAllocatorBase::kBinSizes) r.push_back({bin, 0});
  r.insert(r.end(), {{1, 0}, {40, 64}, {300, 128}, {40000, 0}, {100000, 0}, {50000, 1u << 17}});
  return r;
}

TEST(ThreadCache, BlocksFreedOrReallocatedOnOtherThreadsKeepContentsAndPagesAllGoBack) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 6;
  CountingBinning a(65536);
  a.EnableThreadCache();
  const auto requests = Requests();
  std::vector<Inbox> inboxes(kThreads);
  std::barrier all_posted(kThreads);
  std::atomic<int> failures{0};

  // Checks a received block, then frees it or moves it through Reallocate and frees that.
  auto consume = [&](const Block& b, std::mt19937& rng) {
    if (!Holds(b.p, b.n, b.seed)) ++failures;
    if (rng() % 3 != 0) {
      a.Free(b.p);
      return;
    }
    const uint64_t n = 1 + rng() % 70000;
    void* q = a.Reallocate(b.p, n, b.alignment);
    if (q == nullptr || !Holds(q, n < b.n ? n : b.n, b.seed)) ++failures;
    if (q != nullptr) a.Free(q);
  };

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 rng(77 + t);
      for (int round = 0; round < kRounds; ++round) {
        for (const auto& [size, alignment] : requests) {
          void* p = a.Allocate(size, alignment);
          if (p == nullptr) {
            ++failures;
            continue;
          }
          const auto seed = static_cast<uint8_t>(rng());
          Fill(p, size, seed);
          inboxes[(t + 1 + rng() % (kThreads - 1)) % kThreads].Post({p, size, alignment, seed});
        }
        for (const Block& b : inboxes[t].Take()) consume(b, rng);
      }
      all_posted.arrive_and_wait();
      for (const Block& b : inboxes[t].Take()) consume(b, rng);
    });
  }
  for (std::thread& th : threads) th.join();

  EXPECT_EQ(failures.load(), 0);
  const BinningAllocatorBase::Statistics s = a.GetStatistics();
  EXPECT_EQ(s.slots_in_use, 0u);
  EXPECT_EQ(s.bin_pages, 0u);
  EXPECT_EQ(s.large_blocks, 0u);
  EXPECT_EQ(s.thread_caches, 0u);
}

TEST(ThreadCache, ThreadsThatEndReturnTheirCachedSlots) {
  Initialize();
  auto* global = dynamic_cast<BinningAllocatorBase*>(GlobalAllocator());
  ASSERT_NE(global, nullptr);
  ASSERT_TRUE(global->thread_cache_enabled());
  const BinningAllocatorBase::Statistics before = global->GetStatistics();
  std::atomic<int> threads_holding_slots{0};
  for (int t = 0; t < 100; ++t) {
    std::thread([&, t] {
      std::vector<void*> blocks;
      for (int i = 0; i < 400; ++i) blocks.push_back(Allocate(16 + ((i * 37 + t) % 4096)));
      for (void* p : blocks) Free(p);
      // Everything was freed, but the cache keeps slots out of their pages.
      if (global->GetStatistics().slots_in_use > before.slots_in_use) ++threads_holding_slots;
    }).join();
  }
  EXPECT_EQ(threads_holding_slots.load(), 100);
  const BinningAllocatorBase::Statistics after = global->GetStatistics();
  EXPECT_EQ(after.slots_in_use, before.slots_in_use);
  EXPECT_EQ(after.bin_pages, before.bin_pages);
  EXPECT_EQ(after.thread_caches, before.thread_caches);
}

TEST(ThreadCache, AThreadOutlivingItsAllocatorStartsAfreshWithTheNext) {
  // The second allocator is built where the first was, so a stale cache would match it.
  std::optional<CountingBinning> a(std::in_place, 65536);
  a->EnableThreadCache();
  std::atomic<int> step{0};
  std::atomic<int> failures{0};
  std::thread worker([&] {
    void* p = a->Allocate(100, 0);
    a->Free(p);  // now cached by this thread
    step = 1;
    while (step.load() != 2) std::this_thread::yield();
    void* q = a->Allocate(100, 0);
    if (q == nullptr) {
      ++failures;
      return;
    }
    Fill(q, 100, 4);
    if (!Holds(q, 100, 4)) ++failures;
    a->Free(q);
  });
  while (step.load() != 1) std::this_thread::yield();
  EXPECT_EQ(a->GetStatistics().thread_caches, 1u);
  a.reset();
  a.emplace(65536);
  a->EnableThreadCache();
  step = 2;
  worker.join();
  EXPECT_EQ(failures.load(), 0);
  const BinningAllocatorBase::Statistics s = a->GetStatistics();
  EXPECT_EQ(s.slots_in_use, 0u);
  EXPECT_EQ(s.bin_pages, 0u);
  EXPECT_EQ(s.thread_caches, 0u);
}

TEST(ThreadCache, AFreeIntoAPageThatChangedClassUsesItsNewClass) {
  // The page cache hands the page given back straight out again, so the same page
  // serves first the 32 KiB class and then the 16 KiB class.
  BinningAllocator<OSPageCachedAllocator> a(65536);
  a.EnableThreadCache();
  void* p = a.Allocate(32768, 0);
  a.Free(p);  // this thread now knows p's page as a 32 KiB page
  void* q = a.Allocate(32768, 0);
  ASSERT_EQ(q, p);
  std::thread([&] { a.Free(q); }).join();  // that thread's cache goes back at its end, and the page with it
  ASSERT_EQ(a.GetStatistics().bin_pages, 0u);

  void* r = a.Allocate(16384, 0);
  ASSERT_EQ(reinterpret_cast<uintptr_t>(r) >> 16, reinterpret_cast<uintptr_t>(p) >> 16);
  a.Free(r);
  // Freed into its own class's list, so the next request of that class takes it back.
  EXPECT_EQ(a.Allocate(16384, 0), r);
  a.Free(r);
}

}  // namespace
}  // namespace qor::memory
