#pragma once
// Growth rule of the engine's pointer lists: the first block holds `first` entries,
// later blocks grow by half, and always by at least one.
#include <cstddef>
#include <vector>

namespace zk {

template <class T>
void GrowForAppend(std::vector<T>& list, size_t first) {
  const size_t capacity = list.capacity();
  if (list.size() < capacity) return;
  const size_t grown = capacity == 0 ? first : capacity + capacity / 2;
  list.reserve(grown > capacity + 1 ? grown : capacity + 1);
}

template <class T>
void AppendGrowing(std::vector<T>& list, const T& value, size_t first = 8) {
  GrowForAppend(list, first);
  list.push_back(value);
}

}  // namespace zk
