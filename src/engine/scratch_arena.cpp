#include "engine/scratch_arena.h"

#include <cstdlib>
#include <new>

namespace zk {

namespace {
constexpr size_t kChunkSize = 64 * 1024;
}

ScratchArena& ScratchArena::ForThisThread() {
  thread_local ScratchArena arena;
  return arena;
}

void* ScratchArena::Allocate(size_t size, size_t alignment) {
  auto align = [alignment](std::byte* p) {
    const auto v = reinterpret_cast<uintptr_t>(p);
    return reinterpret_cast<std::byte*>((v + alignment - 1) & ~(uintptr_t(alignment) - 1));
  };
  for (;;) {
    if (cursor_ != nullptr) {
      std::byte* at = align(cursor_);
      if (at <= end_ && size <= static_cast<size_t>(end_ - at)) {
        cursor_ = at + size;
        return at;
      }
    }
    // Move to the next kept chunk when it is big enough, else insert a new one.
    Chunk* next = chunk_ ? chunk_->next : first_;
    if (next == nullptr || next->size < size + alignment) {
      const size_t want = size + alignment > kChunkSize ? size + alignment : kChunkSize;
      auto* c = static_cast<Chunk*>(::operator new(sizeof(Chunk) + want));
      c->size = want;
      c->previous = chunk_;
      c->next = next;
      if (next) next->previous = c;
      if (chunk_) chunk_->next = c; else first_ = c;
      next = c;
    }
    chunk_ = next;
    cursor_ = next->data();
    end_ = next->data() + next->size;
  }
}

void ScratchArena::Rewind(const Marker& marker) {
  chunk_ = static_cast<Chunk*>(marker.chunk);
  cursor_ = marker.cursor;
  end_ = chunk_ ? chunk_->data() + chunk_->size : nullptr;
}

ScratchArena::~ScratchArena() {
  for (Chunk* c = first_; c != nullptr;) {
    Chunk* next = c->next;
    ::operator delete(c);
    c = next;
  }
}

}  // namespace zk
