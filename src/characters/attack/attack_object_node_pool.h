#pragma once
// The attack-object container's allocator: blocks of up to kBlockSize bytes (its manage
// nodes and the table's list nodes) come from chunks it keeps and reuses, so spawning and
// removing objects leaves the heap alone once warm; anything larger goes to the parent.
// Not thread-safe: the container calls it only under its lock.
#include <cstdint>

#include "runtime/memory/allocator.h"

namespace app::actor {

class AttackObjectNodePool final : public qor::memory::AllocatorBase {
 public:
  static constexpr uint64_t kBlockSize = 128;
  static constexpr uint32_t kBlocksPerChunk = 1024;
  static constexpr uint32_t kMaxChunks = 8;

  explicit AttackObjectNodePool(qor::memory::AllocatorBase* parent) : parent_(parent) {}
  ~AttackObjectNodePool() override;
  AttackObjectNodePool(const AttackObjectNodePool&) = delete;
  AttackObjectNodePool& operator=(const AttackObjectNodePool&) = delete;

  void* Allocate(uint64_t size, uint32_t alignment) override;
  void* Reallocate(void* pointer, uint64_t size, uint32_t alignment) override;
  void Free(void* pointer) override;
  bool IsThreadSafe() const override { return false; }
  const char* GetName() const override { return "AttackObjectNodePool"; }
  void SetName(const char*) override {}

  uint32_t chunk_count() const { return chunk_count_; }

 private:
  struct FreeBlock {
    FreeBlock* next;
  };
  bool Owns(const void* pointer) const;
  bool Grow();

  qor::memory::AllocatorBase* parent_;
  uint8_t* chunks_[kMaxChunks] = {};
  uint32_t chunk_count_ = 0;
  FreeBlock* free_ = nullptr;
};

}  // namespace app::actor
