#include <cstdlib>

#include "host/kit/movie/detail.h"

namespace host::kit::movie {
namespace detail {

Library& Lib() {
  static Library library;
  return library;
}

void* Alloc(uint64_t size) {
  Library& lib = Lib();
  void* p = lib.allocate != nullptr ? lib.allocate(lib.user, size == 0 ? 1 : size, 16)
                                    : std::malloc(size == 0 ? 1 : size);
  if (p != nullptr) ++lib.live_blocks;
  return p;
}

void Release(void* p) {
  if (p == nullptr) return;
  Library& lib = Lib();
  --lib.live_blocks;
  if (lib.free != nullptr) {
    lib.free(lib.user, p);
  } else {
    std::free(p);
  }
}

}  // namespace detail

void SetAllocator(AllocateFn allocate, FreeFn free, void* user) {
  detail::Library& lib = detail::Lib();
  lib.allocate = allocate;
  lib.free = free;
  lib.user = user;
}

bool InitializeLibrary(const LibraryConfig& config) {
  detail::Library& lib = detail::Lib();
  if (lib.initialized) return false;
  lib.initialized = true;
  lib.config = config;
  lib.live_players = 0;
  return true;
}

void FinalizeLibrary() {
  detail::Library& lib = detail::Lib();
  lib.initialized = false;
  lib.option_key = lib.option_value = 0;
}

bool IsLibraryInitialized() { return detail::Lib().initialized; }

void SetLibraryOption(uint32_t key, uint32_t value) {
  detail::Lib().option_key = key;
  detail::Lib().option_value = value;
}

}  // namespace host::kit::movie
