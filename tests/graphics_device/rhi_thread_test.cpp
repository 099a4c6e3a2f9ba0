#include "graphics_device/rhi_thread.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "graphics_device/context_pool.h"
#include "runtime/async/event_pool.h"

namespace qor::gfx {
namespace {

// A record that notes (submitter, sequence) in a log only the RHI thread writes.
struct LogRecord {
  CommandRecord base;
  std::vector<std::pair<int, int>>* log;
  int submitter;
  int sequence;
};

void Note(CommandRecord* r) {
  auto* rec = reinterpret_cast<LogRecord*>(r);
  rec->log->emplace_back(rec->submitter, rec->sequence);
}

ContextPool::PoolItem* LoggingList(std::vector<std::pair<int, int>>* log, int submitter, int sequence) {
  ContextPool::PoolItem* list = GlobalContextPool().AcquireList();
  auto* rec = reinterpret_cast<LogRecord*>(list->Append(sizeof(LogRecord)));
  rec->base.execute = &Note;
  rec->log = log;
  rec->submitter = submitter;
  rec->sequence = sequence;
  return list;
}

class RhiThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(thread_.StartRunnable(&rhi_, 65536, -1, qor::async::kAllProcessors, "RHI Thread"));
  }
  void TearDown() override {
    thread_.Join();
    FlipCommandLists();  // recycle the lists the tests handed out
    FlipCommandLists();
  }
  void WaitUntilAsleep(uint64_t sleeps) {
    while (rhi_.sleeps() < sleeps) std::this_thread::yield();
  }

  RHIThread rhi_;
  qor::async::Thread thread_;
  std::vector<std::pair<int, int>> log_;
};

TEST_F(RhiThreadTest, BatchesArePerformedInSubmissionOrderAcrossSleeps) {
  qor::async::EventRecord* done = qor::async::EventPool::Instance().Acquire(qor::async::EventPool::kAutoReset);
  for (int round = 0; round < 3; ++round) {
    WaitUntilAsleep(static_cast<uint64_t>(round) + 1);  // the queue is closed: the next push must wake it
    for (int i = 0; i < 20; ++i) SubmitCommandBatch(&rhi_, LoggingList(&log_, 0, round * 20 + i), i == 19 ? done : nullptr);
    done->event.Wait();
  }
  qor::async::EventPool::Instance().Return(done);
  // The last batch's event is set while it is performed, before the count moves on:
  // read the count once the thread has ended.
  thread_.Join();
  ASSERT_EQ(log_.size(), 60u);
  for (int i = 0; i < 60; ++i) EXPECT_EQ(log_[i].second, i);
  EXPECT_EQ(rhi_.batches_performed(), 60u);
}

TEST_F(RhiThreadTest, ConcurrentSubmittersKeepTheirOwnOrder) {
  constexpr int kPerSubmitter = 300;
  auto submit = [this](int who) {
    qor::async::EventRecord* done = qor::async::EventPool::Instance().Acquire(qor::async::EventPool::kAutoReset);
    for (int i = 0; i < kPerSubmitter; ++i) {
      SubmitCommandBatch(&rhi_, LoggingList(&log_, who, i), i == kPerSubmitter - 1 ? done : nullptr);
    }
    done->event.Wait();
    qor::async::EventPool::Instance().Return(done);
  };
  std::thread a(submit, 1), b(submit, 2);
  a.join();
  b.join();
  ASSERT_EQ(log_.size(), 2u * kPerSubmitter);
  int next[3] = {0, 0, 0};
  for (const auto& [who, seq] : log_) {
    ASSERT_EQ(seq, next[who]) << "submitter " << who;
    ++next[who];
  }
}

TEST_F(RhiThreadTest, StopStillPerformsSubmittedBatches) {
  std::vector<qor::async::EventRecord*> events;
  for (int i = 0; i < 10; ++i) {
    events.push_back(qor::async::EventPool::Instance().Acquire(qor::async::EventPool::kManualReset));
    SubmitCommandBatch(&rhi_, LoggingList(&log_, 0, i), events.back());
  }
  thread_.Join();
  EXPECT_EQ(log_.size(), 10u);
  for (qor::async::EventRecord* e : events) {
    EXPECT_TRUE(e->event.IsSet());
    qor::async::EventPool::Instance().Return(e);
  }
}

}  // namespace
}  // namespace qor::gfx
