#include "engine/util/reader_writer_lock.h"

#include <algorithm>
#include <bit>
#include <chrono>

#include "host/os/clock.h"
#include "host/os/thread.h"
#include "runtime/async/spin_wait.h"

namespace zk {
namespace {

constexpr uint32_t kNoSlot = ReaderWriterLock::kReaderSlots;
static_assert(kNoSlot == 64, "the slots in use are one 64-bit word");

// Pauses a writer holding its claim waits for the readers it found, and pauses a waiter
// spends between looks before it yields its processor.
constexpr uint32_t kDrainSpins = 4096;
constexpr uint32_t kPausesBeforeYield = 256;

// Claims a writer gives up after its pauses before it keeps one: a reader that outlasts
// them has most likely lost its processor, and new readers let in meanwhile overlap the
// next claim, so a writer that kept giving up would never get in. A kept claim waits,
// yielding, for the first kept time, twice as long after each further give-up, up to the
// longest; it still ends, since a reader it waits for may be waiting for another
// thread's first read hold.
constexpr uint32_t kClaimsGivenUpBeforeKeeping = 4;
constexpr std::chrono::microseconds kFirstKeptClaim{1000};
constexpr std::chrono::microseconds kLongestKeptClaim{64000};

// The time a claim is kept after `given_up` (at least kClaimsGivenUpBeforeKeeping) claims
// were given up.
std::chrono::microseconds KeptClaim(uint32_t given_up) {
  const uint32_t doublings = std::min<uint32_t>(given_up - kClaimsGivenUpBeforeKeeping, 7);
  return std::min(kFirstKeptClaim * (int64_t{1} << doublings), kLongestKeptClaim);
}

std::atomic<uint64_t> g_slots_in_use{0};
// One more than the highest slot ever handed out: writers check the slots below it.
std::atomic<uint32_t> g_slot_limit{0};

// Gives the slot back when its thread ends. Holds taken after that (by other
// thread-local objects' destructors) go to the shared word.
struct SlotRelease {
  uint32_t slot;
  ~SlotRelease() {
    reader_slot::current = kNoSlot + 1;
    g_slots_in_use.fetch_and(~(uint64_t{1} << slot), std::memory_order_release);
  }
};

// Spins, then yields, between the looks of a waiter.
class Backoff {
 public:
  void Pause() {
    if (pauses_ < kPausesBeforeYield) {
      for (uint32_t i = 0; i <= pauses_; ++i) qor::async::CpuPause();
      pauses_ = pauses_ * 2 + 1;
    } else {
      host::os::Yield();
    }
  }

