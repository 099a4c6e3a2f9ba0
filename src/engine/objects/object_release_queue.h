#pragma once
// Deferred deletion of detached engine objects: a ring of tables of 512 entries.
// Objects pushed during a frame are deleted at the start of a later layer pass, one
// table per pass, the oldest first. Push may run on any thread and never fails.
#include <cstdint>

#include "engine/util/spin_word.h"

namespace zk {

class EngineObject;

class ObjectReleaseQueue {
 public:
  static constexpr uint32_t kTableCapacity = 512;
  static constexpr uint32_t kInitialTables = 64;

  struct DiscardedObjectTable {
    DiscardedObjectTable* previous;
    DiscardedObjectTable* next;
    uint32_t capacity;
    uint32_t count;
    EngineObject** entries;
  };

  ObjectReleaseQueue();
  // Deletes whatever is still queued, then the tables.
  ~ObjectReleaseQueue();
  ObjectReleaseQueue(const ObjectReleaseQueue&) = delete;
  ObjectReleaseQueue& operator=(const ObjectReleaseQueue&) = delete;

  void Push(EngineObject* object);
  // Deletes the read table's objects and moves the read table on (unless it is the
  // write table); with `full`, deletes everything queued, including objects queued by
  // the destructors that run, and leaves read and write on the same table. Objects are
  // deleted outside the spin word, so their destructors may detach further objects.
  void Release(bool full);

  uint32_t table_count() const { return table_count_; }
  uint32_t queued();  // objects waiting, over all tables

 private:
  static DiscardedObjectTable* NewTable();
  void InsertTableAfterWrite();
  // Takes the table's entries out under the spin word, swapping in the spare array;
  // returns the taken array and its count.
  EngineObject** TakeEntries(DiscardedObjectTable* table, uint32_t* count);
  void DeleteEntries(EngineObject** entries, uint32_t count);

  DiscardedObjectTable* write_;
  DiscardedObjectTable* read_;
  SpinWord spin_;
  EngineObject** spare_;  // an empty entry array swapped with a table being emptied
  uint32_t table_count_ = 0;
};

}  // namespace zk
