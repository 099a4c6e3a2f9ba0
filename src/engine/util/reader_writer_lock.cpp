#include "engine/util/reader_writer_lock.h"

#include <bit>

#include "host/os/clock.h"
#include "host/os/thread.h"

namespace zk {
namespace {

constexpr uint32_t kNoSlot = ReaderWriterLock::kReaderSlots;
static_assert(kNoSlot == 64, "the slots in use are one 64-bit word");

std::atomic<uint64_t> g_slots_in_use{0};

// Gives the slot back when its thread ends. Holds taken after that (by other
// thread-local objects' destructors) go to the shared word.
struct SlotRelease {
  uint32_t slot;
  ~SlotRelease() {
    reader_slot::current = kNoSlot + 1;
    g_slots_in_use.fetch_and(~(uint64_t{1} << slot), std::memory_order_release);
  }
};

}  // namespace

uint32_t ReaderWriterLock::AssignSlot() {
  uint64_t used = g_slots_in_use.load(std::memory_order_relaxed);
  while (used != ~uint64_t{0}) {
    const auto slot = static_cast<uint32_t>(std::countr_one(used));
    if (g_slots_in_use.compare_exchange_weak(used, used | (uint64_t{1} << slot), std::memory_order_acquire,
                                             std::memory_order_relaxed)) {
      static thread_local SlotRelease release{slot};
      reader_slot::current = slot + 1;
      return slot;
    }
  }
  reader_slot::current = kNoSlot + 1;
  return kNoSlot;
}

int ReaderWriterLock::TryLockReadOnce(uint32_t slot) {
  const uint32_t self = host::os::CurrentThreadId();
  uint32_t s = state_.load(std::memory_order_acquire);
  if ((s & kWriteBit) != 0) {
    // Only this thread stores its own id in owner_, so the comparison cannot pass for
    // another thread's hold; the owner's read holds need no check.
    if (owner_.load(std::memory_order_relaxed) != self) return 0;
    if (slot < kReaderSlots) {
      slots_[slot].store(slots_[slot].load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    } else {
      state_.fetch_add(1, std::memory_order_relaxed);
    }
    return 1;
  }
  if ((s & kClaimBit) != 0) return -1;
  if (slot >= kReaderSlots) {
    return state_.compare_exchange_weak(s, s + 1, std::memory_order_acquire, std::memory_order_relaxed) ? 1 : -1;
  }
  std::atomic<uint32_t>& held = slots_[slot];
  const uint32_t n = held.load(std::memory_order_relaxed);
  if (n != 0) {
    held.store(n + 1, std::memory_order_relaxed);
    return 1;
  }
  held.store(1, std::memory_order_seq_cst);
  if ((state_.load(std::memory_order_seq_cst) & kWriteBits) == 0) return 1;
  // Released, not relaxed: a writer that reads this 0 must also see this thread's
  // earlier holds end.
  held.store(0, std::memory_order_release);
  return -1;
}

void ReaderWriterLock::LockReadSlow(uint32_t slot) {
  while (TryLockReadOnce(slot) != 1) host::os::Yield();
}

bool ReaderWriterLock::TryLockRead() {
  const uint32_t slot = CurrentSlot();
  for (;;) {
    const int taken = TryLockReadOnce(slot);
    if (taken >= 0) return taken == 1;
    // A writer checking the slots holds nothing yet: wait for its answer.
    host::os::Yield();
  }
}

void ReaderWriterLock::LockWrite() {
  while (!TryLockWrite()) host::os::Yield();
}

bool ReaderWriterLock::TryLockWrite() {
  const uint32_t self = host::os::CurrentThreadId();
  if (owner_.load(std::memory_order_relaxed) == self) {
    write_depth_.store(write_depth_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    return true;
  }
  // Claiming needs no holds in the shared word and no other writer; while the claim
  // stands none can be added there.
  uint32_t expected = 0;
  if (!state_.compare_exchange_strong(expected, kClaimBit, std::memory_order_seq_cst, std::memory_order_relaxed))
    return false;
  for (const std::atomic<uint32_t>& held : slots_) {
    if (held.load(std::memory_order_seq_cst) != 0) {
      state_.store(0, std::memory_order_release);
      return false;
    }
  }
  owner_.store(self, std::memory_order_relaxed);
  write_depth_.store(1, std::memory_order_release);
  state_.store(kWriteBit, std::memory_order_release);
  return true;
}

void ReaderWriterLock::UnlockWrite() {
  const int32_t depth = write_depth_.load(std::memory_order_relaxed) - 1;
  write_depth_.store(depth, std::memory_order_release);
  if (depth != 0) return;
  owner_.store(kNoOwner, std::memory_order_relaxed);
  // Read holds the owner keeps in the shared word stay counted.
  state_.fetch_and(~kWriteBit, std::memory_order_release);
}

int32_t ReaderWriterLock::readers() const {
  uint32_t n = state_.load(std::memory_order_acquire) & ~kWriteBits;
  for (const std::atomic<uint32_t>& held : slots_) n += held.load(std::memory_order_acquire);
  return static_cast<int32_t>(n);
}

bool ReaderWriterLock::IsWriteOwnedByCurrentThread() const {
  return owner_.load(std::memory_order_relaxed) == host::os::CurrentThreadId();
}

}  // namespace zk
