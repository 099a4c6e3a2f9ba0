#pragma once
// A named engine heap: forwards every allocator call, its name included, to the
// backing allocator and carries the category bit of the heap. Our own addition: it
// counts the blocks it has given and not yet taken back, and their usable bytes when the
// backing allocator is a binning allocator (0 bytes over any other), so a run can read
// each heap's live size. Every heap forwards to the same backing allocator, so a block
// may be returned through any heap or the global functions; a heap counts what passes
// through it (it cannot tell which heap gave a block), and its counts stop at zero, so a
// block freed through a heap other than its own never wraps them.
#include <atomic>
#include <cstdint>

#include "runtime/memory/allocator.h"
#include "runtime/memory/binning_allocator.h"

namespace zk {

class MemoryAllocator : public qor::memory::AllocatorBase {
 public:
  MemoryAllocator(qor::memory::AllocatorBase* backing, uint64_t category_bit, const char* name)
      : backing_(backing), binning_(dynamic_cast<qor::memory::BinningAllocatorBase*>(backing)),
        category_bit_(category_bit) {
    name_.Set(name);
  }
  ~MemoryAllocator() override = default;
  MemoryAllocator(const MemoryAllocator&) = delete;
  MemoryAllocator& operator=(const MemoryAllocator&) = delete;

  void* Allocate(uint64_t size, uint32_t alignment) override {
    void* block = backing_->Allocate(size, alignment);
    if (block != nullptr) Count(1, BlockBytes(block));
    return block;
  }
  void* Reallocate(void* pointer, uint64_t size, uint32_t alignment) override {
    const uint64_t before = pointer != nullptr ? BlockBytes(pointer) : 0;
    void* block = backing_->Reallocate(pointer, size, alignment);
    if (pointer == nullptr) {
      if (block != nullptr) Count(1, BlockBytes(block));
    } else if (size == 0) {
      Uncount(1, before);
    } else if (block != nullptr) {
      // A failed move keeps the old block.
      const uint64_t after = BlockBytes(block);
      if (after >= before) {
        Count(0, after - before);
      } else {
        Uncount(0, before - after);
      }
    }
    return block;
  }
  void Free(void* pointer) override {
    if (pointer == nullptr) return;
    Uncount(1, BlockBytes(pointer));
    backing_->Free(pointer);
  }
  bool IsThreadSafe() const override { return backing_->IsThreadSafe(); }
  const char* GetName() const override { return backing_->GetName(); }
  void SetName(const char* name) override { backing_->SetName(name); }

  qor::memory::AllocatorBase* backing() const { return backing_; }
  uint64_t category_bit() const { return category_bit_; }
  // The heap's own name ("__zk__", "system", ...), at most 30 characters.
  const char* heap_name() const { return name_.text; }

  // Blocks given through this heap and not yet freed, and their usable bytes.
  uint64_t live_blocks() const { return live_blocks_.load(std::memory_order_relaxed); }
  uint64_t live_bytes() const { return live_bytes_.load(std::memory_order_relaxed); }

 private:
  uint64_t BlockBytes(const void* block) const { return binning_ != nullptr ? binning_->LiveBlockSize(block) : 0; }
  void Count(uint64_t blocks, uint64_t bytes) {
    if (blocks != 0) live_blocks_.fetch_add(blocks, std::memory_order_relaxed);
    if (bytes != 0) live_bytes_.fetch_add(bytes, std::memory_order_relaxed);
  }
  void Uncount(uint64_t blocks, uint64_t bytes) {
    TakeOff(live_blocks_, blocks);
    TakeOff(live_bytes_, bytes);
  }
  // Subtracts `n`, stopping at zero.
  static void TakeOff(std::atomic<uint64_t>& count, uint64_t n) {
    if (n == 0) return;
    uint64_t now = count.load(std::memory_order_relaxed);
    while (!count.compare_exchange_weak(now, now > n ? now - n : 0, std::memory_order_relaxed)) {
    }
  }

  qor::memory::AllocatorBase* backing_;
  qor::memory::BinningAllocatorBase* binning_;
  uint64_t category_bit_;
  qor::memory::AllocatorNameBuffer<31> name_;
  std::atomic<uint64_t> live_blocks_{0};
  std::atomic<uint64_t> live_bytes_{0};
};

}  // namespace zk
