#include "runtime/memory/thread_scratch_allocator.h"

#include <cassert>
#include <cstdlib>
#include <mutex>
#include <new>

#include "host/os/tls.h"

namespace qor::memory {
namespace {

host::os::TlsSlot g_slot = host::os::kInvalidTlsSlot;
std::once_flag g_slot_once;

// Gives the thread's scratch instance and its chunks back when the thread ends.
struct ThreadExitRelease {
  bool armed = false;
  ~ThreadExitRelease();
};
thread_local ThreadExitRelease t_release;

}  // namespace

void ThreadScratchAllocator::CreateSlot() {
  std::call_once(g_slot_once, [] { g_slot = host::os::AllocTls(); });
}

ThreadScratchAllocator* ThreadScratchAllocator::Current() {
  CreateSlot();
  auto* current = static_cast<ThreadScratchAllocator*>(host::os::GetTls(g_slot));
  if (current != nullptr) return current;
  void* storage = std::malloc(sizeof(ThreadScratchAllocator));
  if (storage == nullptr) return nullptr;
  current = ::new (storage) ThreadScratchAllocator();
  if (!host::os::SetTls(g_slot, current)) {
    current->~ThreadScratchAllocator();
    std::free(storage);
    return nullptr;
  }
  t_release.armed = true;
  return current;
}

void ThreadScratchAllocator::ReleaseCurrent() {
  auto* current = static_cast<ThreadScratchAllocator*>(host::os::GetTls(g_slot));
  if (current == nullptr) return;
  host::os::SetTls(g_slot, nullptr);
  current->~ThreadScratchAllocator();
  std::free(current);
}

ThreadExitRelease::~ThreadExitRelease() {
  if (armed) ThreadScratchAllocator::ReleaseCurrent();
}

ScratchScope::ScratchScope(ThreadScratchAllocator* allocator) : allocator_(allocator) {
  if (allocator_ == nullptr) return;
  chunk_ = allocator_->current_chunk();
  cursor_ = allocator_->cursor();
  previous_ = allocator_->scope_;
  allocator_->scope_ = this;
  ++allocator_->depth_;
}

ScratchScope::~ScratchScope() {
  if (allocator_ == nullptr) return;
  assert(allocator_->scope_ == this && "scratch scopes must nest strictly");
  LinearAllocator::Chunk* keep = chunk_;
  std::byte* cursor = cursor_;
  if (keep == nullptr && allocator_->current_chunk() != nullptr) {
    // The scope began with no chunk: keep the thread's oldest chunk, emptied, so a warm
    // thread's scopes do not go back to the global allocator every time.
    keep = allocator_->current_chunk();
    while (keep->previous != nullptr) keep = keep->previous;
    cursor = keep->data();
  }
  if (allocator_->current_chunk() != keep) allocator_->Rewind(keep);
  allocator_->set_cursor(cursor);
  allocator_->scope_ = previous_;
  --allocator_->depth_;
}

}  // namespace qor::memory
