#pragma once
// Marks memory that belongs to no live block, so that AddressSanitizer builds report
// use after free and overruns into free slots. Does nothing in other builds.
#include <cstddef>

// GCC defines __SANITIZE_ADDRESS__; clang reports the sanitizer through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define VELDRAKE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELDRAKE_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(VELDRAKE_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#endif

namespace qor::memory {

inline void PoisonBytes([[maybe_unused]] const void* p, [[maybe_unused]] size_t n) {
#if defined(VELDRAKE_ADDRESS_SANITIZER)
  ASAN_POISON_MEMORY_REGION(p, n);
#endif
}

inline void UnpoisonBytes([[maybe_unused]] const void* p, [[maybe_unused]] size_t n) {
#if defined(VELDRAKE_ADDRESS_SANITIZER)
  ASAN_UNPOISON_MEMORY_REGION(p, n);
#endif
}

}  // namespace qor::memory
