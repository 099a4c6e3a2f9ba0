#pragma once
// Binary search over a table of u32 words sorted ascending, as the file formats'
// sorted flags promise: low 0, high count - 1, midpoint (low + high) / 2. Any entry
// with the value may be found when several share it.
#include <cstdint>

namespace qor::util {

// `word_at(i)` gives the word of entry i. Returns the index found, -1 when absent.
template <typename WordAt>
int64_t FindSortedWord(uint32_t count, uint32_t value, WordAt word_at) {
  int64_t low = 0;
  int64_t high = int64_t{count} - 1;
  while (low <= high) {
    const int64_t mid = (low + high) / 2;
    const uint32_t w = word_at(mid);
    if (w == value) return mid;
    if (w < value) {
      low = mid + 1;
    } else {
      high = mid - 1;
    }
  }
  return -1;
}

}  // namespace qor::util
