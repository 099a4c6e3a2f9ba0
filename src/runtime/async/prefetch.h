#pragma once
// Starts fetching a cache line this thread is about to write. The write form asks for
// the line in exclusive state, so the later locked operation does not wait for a second
// round trip after a plain read brought the line in shared.
namespace qor::async {

inline void PrefetchForWrite(const void* address) {
#if defined(__x86_64__)
  asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(address)));
#else
  __builtin_prefetch(address, 1);
#endif
}

}  // namespace qor::async
