#include "renderer/render_command_list.h"

#include <cstdlib>

#include "host/os/clock.h"
#include "host/os/thread.h"

namespace mirra {

namespace {
constexpr size_t kChunkSize = 64 * 1024;
}  // namespace

struct RenderCommandList::Chunk {
  Chunk* previous;
  size_t size;  // usable bytes after the header
  std::byte* data() { return reinterpret_cast<std::byte*>(this + 1); }
};
static_assert(sizeof(void*) == 8 && alignof(std::max_align_t) >= 8);

void* RenderCommandList::Batch::Allocate(size_t size) {
  auto aligned = [](std::byte* p) {
    return reinterpret_cast<std::byte*>((reinterpret_cast<uintptr_t>(p) + 7) & ~uintptr_t{7});
  };
  std::byte* at = cursor ? aligned(cursor) : nullptr;
  if (at == nullptr || size > static_cast<size_t>(end - at)) {
    // A record larger than the usual chunk gets a chunk of its own size.
    const size_t usable = size + 8 > kChunkSize ? size + 8 : kChunkSize;
    auto* c = static_cast<Chunk*>(::operator new(sizeof(Chunk) + usable));
    c->previous = chunk;
    c->size = usable;
    chunk = c;
    end = c->data() + usable;
    at = aligned(c->data());
  }
  cursor = at + size;
  return at;
}

void RenderCommandList::Batch::Rewind() {
  while (chunk != nullptr && chunk->previous != nullptr) {
    Chunk* previous = chunk->previous;
    ::operator delete(chunk);
    chunk = previous;
  }
  cursor = chunk ? chunk->data() : nullptr;
  end = chunk ? chunk->data() + chunk->size : nullptr;
  head = nullptr;
  tail = &head;
  count = 0;
}

void RenderCommandList::Batch::Free() {
  Rewind();
  ::operator delete(chunk);
  chunk = nullptr;
  cursor = end = nullptr;
}

RenderCommandList::RenderCommandList()
    : active_(&batches_[0]), owner_thread_(host::os::CurrentThreadId()) {}

RenderCommandList::~RenderCommandList() {
  batches_[0].Free();
  batches_[1].Free();
}

RenderCommand* RenderCommandList::Begin(uint32_t size) {
  // A null active batch means "owner busy". Only the replay swaps the active batch
  // and it never leaves it null, so the owner always receives a batch here.
  open_ = active_.exchange(nullptr, std::memory_order_acquire);
  auto* record = static_cast<RenderCommand*>(open_->Allocate(size < sizeof(RenderCommand) ? sizeof(RenderCommand) : size));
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
    r->execute(r);
    r = next;
    ++ran;
  }
  taken->Rewind();
  return ran;
}

}  // namespace mirra
