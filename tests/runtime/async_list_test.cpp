#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "runtime/async/atomic_list.h"
#include "runtime/async/event_pool.h"
#include "runtime/async/object_pool.h"
#include "runtime/async/ordered_task_stack.h"
#include "runtime/memory/allocator.h"
#include "runtime/memory/binning_allocator.h"

namespace {

using qor::async::AtomicList;
using qor::async::EventPool;
using qor::async::EventRecord;
using qor::async::ListNode;
using qor::async::ObjectPool;

TEST(AtomicList, EightThreadsPushAndPopWithoutLossOrDuplicate) {
  constexpr int kThreads = 8;
  constexpr uintptr_t kPerThread = 20000;
  AtomicList list;
  std::vector<std::atomic<uint8_t>> seen(kThreads * kPerThread);
  std::atomic<bool> go{false};
  auto take = [&](ListNode* node) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(node->payload) - 16;
    AtomicList::RetireNode(node);
    seen[value].fetch_add(1);
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (uintptr_t i = 0; i < kPerThread; ++i) {
        // Payloads above 16 keep clear of the wake token.
        list.Push(AtomicList::NewNode(reinterpret_cast<void*>(t * kPerThread + i + 16)));
        if (i % 3 != 0) {
          if (ListNode* node = list.Pop()) take(node);
        }
      }
    });
  }
  go.store(true);
  for (auto& th : threads) th.join();
  while (ListNode* node = list.Pop()) take(node);
  int missing = 0, duplicated = 0;
  for (auto& s : seen) {
    missing += s.load() == 0;
    duplicated += s.load() > 1;
  }
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(duplicated, 0);

  // The nodes came back to the pool: another round of the same size makes none.
  const uint32_t made = qor::async::NodesEverMade();
  for (int round = 0; round < 3; ++round) {
    std::vector<ListNode*> nodes;
    for (int i = 0; i < 1000; ++i) nodes.push_back(AtomicList::NewNode(nullptr));
    for (ListNode* n : nodes) AtomicList::RetireNode(n);
  }
  EXPECT_EQ(qor::async::NodesEverMade(), made);
}

TEST(AtomicList, ClosedAndParkedLists) {
  ListNode* const sentinel = AtomicList::Sentinel();
  AtomicList list;
  // Parking an empty list answers nothing and leaves it closed.
  EXPECT_EQ(list.ExchangeHead(sentinel), nullptr);
  EXPECT_TRUE(list.IsClosed());

  ListNode* node = AtomicList::NewNode(reinterpret_cast<void*>(uintptr_t{42}));
  EXPECT_FALSE(list.PushUnlessClosed(node));
  EXPECT_TRUE(list.IsClosed());
  EXPECT_EQ(list.Pop(), nullptr);  // a closed list has nothing to pop

  // Reopened, the same node goes on and comes back.
  EXPECT_TRUE(list.CompareExchangeHead(sentinel, nullptr));
  EXPECT_TRUE(list.PushUnlessClosed(node));
  ListNode* popped = list.Pop();
  ASSERT_EQ(popped, node);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(popped->payload), 42u);
  AtomicList::RetireNode(popped);

  // Clear retires a chain and reopens a closed list.
  list.Push(AtomicList::NewNode(nullptr));
  list.Push(AtomicList::NewNode(nullptr));
  list.Clear();
  EXPECT_TRUE(list.IsEmpty());
  list.ExchangeHead(sentinel);
  list.Clear();
  EXPECT_TRUE(list.IsEmpty());
}

TEST(ObjectPool, FreedBlockIsReusedAndCounted) {
  ObjectPool pool(100);
  void* a = pool.Allocate();
  void* b = pool.Allocate();
  EXPECT_NE(a, b);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 64, 0u);
  EXPECT_EQ(pool.handed_out(), 2);
  pool.Free(a);
  EXPECT_EQ(pool.on_free_list(), 1);
  EXPECT_EQ(pool.Allocate(), a);
  EXPECT_EQ(pool.blocks_made(), 2u);
  EXPECT_EQ(pool.on_free_list(), 0);
  pool.Free(a);
  pool.Free(b);
  EXPECT_EQ(pool.handed_out(), 0);
}

