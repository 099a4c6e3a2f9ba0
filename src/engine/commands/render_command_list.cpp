#include "engine/commands/render_command_list.h"

#include <new>

#include "host/os/clock.h"
#include "host/os/thread.h"

namespace mirra {

void RenderCommandList::Batch::Rewind() {
  memory.Rewind(nullptr);
  head = nullptr;
  tail = &head;
  count = 0;
}

RenderCommandList::RenderCommandList()
    : active_(&batches_[0]), owner_thread_(host::os::CurrentThreadId()) {}

RenderCommandList::~RenderCommandList() = default;

RenderCommand* RenderCommandList::Begin(uint32_t size) {
  // A null active batch means "owner busy". Only the replay swaps the active batch
  // and it never leaves it null, so the owner always receives a batch here.
  open_ = active_.exchange(nullptr, std::memory_order_acquire);
  void* memory = open_->memory.Allocate(size < sizeof(RenderCommand) ? sizeof(RenderCommand) : size, 8);
  if (memory == nullptr) {
    active_.store(open_, std::memory_order_release);
    open_ = nullptr;
    throw std::bad_alloc();
  }
  auto* record = static_cast<RenderCommand*>(memory);
  record->execute = nullptr;
  record->next = nullptr;
  return record;
}

void RenderCommandList::Commit(RenderCommand* record) {
  Batch* b = open_;
  record->next = nullptr;
  *b->tail = record;
  b->tail = &record->next;
  ++b->count;
  open_ = nullptr;
  count_.fetch_add(1, std::memory_order_relaxed);
  active_.store(b, std::memory_order_release);
}

uint32_t RenderCommandList::Replay() {
  Batch* taken = active_.load(std::memory_order_acquire);
  for (;;) {
    while (taken == nullptr) {
      // The owner is between Begin and Commit of one record: a short wait.
      host::os::Yield();
      taken = active_.load(std::memory_order_acquire);
    }
    Batch* spare = taken == &batches_[0] ? &batches_[1] : &batches_[0];
    if (active_.compare_exchange_weak(taken, spare, std::memory_order_acq_rel, std::memory_order_acquire)) break;
  }
  count_.fetch_sub(taken->count, std::memory_order_relaxed);
  uint32_t ran = 0;
  for (RenderCommand* r = taken->head; r != nullptr;) {
    RenderCommand* next = r->next;
    if (r->execute != nullptr) r->execute(r);  // a record committed without a function is skipped
    r = next;
    ++ran;
  }
  taken->Rewind();
  return ran;
}

}  // namespace mirra
