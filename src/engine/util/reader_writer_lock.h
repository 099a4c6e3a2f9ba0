#pragma once
// Reader-writer lock of the shared engine structures. Owners are threads: the write
// owner may take read holds and further write holds; a thread holding only a read hold
// must release it before asking for the write lock (there is no upgrade). A thread that
// already holds a read hold always gets a further one, even while a writer waits.
//
// Each thread that takes read holds is given one of kReaderSlots slots, the same in every
// lock, for as long as it runs; its read holds are counted in its own slot of the lock,
// each slot on a cache line of its own, so readers on different threads write no common
// line. A first hold publishes the slot and then checks for a writer, and a writer claims
// the lock and then checks every slot handed out so far, so each sees the other (both are
// sequentially consistent): an uncontended read hold costs one atomic store to take and
// a plain store to release. Threads beyond the slots count their holds in the lock's
// shared word.
//
// A waiting writer keeps its claim while the readers it found let go, so a stream of new
// readers cannot keep it out; new first holds wait meanwhile. The wait is bounded: a
// reader it waits for may itself be waiting for another thread's first read hold, so the
// writer then lets readers in again for a while before it claims again. The first few
// claims only spin; after that the writer keeps each claim longer, yielding its processor
// to the readers it waits for, so preempted readers on a busy machine drain.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace zk {

namespace reader_slot {
// This thread's slot plus one; 0 before it asks for one.
inline thread_local uint32_t current = 0;
}  // namespace reader_slot

class ReaderWriterLock {
 public:
  static constexpr uint32_t kNoOwner = 0xFFFFFFFFu;
  static constexpr uint32_t kReaderSlots = 64;

  ReaderWriterLock() = default;
  ReaderWriterLock(const ReaderWriterLock&) = delete;
  ReaderWriterLock& operator=(const ReaderWriterLock&) = delete;

  // Waits while another thread holds the write lock (or claims it, for a first hold).
  void LockRead() {
    const uint32_t slot = CurrentSlot();
    if (slot < kReaderSlots) {
      std::atomic<uint32_t>& held = slots_[slot].held;
      const uint32_t n = held.load(std::memory_order_relaxed);
      // A thread already holding a read hold keeps every writer out: no check is needed.
      if (n != 0) {
        held.store(n + 1, std::memory_order_relaxed);
        return;
      }
      if ((state_.load(std::memory_order_relaxed) & kWriteBits) == 0) {
        held.store(1, std::memory_order_seq_cst);
        if ((state_.load(std::memory_order_seq_cst) & kWriteBits) == 0) return;
        held.store(0, std::memory_order_release);
      }
    }
    LockReadSlow(slot);
  }
  void UnlockRead() {
    const uint32_t slot = CurrentSlot();
    if (slot < kReaderSlots) {
      std::atomic<uint32_t>& held = slots_[slot].held;
      held.store(held.load(std::memory_order_relaxed) - 1, std::memory_order_release);
    } else {
      state_.fetch_sub(1, std::memory_order_release);
    }
  }
  // Waits while any read hold or another thread's write hold exists.
  void LockWrite();
  void UnlockWrite();

  // As the Lock calls, but answer false instead of waiting for other holders.
  bool TryLockRead();
  bool TryLockWrite();

  int32_t readers() const;
  int32_t write_depth() const { return write_depth_.load(std::memory_order_acquire); }
  bool IsWriteOwnedByCurrentThread() const;

  // Holds a read or write lock for a scope.
  class ReadScope {
   public:
    explicit ReadScope(ReaderWriterLock& lock) : lock_(lock) { lock_.LockRead(); }
    ~ReadScope() { lock_.UnlockRead(); }
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

   private:
    ReaderWriterLock& lock_;
  };
  class WriteScope {
   public:
    explicit WriteScope(ReaderWriterLock& lock) : lock_(lock) { lock_.LockWrite(); }
    ~WriteScope() { lock_.UnlockWrite(); }
    WriteScope(const WriteScope&) = delete;
    WriteScope& operator=(const WriteScope&) = delete;

   private:
    ReaderWriterLock& lock_;
  };

 private:
  static constexpr size_t kLine = 64;
  // A writer claiming the lock (checking or waiting for the slots), and a writer holding it.
  static constexpr uint32_t kClaimBit = 0x40000000u;
  static constexpr uint32_t kWriteBit = 0x80000000u;
  static constexpr uint32_t kWriteBits = kClaimBit | kWriteBit;

  // One slot's read holds and the rest of its line. The stride, not the alignment, keeps
  // slots apart: the lock may live in memory aligned to less than a line.
  struct SlotLine {
    std::atomic<uint32_t> held{0};
    char unused[kLine - sizeof(std::atomic<uint32_t>)];
  };
  static_assert(sizeof(SlotLine) == kLine);

  // This thread's slot, kReaderSlots when every slot is taken.
  static uint32_t CurrentSlot() {
    const uint32_t slot = reader_slot::current;
    return slot != 0 ? slot - 1 : AssignSlot();
  }
  static uint32_t AssignSlot();
  void LockReadSlow(uint32_t slot);
  // One attempt at a read hold: 1 taken, 0 refused by another thread's write hold,
  // -1 a writer claims the lock or the slot's announcement met a writer.
  int TryLockReadOnce(uint32_t slot);
  // Takes the write lock for this thread when nothing holds it (1), refuses (0) when
  // another writer holds or claims it or readers without a slot hold it, and otherwise
  // waits up to `spins` pauses for the slots' readers to let go (-1 when they did not,
  // with the slot still held in `waited_slot`).
  int TryLockWriteOnce(uint32_t self, uint32_t spins, uint32_t* waited_slot);
  // As TryLockWriteOnce, but once the pauses are spent the claim is kept, yielding, until
  // `keep` after it was made, for the readers to let go. Out of line, off the uncontended
  // path.
  [[gnu::noinline, gnu::cold]] int TryLockWriteKept(uint32_t self, uint32_t spins, std::chrono::microseconds keep,
                                                    uint32_t* waited_slot);
  // Ends a claim that found no readers in the write hold of `self`.
  void TakeClaimedWrite(uint32_t self) {
    owner_.store(self, std::memory_order_relaxed);
    write_depth_.store(1, std::memory_order_release);
    state_.store(kWriteBit, std::memory_order_release);
  }

  // The write bits and the read holds of threads without a slot; read by every reader,
  // so nothing a reader writes shares its line.
  std::atomic<uint32_t> state_{0};
  // The write owner's thread and hold depth; both are changed only by the owner.
  std::atomic<uint32_t> owner_{kNoOwner};
  std::atomic<int32_t> write_depth_{0};
  char unused_[kLine - 3 * sizeof(uint32_t)] = {};
  // Read holds per slot, each changed only by the thread given the slot.
  SlotLine slots_[kReaderSlots] = {};
};

}  // namespace zk
