#pragma once
// Process-wide set-up of the movie kit: its allocator and the number of players.
#include <cstdint>

#include "runtime/memory/allocator.h"

namespace qor::movie {

class MovieSystem {
 public:
  // Registers the allocator with the kit and initialises its library for `max_players`
  // decoders (at least 1).
  static void Initialize(int32_t max_players, memory::AllocatorBase* allocator);
  static void Finalize();
  static memory::AllocatorBase* allocator();
  static uint32_t max_players();
  static uint32_t live_players();
  static void AddLivePlayer(int32_t delta);
};

// The kit's memory callbacks; `user` is the movie allocator.
void* MovieAllocate(void* user, uint64_t size, uint32_t alignment);
void MovieFree(void* user, void* pointer);

}  // namespace qor::movie
