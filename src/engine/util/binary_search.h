#pragma once
#include <cstdint>

namespace zk {

// Index of `value` in an ascending array, or 0xFFFFFFFF when it is absent, the array is
// null or the count is 0. The ends are tested first.
uint32_t BinarySearchU32(uint32_t value, const uint32_t* array, uint32_t count);

}  // namespace zk