 private:
  uint32_t pauses_ = 0;
};

}  // namespace

uint32_t ReaderWriterLock::AssignSlot() {
  uint64_t used = g_slots_in_use.load(std::memory_order_relaxed);
  while (used != ~uint64_t{0}) {
    const auto slot = static_cast<uint32_t>(std::countr_one(used));
    if (g_slots_in_use.compare_exchange_weak(used, used | (uint64_t{1} << slot), std::memory_order_acquire,
                                             std::memory_order_relaxed)) {
      // Sequentially consistent, and before the slot's first hold: a writer that claims
      // a lock after that hold was announced also sees the slot within its limit.
      uint32_t limit = g_slot_limit.load(std::memory_order_seq_cst);
      while (limit <= slot && !g_slot_limit.compare_exchange_weak(limit, slot + 1, std::memory_order_seq_cst)) {
      }
      static thread_local SlotRelease release{slot};
      reader_slot::current = slot + 1;
      return slot;
    }
  }
  reader_slot::current = kNoSlot + 1;
  return kNoSlot;
}

int ReaderWriterLock::TryLockReadOnce(uint32_t slot) {
  if (slot < kReaderSlots) {
    std::atomic<uint32_t>& held = slots_[slot].held;
    const uint32_t n = held.load(std::memory_order_relaxed);
    // A further hold passes any writer: none can own the lock while this one stands.
    if (n != 0) {
      held.store(n + 1, std::memory_order_relaxed);
      return 1;
    }
  }
  const uint32_t self = host::os::CurrentThreadId();
  uint32_t s = state_.load(std::memory_order_acquire);
  if ((s & kWriteBit) != 0) {
    // Only this thread stores its own id in owner_, so the comparison cannot pass for
    // another thread's hold; the owner's read holds need no check.
    if (owner_.load(std::memory_order_relaxed) != self) return 0;
    if (slot < kReaderSlots) {
      slots_[slot].held.store(1, std::memory_order_relaxed);
    } else {
      state_.fetch_add(1, std::memory_order_relaxed);
    }
    return 1;
  }
  if ((s & kClaimBit) != 0) return -1;
  if (slot >= kReaderSlots) {
    return state_.compare_exchange_weak(s, s + 1, std::memory_order_acquire, std::memory_order_relaxed) ? 1 : -1;
  }
  std::atomic<uint32_t>& held = slots_[slot].held;
  held.store(1, std::memory_order_seq_cst);
  if ((state_.load(std::memory_order_seq_cst) & kWriteBits) == 0) return 1;
  // Released, not relaxed: a writer that reads this 0 must also see this thread's
  // earlier holds end.
  held.store(0, std::memory_order_release);
  return -1;
}

void ReaderWriterLock::LockReadSlow(uint32_t slot) {
  Backoff backoff;
  while (TryLockReadOnce(slot) != 1) backoff.Pause();
}

bool ReaderWriterLock::TryLockRead() {
  const uint32_t slot = CurrentSlot();
  Backoff backoff;
  for (;;) {
    const int taken = TryLockReadOnce(slot);
    if (taken >= 0) return taken == 1;
    // A claiming writer holds nothing yet: wait for its answer.
    backoff.Pause();
  }
}

int ReaderWriterLock::TryLockWriteOnce(uint32_t self, uint32_t spins, uint32_t* waited_slot) {
  // Claiming needs no holds in the shared word and no other writer; while the claim
  // stands none can be added there, and no thread's first hold in a slot passes.
  uint32_t expected = 0;
  if (!state_.compare_exchange_strong(expected, kClaimBit, std::memory_order_seq_cst, std::memory_order_relaxed))
    return 0;
  const uint32_t limit = g_slot_limit.load(std::memory_order_seq_cst);
  uint32_t budget = spins;
  for (uint32_t slot = 0; slot < limit; ++slot) {
    const std::atomic<uint32_t>& held = slots_[slot].held;
    while (held.load(std::memory_order_seq_cst) != 0) {
      if (budget == 0) {
        state_.store(0, std::memory_order_release);
        *waited_slot = slot;
        return -1;
      }
      --budget;
      qor::async::CpuPause();
    }
  }
  TakeClaimedWrite(self);
  return 1;
}

int ReaderWriterLock::TryLockWriteKept(uint32_t self, uint32_t spins, std::chrono::microseconds keep,
                                       uint32_t* waited_slot) {
  uint32_t expected = 0;
  if (!state_.compare_exchange_strong(expected, kClaimBit, std::memory_order_seq_cst, std::memory_order_relaxed))
    return 0;
  const uint32_t limit = g_slot_limit.load(std::memory_order_seq_cst);
  uint32_t budget = spins;
  // The steady clock, not the host's counter: a test's manual clock must not hold a
  // writer's claim.
  const auto kept_until = std::chrono::steady_clock::now() + keep;
  for (uint32_t slot = 0; slot < limit; ++slot) {
    const std::atomic<uint32_t>& held = slots_[slot].held;
    while (held.load(std::memory_order_seq_cst) != 0) {
      if (budget != 0) {
        --budget;
        qor::async::CpuPause();
        continue;
      }
      if (std::chrono::steady_clock::now() >= kept_until) {
        state_.store(0, std::memory_order_release);
        *waited_slot = slot;
        return -1;
      }
      host::os::Yield();
    }
  }
  TakeClaimedWrite(self);
  return 1;
}

void ReaderWriterLock::LockWrite() {
  const uint32_t self = host::os::CurrentThreadId();
  if (owner_.load(std::memory_order_relaxed) == self) {
    write_depth_.store(write_depth_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    return;
  }
  Backoff backoff;
  uint32_t given_up = 0;
  for (;;) {
    uint32_t waited = 0;
    const int taken = given_up < kClaimsGivenUpBeforeKeeping
                          ? TryLockWriteOnce(self, kDrainSpins, &waited)
                          : TryLockWriteKept(self, kDrainSpins, KeptClaim(given_up), &waited);
    if (taken == 1) return;
    if (taken == 0) {
      backoff.Pause();
      continue;
    }
    ++given_up;
    // The reader held on too long: let new readers in for a moment (the reader may be
    // waiting for one of them), or until that reader lets go, then claim again.
    Backoff unclaimed;
    for (uint32_t i = 0; i < kDrainSpins / kPausesBeforeYield &&
                         slots_[waited].held.load(std::memory_order_acquire) != 0;
         ++i) {
      unclaimed.Pause();
    }
  }
}

bool ReaderWriterLock::TryLockWrite() {
  const uint32_t self = host::os::CurrentThreadId();
  if (owner_.load(std::memory_order_relaxed) == self) {
    write_depth_.store(write_depth_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    return true;
  }
  uint32_t waited = 0;
  return TryLockWriteOnce(self, 0, &waited) == 1;
}

void ReaderWriterLock::UnlockWrite() {
  const int32_t depth = write_depth_.load(std::memory_order_relaxed) - 1;
  write_depth_.store(depth, std::memory_order_release);
  if (depth != 0) return;
  owner_.store(kNoOwner, std::memory_order_relaxed);
  // While the write bit stands only the owner changes the shared word (other threads'
  // first holds and claims are refused), so a release store ends the hold; read holds
  // the owner keeps in the shared word stay counted.
  state_.store(state_.load(std::memory_order_relaxed) & ~kWriteBit, std::memory_order_release);
}

int32_t ReaderWriterLock::readers() const {
  uint32_t n = state_.load(std::memory_order_acquire) & ~kWriteBits;
  const uint32_t limit = g_slot_limit.load(std::memory_order_acquire);
  for (uint32_t slot = 0; slot < limit; ++slot) n += slots_[slot].held.load(std::memory_order_acquire);
  return static_cast<int32_t>(n);
}

bool ReaderWriterLock::IsWriteOwnedByCurrentThread() const {
  return owner_.load(std::memory_order_relaxed) == host::os::CurrentThreadId();
}

}  // namespace zk
