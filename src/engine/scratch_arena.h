#pragma once
// Per-thread scratch memory for strictly nested scopes: a chunked bump allocator
// whose chunks are kept for reuse, so a warm thread allocates nothing.
#include <cstddef>
#include <cstdint>

namespace zk {

class ScratchArena {
 public:
  struct Marker {
    void* chunk;
    std::byte* cursor;
  };
  static ScratchArena& ForThisThread();

  void* Allocate(size_t size, size_t alignment = 8);
  template <class T>
  T* AllocateArray(size_t count) {
    return static_cast<T*>(Allocate(count * sizeof(T), alignof(T)));
  }
  Marker Mark() const { return {chunk_, cursor_}; }
  void Rewind(const Marker& marker);

  ~ScratchArena();

 private:
  struct Chunk {
    Chunk* previous;
    Chunk* next;  // kept chunks after a rewind
    size_t size;
    std::byte* data() { return reinterpret_cast<std::byte*>(this + 1); }
  };
  Chunk* first_ = nullptr;  // the chain, kept across rewinds
  Chunk* chunk_ = nullptr;  // chunk being filled
  std::byte* cursor_ = nullptr;
  std::byte* end_ = nullptr;
};

class ScratchScope {
 public:
  ScratchScope() : arena_(ScratchArena::ForThisThread()), marker_(arena_.Mark()) {}
  ~ScratchScope() { arena_.Rewind(marker_); }
  ScratchScope(const ScratchScope&) = delete;
  ScratchScope& operator=(const ScratchScope&) = delete;
  ScratchArena& arena() { return arena_; }

 private:
  ScratchArena& arena_;
  ScratchArena::Marker marker_;
};

}  // namespace zk
