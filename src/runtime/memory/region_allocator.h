#pragma once
// First-fit allocator over one region handed to it, or a forwarder to a pair of
// allocation callbacks when it has no region.
#include <cstddef>
#include <cstdint>

#include "runtime/async/critical_section.h"
#include "runtime/memory/allocator.h"

namespace qor::memory {

class Allocator final : public AllocatorBase {
 public:
  using AllocateCallback = void* (*)(uint64_t size, uint32_t alignment);
  using FreeCallback = void (*)(void* raw);

  static constexpr uint16_t kTagStart = 0x2222;
  static constexpr uint16_t kTagEnd = 0x3333;
  static constexpr uint16_t kTagUsed = 0x4444;
  static constexpr uint16_t kTagFree = 0x5555;
  static constexpr uint64_t kHeaderBytes = 64;
  static constexpr uint32_t kMinAlignment = 8;
  // A remainder or alignment gap smaller than this stays part of the used block.
  static constexpr uint64_t kMinSplitBytes = 8 + kHeaderBytes;

  // Every block in the region begins with this header.
  struct BlockHeader {
    uint16_t tag;
    uint16_t gap;  // bytes between the header and the data
    uint32_t serial;
    uint64_t size;  // including the header
    BlockHeader* prev_free;
    BlockHeader* next_free;
    uint8_t reserved[32];
  };
  static_assert(sizeof(BlockHeader) == kHeaderBytes);

  Allocator();
  // A region-less allocator that forwards every request to the callbacks.
  Allocator(AllocateCallback allocate, FreeCallback free, const char* name);
  ~Allocator() override = default;
  Allocator(const Allocator&) = delete;
  Allocator& operator=(const Allocator&) = delete;

  // Lays out `region` as a start sentinel, one free block and an end sentinel. Without a
  // region, or one too small for the sentinels and a block, there are no blocks and the
  // name is cleared.
  void Initialize(void* region, uint64_t size, const char* name);

  void* Allocate(uint64_t size, uint32_t alignment) override;
  // Not supported: always null.
  void* Reallocate(void* pointer, uint64_t size, uint32_t alignment) override;
  void Free(void* pointer) override;
  bool IsThreadSafe() const override { return lock_flag_; }
  const char* GetName() const override { return name_.text; }
  void SetName(const char* name) override { name_.Set(name); }

  // Take the critical section in Allocate and Free.
  void SetLocking(bool on) { lock_flag_ = on; }
  // Asked when the region has no room; blocks it gives are freed back to it.
  void SetFallbackAllocator(AllocatorBase* fallback) { fallback_ = fallback; }

  uint32_t number() const { return number_; }
  bool initialised() const { return initialised_; }
  // True when `pointer` lies inside the region.
  bool Owns(const void* pointer) const;

  // Calls visit(offset from the region start, size) for each free block in list order.
  template <typename Visit>
  void ForEachFreeBlock(Visit&& visit) const {
    if (!initialised_) return;
    for (const BlockHeader* b = first_->next_free; b != end_; b = b->next_free) {
      visit(static_cast<uint64_t>(reinterpret_cast<const std::byte*>(b) - region_), b->size);
    }
  }

 private:
  void* AllocateInRegion(uint64_t size, uint64_t alignment);
  void FreeInRegion(void* pointer);
  void Lock() {
    if (lock_flag_) lock_.Enter();
  }
  void Unlock() {
    if (lock_flag_) lock_.Leave();
  }

  bool lock_flag_ = false;
  bool initialised_ = false;
  std::byte* region_ = nullptr;
  uint64_t region_size_ = 0;
  AllocatorBase* fallback_ = nullptr;
  BlockHeader* first_ = nullptr;  // start sentinel
  BlockHeader* end_ = nullptr;    // end sentinel
  AllocateCallback allocate_ = nullptr;
  FreeCallback free_ = nullptr;
  uint32_t number_;
  qor::async::CriticalSection lock_{4000};
  AllocatorNameBuffer<kNameCapacity> name_;
};

}  // namespace qor::memory