TEST(ObjectPool, BlocksComeFromTheGlobalAllocator) {
  auto* global = dynamic_cast<qor::memory::BinningAllocatorBase*>(qor::memory::GlobalAllocator());
  ASSERT_NE(global, nullptr);
  ObjectPool pool(100);
  void* block = pool.Allocate();
  EXPECT_GE(global->UsableSize(block), pool.block_size());
  pool.Free(block);
  // The task pools are built the same way.
  void* task_block = qor::async::TaskPool().Allocate();
  EXPECT_GE(global->UsableSize(task_block), qor::async::kTaskBlockSize);
  qor::async::TaskPool().Free(task_block);
}

TEST(EventPool, HandsOutReturnedEventsReset) {
  EventPool& pool = EventPool::Instance();
  for (uint32_t kind : {EventPool::kAutoReset, EventPool::kManualReset}) {
    SCOPED_TRACE(kind);
    EventRecord* e = pool.Acquire(kind);
    EXPECT_EQ(e->manual_reset, kind);
    EXPECT_FALSE(e->event.IsSet());
    e->event.Set();
    pool.Return(e);
    // Events of the other kind are never handed out for this one.
    EventRecord* other = pool.Acquire(1 - kind);
    EXPECT_NE(other, e);
    EventRecord* again = pool.Acquire(kind);
    EXPECT_EQ(again, e);
    EXPECT_FALSE(again->event.IsSet());
    pool.Return(other);
    pool.Return(again);
  }
}

}  // namespace

namespace {

using qor::async::OrderedTaskStack;

// A chain of `n` nodes with payloads 16.. and ranks counting the nodes behind each.
ListNode* RankedChain(uint32_t n) {
  ListNode* chain = nullptr;
  for (uint32_t i = n; i-- > 0;) {
    ListNode* node = AtomicList::NewNode(reinterpret_cast<void*>(uintptr_t{16} + i));
    node->next.store(chain);
    node->rank.store(n - 1 - i);
    chain = node;
  }
  return chain;
}

TEST(OrderedTaskStack, TakesShrinkingRunsOldestFirst) {
  OrderedTaskStack stack;
  EXPECT_EQ(stack.Pop(7), nullptr);
  ASSERT_TRUE(stack.InstallIfEmpty(RankedChain(70)));
  ListNode* spare = RankedChain(1);
  EXPECT_FALSE(stack.InstallIfEmpty(spare));  // not empty: refused
  AtomicList::RetireNode(spare);
  std::vector<uint32_t> runs;
  uintptr_t expected = 16;
  while (ListNode* run = stack.Pop(7)) {
    uint32_t length = 0;
    while (run != nullptr) {
      ListNode* next = run->next.load();
      EXPECT_EQ(reinterpret_cast<uintptr_t>(run->payload), expected++);
      AtomicList::RetireNode(run);
      run = next;
      ++length;
    }
    runs.push_back(length);
  }
  EXPECT_EQ(expected, 16u + 70u);
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs.front(), 10u);  // a seventh of what was there
  EXPECT_EQ(runs.back(), 1u);    // the tail goes one by one
  for (size_t i = 1; i < runs.size(); ++i) EXPECT_LE(runs[i], runs[i - 1]);
}

TEST(OrderedTaskStack, ConcurrentTakersShareEveryNodeOnce) {
  constexpr uint32_t kNodes = 50000;
  OrderedTaskStack stack;
  ASSERT_TRUE(stack.InstallIfEmpty(RankedChain(kNodes)));
  std::vector<std::atomic<uint8_t>> seen(kNodes);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      while (ListNode* run = stack.Pop(8)) {
        while (run != nullptr) {
          ListNode* next = run->next.load();
          seen[reinterpret_cast<uintptr_t>(run->payload) - 16].fetch_add(1);
          AtomicList::RetireNode(run);
          run = next;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  int wrong = 0;
  for (auto& s : seen) wrong += s.load() != 1;
  EXPECT_EQ(wrong, 0);
}

}  // namespace
