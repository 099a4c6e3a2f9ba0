#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/util/critical_section_lock.h"
#include "engine/util/reader_writer_lock.h"
#include "host/os/sync.h"

namespace zk {
namespace {

// Runs `body` on a second thread and waits for it.
template <typename Body>
void OnOtherThread(Body&& body) {
  std::thread other(std::forward<Body>(body));
  other.join();
}

TEST(CriticalSectionLock, ReentersOnItsThreadAndExcludesOthers) {
  CriticalSectionLock lock;
  CriticalSectionLock::Guard outer;
  CriticalSectionLock::Acquire(&lock, &outer);
  EXPECT_TRUE(outer.taken);
  CriticalSectionLock::Guard inner;
  CriticalSectionLock::Acquire(&lock, &inner);
  EXPECT_FALSE(inner.taken);
  CriticalSectionLock::Release(&inner);
  EXPECT_TRUE(lock.IsOwnedByCurrentThread());

  OnOtherThread([&] {
    CriticalSectionLock::Guard guard;
    EXPECT_FALSE(CriticalSectionLock::TryAcquire(&lock, &guard));
    EXPECT_FALSE(lock.IsOwnedByCurrentThread());
    // Releasing a guard that took nothing leaves the owner's hold alone.
    CriticalSectionLock::Release(&guard);
  });
  EXPECT_TRUE(lock.IsOwnedByCurrentThread());
  CriticalSectionLock::Release(&outer);
  EXPECT_FALSE(lock.IsOwnedByCurrentThread());

  OnOtherThread([&] {
    CriticalSectionLock::Guard guard;
    EXPECT_TRUE(CriticalSectionLock::TryAcquire(&lock, &guard));
    EXPECT_TRUE(guard.taken);
    CriticalSectionLock::Release(&guard);
  });
}

TEST(CriticalSectionLock, ThreadsOutsideTheTaskSystemAreDistinctOwners) {
  CriticalSectionLock lock;
  host::os::Event held(true, false);
  host::os::Event done(true, false);
  std::atomic<bool> second_passed{false};
  std::thread first([&] {
    CriticalSectionLock::Scoped scope(lock);
    held.Set();
    done.Wait();
  });
  held.Wait();
  std::thread second([&] {
    CriticalSectionLock::Guard guard;
    second_passed = CriticalSectionLock::TryAcquire(&lock, &guard);
    CriticalSectionLock::Release(&guard);
  });
  second.join();
  EXPECT_FALSE(second_passed.load());
  done.Set();
  first.join();
}

TEST(CriticalSectionLock, SerialisesCounting) {
  CriticalSectionLock lock;
  int64_t total = 0;
  std::thread threads[4];
  for (auto& t : threads) {
    t = std::thread([&] {
      for (int i = 0; i < 5000; ++i) {
        CriticalSectionLock::Scoped outer(lock);
        CriticalSectionLock::Scoped nested(lock);
        ++total;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(total, 20000);
}

TEST(ReaderWriterLock, ReadersShareAndExcludeWriters) {
  ReaderWriterLock lock;
  lock.LockRead();
  OnOtherThread([&] {
    EXPECT_TRUE(lock.TryLockRead());
    EXPECT_EQ(lock.readers(), 2);
    lock.UnlockRead();
    EXPECT_FALSE(lock.TryLockWrite());
  });
  lock.UnlockRead();
  OnOtherThread([&] {
    EXPECT_TRUE(lock.TryLockWrite());
    lock.UnlockWrite();
  });
  EXPECT_EQ(lock.readers(), 0);
  EXPECT_EQ(lock.write_depth(), 0);
}

TEST(ReaderWriterLock, WriterReentersAndTakesReadHolds) {
  ReaderWriterLock lock;
  lock.LockWrite();
  lock.LockWrite();
  EXPECT_EQ(lock.write_depth(), 2);
  lock.LockRead();
  EXPECT_EQ(lock.readers(), 1);
  lock.UnlockRead();
  // Releasing the read hold keeps the write hold.
  EXPECT_TRUE(lock.IsWriteOwnedByCurrentThread());
  OnOtherThread([&] {
    EXPECT_FALSE(lock.TryLockRead());
    EXPECT_FALSE(lock.TryLockWrite());
    EXPECT_FALSE(lock.IsWriteOwnedByCurrentThread());
  });
  lock.UnlockWrite();
  EXPECT_TRUE(lock.IsWriteOwnedByCurrentThread());
  OnOtherThread([&] { EXPECT_FALSE(lock.TryLockRead()); });
  lock.UnlockWrite();
  EXPECT_FALSE(lock.IsWriteOwnedByCurrentThread());
  OnOtherThread([&] {
    EXPECT_TRUE(lock.TryLockRead());
    lock.UnlockRead();
  });
}

TEST(ReaderWriterLock, ReadHoldIsNotUpgraded) {
  ReaderWriterLock lock;
  lock.LockRead();
  // Only the write owner passes its own holds; a reader is refused like anyone else.
  EXPECT_FALSE(lock.TryLockWrite());
  lock.UnlockRead();
  EXPECT_TRUE(lock.TryLockWrite());
  lock.UnlockWrite();
}

// A reader arriving while another thread writes has asked for the lock but holds
// nothing until the write hold goes; then it really holds a read hold.
TEST(ReaderWriterLock, BlockedReaderProceedsAfterTheWriter) {
  ReaderWriterLock lock;
  lock.LockWrite();
  std::atomic<bool> asking{false};
  std::atomic<bool> reading{false};
  std::atomic<bool> done{false};
  std::thread reader([&] {
    asking = true;
    lock.LockRead();
    reading = true;
    while (!done) std::this_thread::yield();
    lock.UnlockRead();
  });
  while (!asking) std::this_thread::yield();
  // Plenty of chances for a reader that is not held back to get through.
  for (int i = 0; i < 20000 && !reading; ++i) std::this_thread::yield();
  EXPECT_FALSE(reading.load());
  EXPECT_EQ(lock.readers(), 0);
  lock.UnlockWrite();
  while (!reading) std::this_thread::yield();
  EXPECT_EQ(lock.readers(), 1);
  EXPECT_FALSE(lock.TryLockWrite()) << "the reader's hold keeps the writer out";
  done = true;
  reader.join();
  EXPECT_TRUE(lock.TryLockWrite());
  lock.UnlockWrite();
}

TEST(ReaderWriterLock, WritersNeverOverlapReaders) {
  ReaderWriterLock lock;
  std::atomic<int> inside_readers{0};
  std::atomic<int> inside_writers{0};
  std::atomic<int> violations{0};
  int64_t value = 0;
  std::thread threads[4];
  for (int t = 0; t < 4; ++t) {
    threads[t] = std::thread([&, t] {
      for (int i = 0; i < 2000; ++i) {
        if ((i + t) % 4 == 0) {
          ReaderWriterLock::WriteScope write(lock);
          if (inside_writers.fetch_add(1) != 0 || inside_readers.load() != 0) ++violations;
          ++value;
          inside_writers.fetch_sub(1);
        } else {
          ReaderWriterLock::ReadScope read(lock);
          inside_readers.fetch_add(1);
          if (inside_writers.load() != 0) ++violations;
          [[maybe_unused]] volatile int64_t seen = value;
          inside_readers.fetch_sub(1);
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(violations.load(), 0);
  EXPECT_EQ(value, 2000);
}

// More threads than the lock has reader slots: the extra ones count their holds in the
// shared word, and every hold still keeps writers out.
TEST(ReaderWriterLock, ThreadsBeyondTheReaderSlotsShareAndExcludeWriters) {
  ReaderWriterLock lock;
  constexpr int kThreads = ReaderWriterLock::kReaderSlots + 8;
  std::atomic<int> holding{0};
  std::atomic<bool> release{false};
  std::atomic<int> answered{0};
  std::atomic<int> refused_while_written{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      lock.LockRead();
      lock.LockRead();  // nested
      lock.UnlockRead();
      ++holding;
      while (!release) std::this_thread::yield();
      lock.UnlockRead();
      // Once every thread has let go, main takes the write hold; each must be refused.
      while (lock.write_depth() == 0) std::this_thread::yield();
      if (lock.TryLockRead()) {
        lock.UnlockRead();
      } else {
        ++refused_while_written;
      }
      ++answered;
    });
  }
  while (holding < kThreads) std::this_thread::yield();
  EXPECT_EQ(lock.readers(), kThreads);
  EXPECT_FALSE(lock.TryLockWrite());
  release = true;
  lock.LockWrite();
  EXPECT_EQ(lock.readers(), 0);
  while (answered < kThreads) std::this_thread::yield();
  EXPECT_EQ(refused_while_written.load(), kThreads);
  lock.UnlockWrite();
  for (auto& t : threads) t.join();
  EXPECT_EQ(lock.readers(), 0);
}

// Readers that keep taking holds on every thread must not keep a writer out, and no
// reader may be inside while it writes. More readers than processors (under taskset, or
// on a busy machine) means readers lose their processor while they hold. The writes run
// on their own thread and are counted at a deadline; the readers then stop, so a writer
// they keep out fails the test instead of hanging it.
TEST(ReaderWriterLock, WriterGetsThroughAStreamOfReaders) {
  ReaderWriterLock lock;
  constexpr int kReaders = 8;
  constexpr int kWrites = 200;
  std::atomic<bool> writing{false};
  std::atomic<bool> stop{false};
  std::atomic<int> violations{0};
  std::atomic<int> started{0};
  std::atomic<int> writes{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < kReaders; ++t) {
    readers.emplace_back([&] {
      ++started;
      while (!stop.load(std::memory_order_relaxed)) {
        ReaderWriterLock::ReadScope read(lock);
        if (writing.load(std::memory_order_relaxed)) ++violations;
        // Holds far longer than the gaps between them: the readers almost always
        // overlap, so a writer waiting for a moment without any would wait forever.
        [[maybe_unused]] volatile int sink = 0;
        for (int spin = 0; spin < 200; ++spin) sink = spin;
      }
    });
  }
  while (started < kReaders) std::this_thread::yield();
  std::thread writer([&] {
    for (int i = 0; i < kWrites && !stop.load(std::memory_order_relaxed); ++i) {
      ReaderWriterLock::WriteScope write(lock);
      writing.store(true, std::memory_order_relaxed);
      writing.store(false, std::memory_order_relaxed);
      writes.fetch_add(1, std::memory_order_relaxed);
    }
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (writes.load() < kWrites && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const int written_in_time = writes.load();
  stop = true;
  writer.join();
  for (auto& t : readers) t.join();
  EXPECT_EQ(written_in_time, kWrites) << "the writer was kept out by the readers";
  EXPECT_EQ(violations.load(), 0);
}

// While a writer waits for a reader, that reader's further holds pass, and a first hold
// the reader waits for on another thread is let in too: neither deadlocks.
TEST(ReaderWriterLock, WaitingWriterLetsHeldAndAwaitedReadersThrough) {
  ReaderWriterLock lock;
  std::atomic<bool> writer_asking{false};
  std::atomic<bool> written{false};
  lock.LockRead();
  std::thread writer([&] {
    writer_asking = true;
    lock.LockWrite();
    written = true;
    lock.UnlockWrite();
  });
  while (!writer_asking) std::this_thread::yield();
  for (int i = 0; i < 1000; ++i) std::this_thread::yield();
  EXPECT_FALSE(written.load());
  // Further holds of this thread.
  lock.LockRead();
  EXPECT_TRUE(lock.TryLockRead());
  lock.UnlockRead();
  lock.UnlockRead();
  // A first hold on another thread that this reader waits for.
  std::atomic<bool> other_read{false};
  std::thread other([&] {
    ReaderWriterLock::ReadScope read(lock);
    other_read = true;
  });
  other.join();
  EXPECT_TRUE(other_read.load());
  EXPECT_FALSE(written.load()) << "the writer got in under a read hold";
  lock.UnlockRead();
  writer.join();
  EXPECT_TRUE(written.load());
  EXPECT_EQ(lock.readers(), 0);
}

// A write owner without a reader slot counts its read holds in the shared word; ending
// its write hold must keep them, so writers stay out until it lets go.
TEST(ReaderWriterLock, SlotlessWriteOwnerKeepsItsReadHoldsAfterTheWriteHold) {
  ReaderWriterLock lock;
  ReaderWriterLock slot_taker;
  constexpr int kThreads = ReaderWriterLock::kReaderSlots + 1;
  std::atomic<int> ready{0};
  std::atomic<bool> done{false};
  std::atomic<int> slotless{0};
  std::atomic<int> checked{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      // A read hold hands this thread a slot while there is one; the threads stay alive,
      // so at least one of them has none.
      slot_taker.LockRead();
      slot_taker.UnlockRead();
      const bool has_slot = reader_slot::current != ReaderWriterLock::kReaderSlots + 1;
      ++ready;
      while (ready < kThreads) std::this_thread::yield();
      if (!has_slot && slotless.fetch_add(1) == 0) {
        lock.LockWrite();
        lock.LockRead();
        lock.UnlockWrite();
        EXPECT_EQ(lock.readers(), 1);
        EXPECT_EQ(lock.write_depth(), 0);
        OnOtherThread([&] { EXPECT_FALSE(lock.TryLockWrite()) << "the read hold was lost"; });
        lock.UnlockRead();
        OnOtherThread([&] {
          EXPECT_TRUE(lock.TryLockWrite());
          lock.UnlockWrite();
        });
        ++checked;
      }
      while (!done) std::this_thread::yield();
    });
  }
  while (ready < kThreads) std::this_thread::yield();
  done = true;  // the slots stay taken until every thread has counted itself ready
  for (auto& t : threads) t.join();
  EXPECT_GT(slotless.load(), 0);
  EXPECT_EQ(checked.load(), 1);
  EXPECT_EQ(lock.readers(), 0);
}

}  // namespace
}  // namespace zk
