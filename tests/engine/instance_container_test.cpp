#include "engine/util/instance_container.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "runtime/async/critical_section.h"
#include "runtime/memory/allocator.h"

namespace zk {

template <typename Container>
struct InstanceContainerTestAccess {
  static void SetSerial(Container& c, uint32_t serial) { c.serial_ = serial; }
};

namespace {

struct Record {
  int value = 0;
};
using Container = InstanceContainer<Record, qor::async::CriticalSection>;

struct Freed {
  std::vector<int> values;
  static void Delete(void* context, Record* record) {
    static_cast<Freed*>(context)->values.push_back(record->value);
    record->~Record();
    qor::memory::GlobalAllocator()->Free(record);
  }
};

class InstanceContainerTest : public ::testing::Test {
 protected:
  void SetUp() override { qor::memory::Initialize(); }
  static Record* New(int value) {
    void* memory = qor::memory::GlobalAllocator()->Allocate(sizeof(Record), alignof(Record));
    return new (memory) Record{value};
  }
  Freed freed_;
};

TEST_F(InstanceContainerTest, RetiredHandlesGoStaleAndRecordsAreFreedLater) {
  Container c(4, qor::memory::GlobalAllocator(), nullptr, &Freed::Delete, &freed_);
  const InstanceHandle a = c.Add(New(1));
  const InstanceHandle b = c.Add(New(2));
  EXPECT_EQ(a, (InstanceHandle{1, 0}));
  EXPECT_EQ(b, (InstanceHandle{2, 1}));
  EXPECT_EQ(a.word(), 1u);
  ASSERT_NE(c.Find(a), nullptr);
  EXPECT_EQ(c.Find(a)->value, 1);

  EXPECT_TRUE(c.Retire(a));
  EXPECT_FALSE(c.Retire(a));
  EXPECT_EQ(c.Find(a), nullptr);
  EXPECT_EQ(c.live_count(), 1u);
  EXPECT_EQ(c.dead_count(), 1u);
  EXPECT_TRUE(freed_.values.empty());  // memory outlives the handle until FreeDead

  // The slot is reused under a new serial: the old handle still finds nothing.
  const InstanceHandle a2 = c.Add(New(3));
  EXPECT_EQ(a2, (InstanceHandle{3, 0}));
  EXPECT_EQ(c.Find(a), nullptr);
  EXPECT_EQ(c.Find(a2)->value, 3);
  c.FreeDead();
  EXPECT_EQ(freed_.values, std::vector<int>{1});
  for (const InstanceHandle h : {InstanceHandle{}, InstanceHandle{3, 4}, InstanceHandle{2, 0}}) {
    EXPECT_EQ(c.Find(h), nullptr);
    EXPECT_FALSE(c.Retire(h));
  }
}

TEST_F(InstanceContainerTest, FullContainerRefusesAndSerialsWrapToOne) {
  Container c(2, qor::memory::GlobalAllocator(), nullptr, &Freed::Delete, &freed_);
  InstanceContainerTestAccess<Container>::SetSerial(c, 0xFFFFFFFEu);
  const InstanceHandle a = c.Add(New(1));
  const InstanceHandle b = c.Add(New(2));
  EXPECT_EQ(a.serial, 0xFFFFFFFFu);
  EXPECT_EQ(b.serial, 1u);
  Record* extra = New(3);
  EXPECT_TRUE(c.Add(extra).null());
  EXPECT_EQ(c.live_count(), 2u);
  Freed::Delete(&freed_, extra);
  freed_.values.clear();
  ASSERT_TRUE(c.Retire(a));
  EXPECT_EQ(c.Add(New(4)), (InstanceHandle{2, 0}));
}

TEST_F(InstanceContainerTest, AddsTakeTheLowestFreeSlot) {
  Container c(6, qor::memory::GlobalAllocator(), nullptr, &Freed::Delete, &freed_);
  std::vector<InstanceHandle> h;
  for (int i = 0; i < 6; ++i) h.push_back(c.Add(New(i)));
  ASSERT_TRUE(c.Retire(h[4]));
  ASSERT_TRUE(c.Retire(h[1]));
  EXPECT_EQ(c.Add(New(10)).index, 1u);
  EXPECT_EQ(c.Add(New(11)).index, 4u);
  Record* extra = New(12);
  EXPECT_TRUE(c.Add(extra).null());
  Freed::Delete(&freed_, extra);
  freed_.values.clear();
  ASSERT_TRUE(c.Retire(h[0]));
  EXPECT_EQ(c.Add(New(13)).index, 0u);
}

TEST_F(InstanceContainerTest, DestructionFreesLiveAndRetiredRecords) {
  {
    Container c(3, qor::memory::GlobalAllocator(), nullptr, &Freed::Delete, &freed_);
    const InstanceHandle a = c.Add(New(1));
    c.Add(New(2));
    c.Retire(a);
  }
  EXPECT_EQ(freed_.values, (std::vector<int>{1, 2}));
  // Without a deleter the records go back to the container's allocator (ASan reports a leak otherwise).
  Container plain(0, qor::memory::GlobalAllocator());
  EXPECT_EQ(plain.capacity(), 1u);
  EXPECT_FALSE(plain.Add(New(5)).null());
}

TEST_F(InstanceContainerTest, ReferenceHoldsTheOuterLockUntilReleased) {
  qor::async::CriticalSection outer;
  qor::async::CriticalSection own;
  Container c(4, qor::memory::GlobalAllocator(), &own, &Freed::Delete, &freed_);
  const InstanceHandle h = c.Add(New(7));
  auto other_thread_can_enter = [&outer] {
    bool entered = false;
    std::thread([&] {
      entered = outer.TryEnter();
      if (entered) outer.Leave();
    }).join();
    return entered;
  };
  {
    Container::Reference stale = c.GetInstance(&outer, InstanceHandle{9, 0});
    EXPECT_FALSE(stale);
    EXPECT_TRUE(other_thread_can_enter());
    Container::Reference ref = c.GetInstance(&outer, h);
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->value, 7);
    EXPECT_FALSE(other_thread_can_enter());
    Container::Reference moved = std::move(ref);
    EXPECT_FALSE(ref);
    EXPECT_FALSE(other_thread_can_enter());
    moved.Release();
    EXPECT_TRUE(other_thread_can_enter());
    Container::Reference scoped = c.GetInstance(&outer, h);
    EXPECT_FALSE(other_thread_can_enter());
  }
  EXPECT_TRUE(other_thread_can_enter());
  EXPECT_TRUE(own.TryEnter());
  own.Leave();
}

TEST_F(InstanceContainerTest, ThreadsAddAndRetireUnderTheirOwnLock) {
  qor::async::CriticalSection own;
  Container c(64, qor::memory::GlobalAllocator(), &own);
  std::vector<std::thread> threads;
  std::atomic<int> refused{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        Record* r = New(t * 1000 + i);
        const InstanceHandle h = c.Add(r);
        if (h.null()) {
          refused.fetch_add(1);
          r->~Record();
          qor::memory::GlobalAllocator()->Free(r);
          continue;
        }
        EXPECT_EQ(c.Find(h), r);
        EXPECT_TRUE(c.Retire(h));
        if (i % 50 == 0) c.FreeDead();
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(refused.load(), 0);
  EXPECT_EQ(c.live_count(), 0u);
}

}  // namespace
}  // namespace zk
