#include "engine/commands/render_command_queue.h"

#include <new>

namespace mirra {

RenderCommandQueue& RenderCommandQueue::Instance() {
  // Thread-safe lazy construction; destroyed at process exit.
  static RenderCommandQueue queue;
  return queue;
}

RenderCommandQueue::RenderCommandQueue() : slot_(host::os::AllocTls()) {
  if (slot_ == host::os::kInvalidTlsSlot) throw std::bad_alloc();
}

RenderCommandQueue::~RenderCommandQueue() {
  // Threads may still hold their lists in thread-local storage; the lists live as
  // long as the process, as the registry does.
  for (RenderCommandList* list : lists_) delete list;
  host::os::FreeTls(slot_);
}

RenderCommandList& RenderCommandQueue::GetThreadList() {
  if (auto* list = static_cast<RenderCommandList*>(host::os::GetTls(slot_))) return *list;
  return Register();
}

RenderCommandList& RenderCommandQueue::Register() {
  auto* list = new RenderCommandList();
  host::os::SetTls(slot_, list);
  lock_.Enter();  // tried first, then waited for
  // Grows to max(count + 1, capacity + capacity / 2), 8 at first.
  const bool stored = lists_.PushBack(list) != nullptr;
  lock_.Leave();
  if (!stored) throw std::bad_alloc();
  return *list;
}

uint32_t RenderCommandQueue::ExecuteAll() {
  uint32_t ran = 0;
  for (uint32_t i = 0;; ++i) {
    RenderCommandList* list = ListAt(i);  // count re-read after every list
    if (list == nullptr) break;
    ran += list->Replay();
  }
  return ran;
}

uint32_t RenderCommandQueue::ListCount() {
  lock_.Enter();
  const uint32_t n = lists_.count();
  lock_.Leave();
  return n;
}

uint32_t RenderCommandQueue::ListCapacity() {
  lock_.Enter();
  const uint32_t n = lists_.capacity();
  lock_.Leave();
  return n;
}

RenderCommandList* RenderCommandQueue::ListAt(uint32_t index) {
  lock_.Enter();
  RenderCommandList* list = index < lists_.count() ? lists_[index] : nullptr;
  lock_.Leave();
  return list;
}

}  // namespace mirra
