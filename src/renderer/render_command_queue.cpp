#include "renderer/render_command_queue.h"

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
  if (!lock_.TryEnter()) lock_.Enter();
  if (lists_.size() == lists_.capacity()) {
    const size_t capacity = lists_.capacity();
    const size_t grown = capacity == 0 ? 8 : capacity + capacity / 2;
    lists_.reserve(grown > capacity + 1 ? grown : capacity + 1);
  }
  lists_.push_back(list);
  lock_.Leave();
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
  const auto n = static_cast<uint32_t>(lists_.size());
  lock_.Leave();
  return n;
}

RenderCommandList* RenderCommandQueue::ListAt(uint32_t index) {
  lock_.Enter();
  RenderCommandList* list = index < lists_.size() ? lists_[index] : nullptr;
  lock_.Leave();
  return list;
}

}  // namespace mirra
