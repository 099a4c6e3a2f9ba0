#pragma once
// Allocator for container tests: counts live blocks and can be told to fail.
#include <cstdint>
#include <cstdlib>

namespace qor::util::testing {

class CountingAllocator {
 public:
  void* Allocate(uint64_t size, uint32_t alignment) {
    if (fail_after_ == 0) return nullptr;
    if (fail_after_ > 0) --fail_after_;
    void* p = nullptr;
    if (posix_memalign(&p, alignment < 16 ? 16 : alignment, size == 0 ? 1 : size) != 0) return nullptr;
    ++live_;
    ++allocations_;
    return p;
  }
  void Free(void* p) {
    if (p == nullptr) return;
    --live_;
    std::free(p);
  }
  // -1: never fail; n: the next n allocations succeed, then every one fails.
  void FailAfter(int n) { fail_after_ = n; }

  int live() const { return live_; }
  int allocations() const { return allocations_; }

 private:
  int live_ = 0;
  int allocations_ = 0;
  int fail_after_ = -1;
};

}  // namespace qor::util::testing
