#pragma once
// Reader-writer lock of the shared engine structures. Owners are threads: the write
// owner may take read holds and further write holds; a thread holding only a read hold
// must release it before asking for the write lock (there is no upgrade).
//
// One atomic word holds the read-hold count and the write bit, so an uncontended read
// hold costs one atomic exchange to take and one to release. Waiters yield and retry;
// a writer waits for every read hold to go, and readers do not queue behind a waiting
// writer.
#include <atomic>
#include <cstdint>

namespace zk {

class ReaderWriterLock {
 public:
  static constexpr uint32_t kNoOwner = 0xFFFFFFFFu;

  ReaderWriterLock() = default;
  ReaderWriterLock(const ReaderWriterLock&) = delete;
  ReaderWriterLock& operator=(const ReaderWriterLock&) = delete;

  // Waits while another thread holds the write lock.
  void LockRead() {
    if (!TryLockReadFree()) LockReadSlow();
  }
  void UnlockRead() { state_.fetch_sub(1, std::memory_order_release); }
  // Waits while any read hold or another thread's write hold exists.
  void LockWrite();
  void UnlockWrite();

  // As the Lock calls, but answer false instead of waiting for other holders.
  bool TryLockRead();
  bool TryLockWrite();

  int32_t readers() const { return static_cast<int32_t>(state_.load(std::memory_order_acquire) & kReaderMask); }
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
  static constexpr uint32_t kWriteBit = 0x80000000u;
  static constexpr uint32_t kReaderMask = ~kWriteBit;

  // Adds a read hold while no write hold exists: the common case, kept inline.
  bool TryLockReadFree() {
    uint32_t s = state_.load(std::memory_order_relaxed);
    while ((s & kWriteBit) == 0) {
      if (state_.compare_exchange_weak(s, s + 1, std::memory_order_acquire, std::memory_order_relaxed)) return true;
    }
    return false;
  }
  void LockReadSlow();

  // Read-hold count (low bits) and the write bit.
  std::atomic<uint32_t> state_{0};
  // The write owner's thread and hold depth; both are changed only by the owner.
  std::atomic<uint32_t> owner_{kNoOwner};
  std::atomic<int32_t> write_depth_{0};
};

}  // namespace zk
