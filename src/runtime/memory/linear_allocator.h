#pragma once
// Chunked bump allocator over the global allocator. Nothing is freed individually:
// Rewind gives chunks back down to a marker chunk.
#include <cstddef>
#include <cstdint>

#include "runtime/memory/size_arithmetic.h"

namespace qor::memory {

class LinearAllocator {
 public:
  // A chunk starts with this header; its data follows.
  struct Chunk {
    uint64_t usable;
    Chunk* previous;
    std::byte* data() { return reinterpret_cast<std::byte*>(this + 1); }
  };
  static_assert(sizeof(Chunk) == 16);

  LinearAllocator() = default;
  ~LinearAllocator() { Rewind(nullptr); }
  LinearAllocator(const LinearAllocator&) = delete;
  LinearAllocator& operator=(const LinearAllocator&) = delete;

  // Takes a chunk of max(request + 16, allocation granularity) bytes from the global
  // allocator, links it in front and moves the cursor to its data. False when the
  // global allocator has no memory; the allocator is then unchanged.
  bool Grow(uint64_t request);
  // Frees chunks until `marker` is the current chunk and resets cursor and end to the
  // marker's data; answers the marker's usable size. A null marker frees every chunk
  // and clears cursor and end.
  uint64_t Rewind(Chunk* marker);

  // Aligns the cursor up (to 8 or `alignment`) and bumps it, growing by n + alignment
  // when the chunk has no room. Null when the global allocator has no memory.
  void* Allocate(uint64_t n, uint32_t alignment = 8);
  template <typename T>
  T* AllocateArray(uint64_t count) {
    if (count > kMaxRequest / sizeof(T)) return nullptr;
    return static_cast<T*>(Allocate(count * sizeof(T), alignof(T) > 8 ? alignof(T) : 8));
  }

  Chunk* current_chunk() const { return chunk_; }
  std::byte* cursor() const { return cursor_; }
  std::byte* end() const { return end_; }
  void set_cursor(std::byte* cursor) { cursor_ = cursor; }

 private:
  Chunk* chunk_ = nullptr;
  std::byte* cursor_ = nullptr;
  std::byte* end_ = nullptr;
};

}  // namespace qor::memory
