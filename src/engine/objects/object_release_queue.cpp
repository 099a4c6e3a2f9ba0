#include "engine/objects/object_release_queue.h"

#include "engine/objects/engine_object.h"

namespace zk {

ObjectReleaseQueue::DiscardedObjectTable* ObjectReleaseQueue::NewTable() {
  auto* t = new DiscardedObjectTable{nullptr, nullptr, kTableCapacity, 0, new EngineObject*[kTableCapacity]};
  t->previous = t->next = t;
  return t;
}

ObjectReleaseQueue::ObjectReleaseQueue() : spare_(new EngineObject*[kTableCapacity]) {
  write_ = read_ = NewTable();
  table_count_ = 1;
  for (uint32_t i = 1; i < kInitialTables; ++i) InsertTableAfterWrite();
}

void ObjectReleaseQueue::InsertTableAfterWrite() {
  DiscardedObjectTable* t = NewTable();
  t->next = write_->next;
  t->previous = write_;
  write_->next->previous = t;
  write_->next = t;
  ++table_count_;
}

ObjectReleaseQueue::~ObjectReleaseQueue() {
  Release(true);
  DiscardedObjectTable* t = read_;
  t->previous->next = nullptr;  // break the ring
  while (t != nullptr) {
    DiscardedObjectTable* next = t->next;
    delete[] t->entries;
    delete t;
    t = next;
  }
  delete[] spare_;
}

void ObjectReleaseQueue::Push(EngineObject* object) {
  SpinGuard guard(spin_);
  for (;;) {
    if (write_->count < write_->capacity) {
      write_->entries[write_->count++] = object;
      return;
    }
    if (write_->next == read_) {
      // Allocating under the spin word is rare: only when 32,768 objects are waiting.
      InsertTableAfterWrite();
    }
    write_ = write_->next;
  }
}

EngineObject** ObjectReleaseQueue::TakeEntries(DiscardedObjectTable* table, uint32_t* count) {
  EngineObject** taken = table->entries;
  *count = table->count;
  table->entries = spare_;
  table->count = 0;
  spare_ = nullptr;
  return taken;
}

void ObjectReleaseQueue::DeleteEntries(EngineObject** entries, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) delete entries[i];
  SpinGuard guard(spin_);
  spare_ = entries;
}

void ObjectReleaseQueue::Release(bool full) {
  if (!full) {
    uint32_t count = 0;
    EngineObject** taken;
    {
      SpinGuard guard(spin_);
      taken = TakeEntries(read_, &count);
      if (read_ != write_) read_ = read_->next;
    }
    DeleteEntries(taken, count);
    return;
  }
  for (;;) {
    uint32_t count = 0;
    EngineObject** taken = nullptr;
    {
      SpinGuard guard(spin_);
      DiscardedObjectTable* t = read_;
      while (t->count == 0 && t != write_) t = t->next;
      if (t->count == 0) {
        write_ = read_;
        return;
      }
      taken = TakeEntries(t, &count);
    }
    DeleteEntries(taken, count);
  }
}

uint32_t ObjectReleaseQueue::queued() {
  SpinGuard guard(spin_);
  uint32_t n = 0;
  DiscardedObjectTable* t = read_;
  do {
    n += t->count;
    t = t->next;
  } while (t != read_);
  return n;
}

}  // namespace zk
