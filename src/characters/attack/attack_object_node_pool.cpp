#include "characters/attack/attack_object_node_pool.h"

#include <cstring>

namespace app::actor {

namespace {
constexpr uint64_t kChunkBytes = AttackObjectNodePool::kBlockSize * AttackObjectNodePool::kBlocksPerChunk;
}

AttackObjectNodePool::~AttackObjectNodePool() {
  for (uint32_t i = 0; i < chunk_count_; ++i) parent_->Free(chunks_[i]);
}

bool AttackObjectNodePool::Owns(const void* pointer) const {
  const auto* p = static_cast<const uint8_t*>(pointer);
  for (uint32_t i = 0; i < chunk_count_; ++i)
    if (p >= chunks_[i] && p < chunks_[i] + kChunkBytes) return true;
  return false;
}

bool AttackObjectNodePool::Grow() {
  if (chunk_count_ == kMaxChunks) return false;
  auto* chunk = static_cast<uint8_t*>(parent_->Allocate(kChunkBytes, 64));
  if (chunk == nullptr) return false;
  chunks_[chunk_count_++] = chunk;
  for (uint32_t i = kBlocksPerChunk; i-- > 0;) {
    auto* block = reinterpret_cast<FreeBlock*>(chunk + i * kBlockSize);
    block->next = free_;
    free_ = block;
  }
  return true;
}

void* AttackObjectNodePool::Allocate(uint64_t size, uint32_t alignment) {
  if (size > kBlockSize || alignment > 64) return parent_->Allocate(size, alignment);
  if (free_ == nullptr && !Grow()) return parent_->Allocate(size, alignment);
  FreeBlock* block = free_;
  free_ = block->next;
  return block;
}

void* AttackObjectNodePool::Reallocate(void* pointer, uint64_t size, uint32_t alignment) {
  if (pointer == nullptr) return Allocate(size, alignment);
  if (size == 0) {
    Free(pointer);
    return nullptr;
  }
  if (!Owns(pointer)) return parent_->Reallocate(pointer, size, alignment);
  if (size <= kBlockSize && alignment <= 64) return pointer;
  void* moved = parent_->Allocate(size, alignment);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, pointer, kBlockSize);
  Free(pointer);
  return moved;
}

void AttackObjectNodePool::Free(void* pointer) {
  if (pointer == nullptr) return;
  if (!Owns(pointer)) {
    parent_->Free(pointer);
    return;
  }
  auto* block = static_cast<FreeBlock*>(pointer);
  block->next = free_;
  free_ = block;
}

}  // namespace app::actor
