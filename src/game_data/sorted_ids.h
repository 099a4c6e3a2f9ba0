#pragma once
// Sorted id lists of fixed capacity as the saved sections keep them.
#include <algorithm>
#include <cstdint>

namespace app::system {

// Inserts into a sorted list of `capacity`; false when present or full.
inline bool SortedInsert(uint32_t* list, uint32_t& count, uint32_t capacity, uint32_t id) {
  count = std::min(count, capacity);
  uint32_t* end = list + count;
  uint32_t* at = std::lower_bound(list, end, id);
  if ((at != end && *at == id) || count == capacity) return false;
  std::copy_backward(at, end, end + 1);
  *at = id;
  ++count;
  return true;
}

inline bool SortedContains(const uint32_t* list, uint32_t count, uint32_t capacity, uint32_t id) {
  const uint32_t* end = list + std::min(count, capacity);
  return std::binary_search(list, end, id);
}

}  // namespace app::system
