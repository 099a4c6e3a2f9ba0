#pragma once
// Serialises every call into an allocator that is not thread-safe.
#include "runtime/async/critical_section.h"
#include "runtime/memory/allocator.h"

namespace qor::memory {

class AllocatorThreadSafeProxy final : public AllocatorBase {
 public:
  explicit AllocatorThreadSafeProxy(AllocatorBase* wrapped) : wrapped_(wrapped) {}
  AllocatorThreadSafeProxy(const AllocatorThreadSafeProxy&) = delete;
  AllocatorThreadSafeProxy& operator=(const AllocatorThreadSafeProxy&) = delete;

  void* Allocate(uint64_t size, uint32_t alignment) override {
    lock_.Enter();
    void* result = wrapped_->Allocate(size, alignment);
    lock_.Leave();
    return result;
  }
  void* Reallocate(void* pointer, uint64_t size, uint32_t alignment) override {
    lock_.Enter();
    void* result = wrapped_->Reallocate(pointer, size, alignment);
    lock_.Leave();
    return result;
  }
  void Free(void* pointer) override {
    lock_.Enter();
    wrapped_->Free(pointer);
    lock_.Leave();
  }
  bool IsThreadSafe() const override { return true; }
  const char* GetName() const override { return wrapped_->GetName(); }
  // The name belongs to the wrapped allocator.
  void SetName(const char*) override {}

  AllocatorBase* wrapped() const { return wrapped_; }

 private:
  AllocatorBase* wrapped_;
  qor::async::CriticalSection lock_{4000};
};

}  // namespace qor::memory
