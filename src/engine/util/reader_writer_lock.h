#pragma once
// Reader-writer lock of the shared engine structures. Owners are threads: the write
// owner may take read holds and further write holds; a thread holding only a read hold
// must release it before asking for the write lock (there is no upgrade).
#include <cstdint>

#include "runtime/async/critical_section.h"

namespace zk {

class ReaderWriterLock {
 public:
  static constexpr uint32_t kNoOwner = 0xFFFFFFFFu;

  ReaderWriterLock() = default;
  ReaderWriterLock(const ReaderWriterLock&) = delete;
  ReaderWriterLock& operator=(const ReaderWriterLock&) = delete;

  // Waits while another thread holds the write lock.
  void LockRead();
  void UnlockRead();
  // Waits while any read hold or another thread's write hold exists.
  void LockWrite();
  void UnlockWrite();

  // As the Lock calls, but answer false instead of waiting for other holders.
  bool TryLockRead();
  bool TryLockWrite();

  int32_t readers();
  int32_t write_depth();
  bool IsWriteOwnedByCurrentThread();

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
  // Leaves and re-enters the section so the current holders can finish.
  void Wait();

  qor::async::CriticalSection section_{4000};
  // Guarded by section_.
  int32_t readers_ = 0;
  int32_t write_depth_ = 0;
  uint32_t owner_ = kNoOwner;
};

}  // namespace zk
