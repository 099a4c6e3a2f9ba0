#include "runtime/memory/linear_allocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "runtime/memory/allocated_array.h"
#include "runtime/memory/allocator.h"
#include "runtime/memory/thread_scratch_allocator.h"

namespace qor::memory {
namespace {

TEST(LinearAllocator, GrowTakesAtLeastOneGranule) {
  struct Case {
    uint64_t request;
    uint64_t usable;
  };
  const Case cases[] = {{0, 65536 - 16}, {100, 65536 - 16}, {65536 - 16, 65536 - 16}, {100000, 100000}};
  for (const Case& c : cases) {
    LinearAllocator a;
    ASSERT_TRUE(a.Grow(c.request));
    EXPECT_EQ(a.current_chunk()->usable, c.usable) << c.request;
    EXPECT_EQ(a.end() - a.cursor(), static_cast<ptrdiff_t>(c.usable));
    EXPECT_EQ(a.cursor(), a.current_chunk()->data());
  }
}

TEST(LinearAllocator, RewindFreesBackToTheMarker) {
  LinearAllocator a;
  ASSERT_TRUE(a.Grow(10));
  LinearAllocator::Chunk* first = a.current_chunk();
  void* kept = a.Allocate(64);
  std::memset(kept, 0x5A, 64);
  ASSERT_TRUE(a.Grow(200000));
  ASSERT_TRUE(a.Grow(10));
  EXPECT_EQ(a.current_chunk()->previous->previous, first);

  EXPECT_EQ(a.Rewind(first), 65536u - 16);
  EXPECT_EQ(a.current_chunk(), first);
  EXPECT_EQ(a.cursor(), first->data());
  EXPECT_EQ(a.end(), first->data() + first->usable);
  EXPECT_EQ(static_cast<unsigned char*>(kept)[63], 0x5A);

  EXPECT_EQ(a.Rewind(nullptr), 0u);
  EXPECT_EQ(a.current_chunk(), nullptr);
  EXPECT_EQ(a.cursor(), nullptr);
  EXPECT_EQ(a.end(), nullptr);
}

TEST(LinearAllocator, AllocationsAlignAndSpillIntoNewChunks) {
  LinearAllocator a;
  auto* p = static_cast<std::byte*>(a.Allocate(3));
  ASSERT_NE(p, nullptr);
  auto* q = static_cast<std::byte*>(a.Allocate(8));
  EXPECT_EQ(q - p, 8);
  void* wide = a.Allocate(16, 256);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 256, 0u);
  LinearAllocator::Chunk* chunk = a.current_chunk();
  // Does not fit the rest of the chunk: a new one is linked in front.
  void* big = a.Allocate(65536, 64);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(big) % 64, 0u);
  EXPECT_EQ(a.current_chunk()->previous, chunk);
  std::memset(big, 1, 65536);
  EXPECT_EQ(a.Allocate(~uint64_t{0}), nullptr);
}

TEST(ThreadScratchAllocator, NestedScopesRewindToWhereTheyBegan) {
  ThreadScratchAllocator* scratch = ThreadScratchAllocator::Current();
  ASSERT_NE(scratch, nullptr);
  EXPECT_EQ(ThreadScratchAllocator::Current(), scratch);
  const uint32_t depth = scratch->depth();
  {
    ScratchScope outer;
    auto* a = outer.AllocateArray<uint32_t>(100);
    ASSERT_NE(a, nullptr);
    for (uint32_t i = 0; i < 100; ++i) a[i] = i;
    LinearAllocator::Chunk* chunk = scratch->current_chunk();
    std::byte* cursor = scratch->cursor();
    EXPECT_EQ(scratch->depth(), depth + 1);
    {
      ScratchScope inner;
      EXPECT_EQ(scratch->scope(), &inner);
      EXPECT_EQ(scratch->depth(), depth + 2);
      void* big = inner.Allocate(300000);
      ASSERT_NE(big, nullptr);
      std::memset(big, 0xFF, 300000);
      EXPECT_NE(scratch->current_chunk(), chunk);
    }
    EXPECT_EQ(scratch->current_chunk(), chunk);
    EXPECT_EQ(scratch->cursor(), cursor);
    EXPECT_EQ(scratch->scope(), &outer);
    for (uint32_t i = 0; i < 100; ++i) ASSERT_EQ(a[i], i);
  }
  EXPECT_EQ(scratch->depth(), depth);
}

TEST(ThreadScratchAllocator, WarmThreadKeepsItsFirstChunk) {
  std::thread fresh([] {
    ThreadScratchAllocator* scratch = ThreadScratchAllocator::Current();
    ASSERT_EQ(scratch->current_chunk(), nullptr);
    LinearAllocator::Chunk* first = nullptr;
    for (int frame = 0; frame < 3; ++frame) {
      ScratchScope scope;
      ASSERT_NE(scope.Allocate(100), nullptr);
      if (frame == 0) first = scratch->current_chunk();
      EXPECT_EQ(scratch->current_chunk(), first);
      ASSERT_NE(scope.Allocate(200000), nullptr);  // a second chunk, given back below
    }
    EXPECT_EQ(scratch->current_chunk(), first);
    EXPECT_EQ(scratch->current_chunk()->previous, nullptr);
    EXPECT_EQ(scratch->cursor(), first->data());
  });
  fresh.join();
}

TEST(ThreadScratchAllocator, EachThreadHasItsOwn) {
  ThreadScratchAllocator* mine = ThreadScratchAllocator::Current();
  ThreadScratchAllocator* theirs = nullptr;
  std::thread other([&] {
    theirs = ThreadScratchAllocator::Current();
    ScratchScope scope;
    EXPECT_NE(scope.Allocate(1000), nullptr);
  });
  other.join();
  EXPECT_NE(theirs, nullptr);
  EXPECT_NE(theirs, mine);
}

struct Counted {
  static inline int live = 0;
  alignas(64) int value = 7;
  Counted() { ++live; }
  ~Counted() { --live; }
};

TEST(AllocatedArray, KeepsTheCountInFrontAndDestroysItsElements) {
  {
    qor::util::AllocatedArray<Counted> array(5, GlobalAllocator());
    ASSERT_NE(array.data(), nullptr);
    EXPECT_EQ(array.size(), 5u);
    EXPECT_EQ(Counted::live, 5);
    EXPECT_EQ(qor::util::AllocatedArray<Counted>::StoredCount(array.data()), 5u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(array.data()) % 64, 0u);
    for (const Counted& c : array) EXPECT_EQ(c.value, 7);
    qor::util::AllocatedArray<Counted> moved(std::move(array));
    EXPECT_EQ(array.data(), nullptr);
    EXPECT_EQ(moved.size(), 5u);
    EXPECT_TRUE(moved.Reset(2, GlobalAllocator()));
    EXPECT_EQ(Counted::live, 2);
  }
  EXPECT_EQ(Counted::live, 0);
  qor::util::AllocatedArray<uint64_t> empty(0, GlobalAllocator());
  EXPECT_EQ(empty.data(), nullptr);
}

}  // namespace
}  // namespace qor::memory
