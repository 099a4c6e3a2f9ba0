#include "engine/core/engine_heaps.h"

#include <gtest/gtest.h>

#include <recastnavigation/DetourAlloc.h>

#include "runtime/memory/allocator.h"
#include "runtime/memory/binning_allocator.h"

namespace zk {
namespace {

class EngineHeaps : public ::testing::Test {
 protected:
  void TearDown() override { DestroyEngineHeaps(); }
};

TEST_F(EngineHeaps, HeapsForwardToTheGlobalAllocator) {
  MemoryAllocator* os = CreateEngineHeaps();
  ASSERT_NE(os, nullptr);
  EXPECT_EQ(os, OsHeap());
  ASSERT_NE(ZkHeap(), nullptr);
  EXPECT_STREQ(os->heap_name(), "__os__");
  EXPECT_STREQ(ZkHeap()->heap_name(), "__zk__");
  EXPECT_EQ(os->category_bit(), uint64_t{1} << 60);
  EXPECT_EQ(ZkHeap()->category_bit(), uint64_t{1} << 61);
  // The interface answers for the backing allocator, name included.
  EXPECT_STREQ(ZkHeap()->GetName(), "OS");
  EXPECT_TRUE(ZkHeap()->IsThreadSafe());

  // Blocks from one heap may be returned through another or the global functions.
  void* p = ZkHeap()->Allocate(100, 64);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
  p = ZkHeap()->Reallocate(p, 5000, 0);
  ASSERT_NE(p, nullptr);
  qor::memory::Free(p);
}

// A heap counts what it gave and has not taken back, in the backing's usable bytes, so a
// run can read its live size; a failed or in-place reallocation leaves the count right.
TEST_F(EngineHeaps, HeapsCountTheirLiveBlocksAndBytes) {
  auto* global = dynamic_cast<qor::memory::BinningAllocatorBase*>(qor::memory::GlobalAllocator());
  ASSERT_NE(global, nullptr);
  CreateEngineHeaps();
  MemoryAllocator* zk = ZkHeap();
  const uint64_t blocks = zk->live_blocks();
  const uint64_t bytes = zk->live_bytes();
  void* a = zk->Allocate(100, 0);
  void* b = zk->Allocate(40000, 0);  // a large block
  ASSERT_TRUE(a != nullptr && b != nullptr);
  EXPECT_EQ(zk->live_blocks(), blocks + 2);
  EXPECT_EQ(zk->live_bytes(), bytes + global->UsableSize(a) + global->UsableSize(b));
  a = zk->Reallocate(a, 3000, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(zk->live_blocks(), blocks + 2);
  EXPECT_EQ(zk->live_bytes(), bytes + global->UsableSize(a) + global->UsableSize(b));
  EXPECT_EQ(zk->Reallocate(a, 0, 0), nullptr);
  zk->Free(b);
  zk->Free(nullptr);
  EXPECT_EQ(zk->live_blocks(), blocks);
  EXPECT_EQ(zk->live_bytes(), bytes);
  void* c = zk->Reallocate(nullptr, 64, 0);
  EXPECT_EQ(zk->live_blocks(), blocks + 1);
  zk->Free(c);
  EXPECT_EQ(zk->live_bytes(), bytes);
}

// Every heap shares the backing allocator, so a block may be returned through a heap
// that did not give it. That heap takes off only what it counts: its counts stop at
// zero instead of wrapping, and the giving heap's counts are not touched.
TEST_F(EngineHeaps, BlocksReturnedThroughAnotherHeapNeverTakeItsCountsBelowZero) {
  CreateEngineHeaps();
  ASSERT_TRUE(CreateNumberedHeaps(kGameHeapCount, kGameHeapTable));
  MemoryAllocator* zk = ZkHeap();
  auto* system = static_cast<MemoryAllocator*>(AllocatorAt(0));
  struct Crossing {
    const char* what;
    void (*run)(MemoryAllocator* giver, MemoryAllocator* through);
  };
  const Crossing crossings[] = {
      {"a free", [](MemoryAllocator* giver, MemoryAllocator* through) { through->Free(giver->Allocate(100, 0)); }},
      {"a reallocation to size 0",
       [](MemoryAllocator* giver, MemoryAllocator* through) {
         EXPECT_EQ(through->Reallocate(giver->Allocate(100, 0), 0, 0), nullptr);
       }},
      {"a block of the global functions",
       [](MemoryAllocator*, MemoryAllocator* through) { through->Free(qor::memory::Allocate(100)); }},
      {"a shrinking reallocation",
       [](MemoryAllocator* giver, MemoryAllocator* through) {
         void* moved = through->Reallocate(giver->Allocate(40000, 0), 100, 0);
         ASSERT_NE(moved, nullptr);
         EXPECT_EQ(through->live_blocks(), 0u);
         EXPECT_EQ(through->live_bytes(), 0u);
         through->Free(moved);
       }},
      {"a larger block than the heap's own",
       [](MemoryAllocator* giver, MemoryAllocator* through) {
         void* own = through->Allocate(16, 0);
         through->Free(giver->Allocate(40000, 0));
         EXPECT_EQ(through->live_blocks(), 0u);
         EXPECT_EQ(through->live_bytes(), 0u);
         through->Free(own);
       }},
  };
  for (const Crossing& crossing : crossings) {
    SCOPED_TRACE(crossing.what);
    const uint64_t zk_blocks = zk->live_blocks();
    const uint64_t zk_bytes = zk->live_bytes();
    crossing.run(zk, system);
    EXPECT_EQ(system->live_blocks(), 0u);
    EXPECT_EQ(system->live_bytes(), 0u);
    // The block left through another heap: the giver still counts what it gave.
    EXPECT_GE(zk->live_blocks(), zk_blocks);
    EXPECT_GE(zk->live_bytes(), zk_bytes);
  }
}

TEST_F(EngineHeaps, AllocatorAtFallsBackUntilTheTableExists) {
  EXPECT_EQ(AllocatorAt(5), qor::memory::GlobalAllocator());
  CreateEngineHeaps();
  EXPECT_EQ(AllocatorAt(5), ZkHeap());
  ASSERT_TRUE(CreateNumberedHeaps(kGameHeapCount, kGameHeapTable));
  EXPECT_EQ(NumberedHeapCount(), 8u);
  const char* names[] = {"system", "asset", "texture", "mesh", "world", "chara", "ui", "other"};
  for (uint32_t i = 0; i < kGameHeapCount; ++i) {
    auto* heap = static_cast<MemoryAllocator*>(AllocatorAt(i));
    EXPECT_STREQ(heap->heap_name(), names[i]);
    EXPECT_EQ(heap->category_bit(), uint64_t{1} << (33 + i));
    EXPECT_EQ(heap->backing(), qor::memory::GlobalAllocator());
  }
  EXPECT_EQ(kGameHeapTable[2].size, uint64_t{512} << 20);
  DestroyEngineHeaps();
  EXPECT_EQ(OsHeap(), nullptr);
  EXPECT_EQ(ZkHeap(), nullptr);
  EXPECT_EQ(NumberedHeapCount(), 0u);
  EXPECT_EQ(AllocatorAt(0), qor::memory::GlobalAllocator());
}

TEST_F(EngineHeaps, NamesAreCutToThirtyCharacters) {
  CreateEngineHeaps();
  HeapTableEntry table[1] = {{0, {}}};
  for (char& c : table[0].name) c = 'x';  // no terminator
  ASSERT_TRUE(CreateNumberedHeaps(1, table));
  EXPECT_EQ(std::string(static_cast<MemoryAllocator*>(AllocatorAt(0))->heap_name()), std::string(30, 'x'));
}

TEST_F(EngineHeaps, NavigationLibraryAllocatesFromTheFrameworkHeap) {
  CreateEngineHeaps();
  InstallNavigationAllocHooks();
  void* p = dtAlloc(300, DT_ALLOC_PERM);
  ASSERT_NE(p, nullptr);
  // Blocks of the global allocator carry its page descriptors; malloc blocks do not.
  auto* os = static_cast<qor::memory::BinningAllocatorBase*>(qor::memory::GlobalAllocator());
  EXPECT_EQ(os->UsableSize(p), 320u);  // the 320-byte class
  dtFree(p);
  dtFree(nullptr);
  RemoveNavigationAllocHooks();
  void* q = dtAlloc(300, DT_ALLOC_TEMP);
  EXPECT_EQ(os->UsableSize(q), 0u);
  dtFree(q);
}

}  // namespace
}  // namespace zk
