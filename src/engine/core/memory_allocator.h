#pragma once
// A named engine heap: forwards every allocator call, its name included, to the
// backing allocator and carries the category bit of the heap.
#include <cstdint>

#include "runtime/memory/allocator.h"

namespace zk {

class MemoryAllocator : public qor::memory::AllocatorBase {
 public:
  MemoryAllocator(qor::memory::AllocatorBase* backing, uint64_t category_bit, const char* name)
      : backing_(backing), category_bit_(category_bit) {
    name_.Set(name);
  }
  ~MemoryAllocator() override = default;
  MemoryAllocator(const MemoryAllocator&) = delete;
  MemoryAllocator& operator=(const MemoryAllocator&) = delete;

  void* Allocate(uint64_t size, uint32_t alignment) override { return backing_->Allocate(size, alignment); }
  void* Reallocate(void* pointer, uint64_t size, uint32_t alignment) override {
    return backing_->Reallocate(pointer, size, alignment);
  }
  void Free(void* pointer) override { backing_->Free(pointer); }
  bool IsThreadSafe() const override { return backing_->IsThreadSafe(); }
  const char* GetName() const override { return backing_->GetName(); }
  void SetName(const char* name) override { backing_->SetName(name); }

  qor::memory::AllocatorBase* backing() const { return backing_; }
  uint64_t category_bit() const { return category_bit_; }
  // The heap's own name ("__zk__", "system", ...), at most 30 characters.
  const char* heap_name() const { return name_.text; }

 private:
  qor::memory::AllocatorBase* backing_;
  uint64_t category_bit_;
  qor::memory::AllocatorNameBuffer<31> name_;
};

}  // namespace zk
