#pragma once
// One thread's list of render commands. Only the owning thread appends; the replay
// on the main thread detaches the whole chain at once, so a record being written
// while the replay runs simply lands in the next replay.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "runtime/memory/linear_allocator.h"

namespace mirra {

// Header of every record; the command's payload follows it, 8-byte aligned.
struct RenderCommand {
  void (*execute)(RenderCommand* self);
  RenderCommand* next;
};

class RenderCommandList {
 public:
  RenderCommandList();
  ~RenderCommandList();
  RenderCommandList(const RenderCommandList&) = delete;
  RenderCommandList& operator=(const RenderCommandList&) = delete;

  // Reserves a record of `size` bytes (header included) at the end of the list.
  // The caller writes `execute` and the payload and then calls Commit; until then the
  // record is invisible to the replay. Begin/Commit pairs do not nest.
  RenderCommand* Begin(uint32_t size);
  void Commit(RenderCommand* record);

  // Posts a command whose payload is `payload`: `run(payload&)` runs at the replay,
  // then the payload is destroyed.
  template <class Payload, class Run>
  void Post(Payload&& payload, Run) {
    using P = std::decay_t<Payload>;
    static_assert(std::is_empty_v<Run>, "the command function must carry no state");
    struct Record {
      RenderCommand header;
      P payload;
    };
    static_assert(alignof(Record) <= 8, "render commands are 8-byte aligned");
    auto* raw = Begin(sizeof(Record));
    auto* record = reinterpret_cast<Record*>(raw);
    new (&record->payload) P(std::forward<Payload>(payload));
    record->header.execute = [](RenderCommand* self) {
      auto* r = reinterpret_cast<Record*>(self);
      Run{}(r->payload);
      r->payload.~P();
    };
    Commit(raw);
  }

  // Detaches every committed record, runs them in posting order and returns their
  // memory. Returns the number of records run. Only the replaying thread calls it.
  uint32_t Replay();

  // Records committed since the last replay.
  uint32_t count() const { return count_.load(std::memory_order_relaxed); }
  // Kernel id of the thread that owns the list.
  uint32_t owner_thread() const { return owner_thread_; }

 private:
  // The records and the memory they live in. A list has two: the owner fills one
  // while the other waits empty for the next swap.
  struct Batch {
    RenderCommand* head = nullptr;
    RenderCommand** tail = &head;
    qor::memory::LinearAllocator memory;  // chunks from the global allocator
    uint32_t count = 0;
    void Rewind();  // every chunk goes back to the global allocator
  };

  Batch batches_[2];
  // The batch the owner appends to, or kBusy while a Begin/Commit is in progress.
  std::atomic<Batch*> active_;
  Batch* open_ = nullptr;  // owner only: the batch taken by Begin
  std::atomic<uint32_t> count_{0};
  uint32_t owner_thread_;
};

}  // namespace mirra
