#include "runtime/memory/linear_allocator.h"

#include "runtime/memory/allocator.h"
#include "runtime/memory/size_arithmetic.h"

namespace qor::memory {

bool LinearAllocator::Grow(uint64_t request) {
  if (request > kMaxRequest) return false;
  uint64_t bytes = request + sizeof(Chunk);
  const uint64_t granularity = GetSystemMemoryInfo().allocation_granularity;
  if (bytes < granularity) bytes = granularity;
  auto* chunk = static_cast<Chunk*>(qor::memory::Allocate(bytes));
  if (chunk == nullptr) return false;
  chunk->usable = bytes - sizeof(Chunk);
  chunk->previous = chunk_;
  chunk_ = chunk;
  cursor_ = chunk->data();
  end_ = cursor_ + chunk->usable;
  return true;
}

uint64_t LinearAllocator::Rewind(Chunk* marker) {
  while (chunk_ != nullptr && chunk_ != marker) {
    Chunk* previous = chunk_->previous;
    qor::memory::Free(chunk_);
    chunk_ = previous;
  }
  if (chunk_ == nullptr) {
    cursor_ = end_ = nullptr;
    return 0;
  }
  cursor_ = chunk_->data();
  end_ = cursor_ + chunk_->usable;
  return chunk_->usable;
}

void* LinearAllocator::Allocate(uint64_t n, uint32_t alignment) {
  if (n > kMaxRequest) return nullptr;
  uint64_t a = 8;
  while (a < alignment) a <<= 1;
  auto place = [&]() -> std::byte* {
    if (cursor_ == nullptr) return nullptr;
    const uintptr_t at = AlignUp(reinterpret_cast<uintptr_t>(cursor_), a);
    if (at + n > reinterpret_cast<uintptr_t>(end_)) return nullptr;
    return reinterpret_cast<std::byte*>(at);
  };
  std::byte* at = place();
  if (at == nullptr) {
    if (!Grow(n + a)) return nullptr;
    at = place();
  }
  cursor_ = at + n;
  return at;
}

}  // namespace qor::memory
