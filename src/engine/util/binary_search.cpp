#include "engine/util/binary_search.h"

namespace zk {

uint32_t BinarySearchU32(uint32_t value, const uint32_t* array, uint32_t count) {
  constexpr uint32_t kNotFound = 0xFFFFFFFFu;
  if (array == nullptr || count == 0) return kNotFound;
  if (value == array[0]) return 0;
  if (value < array[0]) return kNotFound;
  if (value == array[count - 1]) return count - 1;
  if (value > array[count - 1]) return kNotFound;
  uint32_t low = 0;
  uint32_t high = count;
  while (low != high) {
    const uint32_t n = high - low;
    const uint32_t mid = low + n / 2;
    if (array[mid] == value) return mid;
    if (n == 1) return kNotFound;
    if (value < array[mid]) {
      high = mid;
    } else {
      low = mid;
    }
  }
  return kNotFound;
}

}  // namespace zk
