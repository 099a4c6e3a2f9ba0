#include "engine/commands/render_command_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "host/os/thread.h"

namespace mirra {
namespace {

// Commands append {thread tag, sequence} to one log; only the replaying thread runs
// them, so the log needs no lock.
struct Entry {
  uint32_t tag;
  uint32_t sequence;
};
std::vector<Entry> g_log;

struct Note {
  uint32_t tag;
  uint32_t sequence;
};
struct Record {
  void operator()(Note& n) const { g_log.push_back({n.tag, n.sequence}); }
};

void PostNote(uint32_t tag, uint32_t sequence) { PostRenderCommand(Note{tag, sequence}, Record{}); }

class RenderCommandQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RenderCommandQueue::Instance().ExecuteAll();  // drop what earlier tests left
    g_log.clear();
  }
};

TEST_F(RenderCommandQueueTest, OneThreadRunsInPostingOrderAndEmpties) {
  for (uint32_t i = 0; i < 1000; ++i) PostNote(0, i);
  EXPECT_EQ(RenderCommandQueue::Instance().GetThreadList().count(), 1000u);
  EXPECT_EQ(RenderCommandQueue::Instance().ExecuteAll(), 1000u);
  ASSERT_EQ(g_log.size(), 1000u);
  for (uint32_t i = 0; i < 1000; ++i) EXPECT_EQ(g_log[i].sequence, i);
  EXPECT_EQ(RenderCommandQueue::Instance().ExecuteAll(), 0u);  // walked as empty
}

TEST_F(RenderCommandQueueTest, RecordLargerThanAChunkFits) {
  struct Big {
    uint8_t bytes[200000];
    uint32_t check;
  };
  struct RunBig {
    void operator()(Big& b) const { g_log.push_back({b.bytes[199999], b.check}); }
  };
  auto* big = new Big();
  big->bytes[199999] = 7;
  big->check = 42;
  PostRenderCommand(*big, RunBig{});
  delete big;
  PostNote(1, 1);
  RenderCommandQueue::Instance().ExecuteAll();
  ASSERT_EQ(g_log.size(), 2u);
  EXPECT_EQ(g_log[0].tag, 7u);
  EXPECT_EQ(g_log[0].sequence, 42u);
  EXPECT_EQ(g_log[1].tag, 1u);
}

TEST_F(RenderCommandQueueTest, EightThreadsPostingFirstTimeAtOnce) {
  RenderCommandQueue& queue = RenderCommandQueue::Instance();
  const uint32_t lists_before = queue.ListCount();
  constexpr uint32_t kThreads = 8, kPosts = 200;
  std::atomic<uint32_t> ready{0};
  std::atomic<bool> go{false};
  std::vector<uint32_t> thread_ids(kThreads);
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      thread_ids[t] = host::os::CurrentThreadId();
      ready.fetch_add(1);
      while (!go.load()) std::this_thread::yield();
      for (uint32_t i = 0; i < kPosts; ++i) PostNote(t, i);
    });
  }
  while (ready.load() != kThreads) std::this_thread::yield();
  go.store(true);
  for (auto& th : threads) th.join();

  ASSERT_EQ(queue.ListCount(), lists_before + kThreads);
  // Registration order of the new lists, as tags.
  std::vector<uint32_t> registered;
  for (uint32_t i = lists_before; i < lists_before + kThreads; ++i) {
    const uint32_t owner = queue.ListAt(i)->owner_thread();
    for (uint32_t t = 0; t < kThreads; ++t)
      if (thread_ids[t] == owner) registered.push_back(t);
  }
  ASSERT_EQ(registered.size(), kThreads);

  EXPECT_EQ(queue.ExecuteAll(), kThreads * kPosts);
  ASSERT_EQ(g_log.size(), kThreads * kPosts);
  for (uint32_t k = 0; k < kThreads; ++k) {
    for (uint32_t i = 0; i < kPosts; ++i) {
      const Entry& e = g_log[k * kPosts + i];
      EXPECT_EQ(e.tag, registered[k]);
      EXPECT_EQ(e.sequence, i);
    }
  }
}

TEST_F(RenderCommandQueueTest, RegistryGrowsByHalf) {
  // Each new posting thread adds one list; the array grows to max(count + 1,
  // capacity + capacity / 2), 8 at first: 8 -> 12 -> 18 -> 27.
  RenderCommandQueue& queue = RenderCommandQueue::Instance();
  uint32_t capacity = queue.ListCapacity();
  for (int t = 0; t < 20; ++t) {
    const uint32_t before = queue.ListCount();
    std::thread([] { PostNote(3, 0); }).join();
    ASSERT_EQ(queue.ListCount(), before + 1);
    uint32_t expected = capacity;
    if (before == capacity) expected = capacity == 0 ? 8 : std::max(capacity + 1, capacity + capacity / 2);
    EXPECT_EQ(queue.ListCapacity(), expected) << "after " << before + 1 << " lists";
    capacity = queue.ListCapacity();
  }
  queue.ExecuteAll();
}

TEST_F(RenderCommandQueueTest, PostDuringReplayLandsInTheNextOne) {
  RenderCommandQueue& queue = RenderCommandQueue::Instance();
  // A poster thread keeps posting numbered commands while the main thread replays.
  // Every command runs exactly once, in posting order, across the replays.
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> posted{0};
  std::thread poster([&] {
    uint32_t i = 0;
    while (!stop.load(std::memory_order_relaxed)) {
      PostNote(9, i++);
      posted.store(i, std::memory_order_release);
    }
  });
  uint32_t replays = 0;
  while (posted.load(std::memory_order_acquire) < 20000 || replays < 50) {
    queue.ExecuteAll();
    ++replays;
  }
  stop.store(true);
  poster.join();
  queue.ExecuteAll();
  const uint32_t total = posted.load();
  ASSERT_EQ(g_log.size(), total);
  for (uint32_t i = 0; i < total; ++i) ASSERT_EQ(g_log[i].sequence, i);
}

TEST_F(RenderCommandQueueTest, CommandPostedByACommandRunsNextReplay) {
  struct Chain {
    void operator()(Note& n) const {
      g_log.push_back({n.tag, n.sequence});
      if (n.sequence < 3) PostNote(n.tag, n.sequence + 1);
    }
  };
  PostRenderCommand(Note{5, 0}, Chain{});
  RenderCommandQueue::Instance().ExecuteAll();
  EXPECT_EQ(g_log.size(), 1u);
  RenderCommandQueue::Instance().ExecuteAll();
  EXPECT_EQ(g_log.size(), 2u);
}

}  // namespace
}  // namespace mirra
