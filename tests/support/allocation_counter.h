#pragma once
// Counts global operator new calls made by any thread while a counter is live.
#include <cstdint>

namespace zk::testing {

class AllocationCounter {
 public:
  AllocationCounter();
  ~AllocationCounter();
  uint64_t count() const;
};

}  // namespace zk::testing
