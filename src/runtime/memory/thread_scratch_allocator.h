#pragma once
// Each thread's own linear allocator for short-lived memory, used in strictly nested
// scopes: what a scope takes is valid until that scope ends. The thread keeps its first
// chunk between scopes; chunks added inside a scope go back when it ends.
#include <cstdint>

#include "runtime/memory/linear_allocator.h"

namespace qor::memory {

class ScratchScope;

class ThreadScratchAllocator : public LinearAllocator {
 public:
  // The calling thread's instance, made on its first use and released when the thread
  // ends. Null only when the C runtime heap is exhausted.
  static ThreadScratchAllocator* Current();
  // Creates the thread-local slot; Current() does so too when it is missing.
  static void CreateSlot();
  // Frees the calling thread's instance and its chunks; runs when a thread ends.
  static void ReleaseCurrent();

  ScratchScope* scope() const { return scope_; }
  uint32_t depth() const { return depth_; }

 private:
  friend class ScratchScope;
  ThreadScratchAllocator() = default;

  ScratchScope* scope_ = nullptr;
  uint32_t depth_ = 0;
};

class ScratchScope {
 public:
  explicit ScratchScope(ThreadScratchAllocator* allocator = ThreadScratchAllocator::Current());
  ~ScratchScope();
  ScratchScope(const ScratchScope&) = delete;
  ScratchScope& operator=(const ScratchScope&) = delete;

  void* Allocate(uint64_t n, uint32_t alignment = 8) {
    return allocator_ == nullptr ? nullptr : allocator_->Allocate(n, alignment);
  }
  template <typename T>
  T* AllocateArray(uint64_t count) {
    return allocator_ == nullptr ? nullptr : allocator_->AllocateArray<T>(count);
  }
  ThreadScratchAllocator* allocator() const { return allocator_; }

 private:
  ThreadScratchAllocator* allocator_;
  LinearAllocator::Chunk* chunk_ = nullptr;
  std::byte* cursor_ = nullptr;
  ScratchScope* previous_ = nullptr;
};

}  // namespace qor::memory
