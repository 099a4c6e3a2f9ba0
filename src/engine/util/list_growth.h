#pragma once
// Appending to an engine pointer list: a list that cannot grow is out of memory.
#include <new>

#include "runtime/util/liner_list.h"

namespace zk {

template <class T>
void AppendOrThrow(TLinerList<T>& list, const T& value) {
  if (list.PushBack(value) == nullptr) throw std::bad_alloc();
}

}  // namespace zk
