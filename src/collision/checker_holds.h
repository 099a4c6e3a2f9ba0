#pragma once
// The collision checker's lock holds: read and write holds on its reader-writer lock for
// a scope, and the mark of a thread running one of the checker's update stages. The
// update holds the write lock while it waits for its stage tasks, so a look-up from
// their callbacks must not wait for a read hold: the table does not change during the
// stages, and such a look-up reads it without one.
#include "engine/util/reader_writer_lock.h"

namespace zk {

class CollisionChecker;

class ReadHold {
 public:
  explicit ReadHold(ReaderWriterLock& lock) : lock_(lock) { lock_.LockRead(); }
  ~ReadHold() { lock_.UnlockRead(); }
  ReadHold(const ReadHold&) = delete;
  ReadHold& operator=(const ReadHold&) = delete;

 private:
  ReaderWriterLock& lock_;
};

class WriteHold {
 public:
  explicit WriteHold(ReaderWriterLock& lock) : lock_(lock) { lock_.LockWrite(); }
  ~WriteHold() { lock_.UnlockWrite(); }
  WriteHold(const WriteHold&) = delete;
  WriteHold& operator=(const WriteHold&) = delete;

 private:
  ReaderWriterLock& lock_;
};

// Marks the calling thread as running a stage of `checker`'s update for a scope.
class StageScope {
 public:
  explicit StageScope(const CollisionChecker* checker);
  ~StageScope();
  StageScope(const StageScope&) = delete;
  StageScope& operator=(const StageScope&) = delete;

  // True on a thread inside a stage of `checker`'s update.
  static bool IsStageOf(const CollisionChecker* checker);

 private:
  const CollisionChecker* saved_;
};

}  // namespace zk
