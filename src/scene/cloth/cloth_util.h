#pragma once
// Small vector and allocation helpers shared by the grid cloth and the cloth chain.
#include <cmath>
#include <cstdint>
#include <new>

#include "runtime/math/vector_ops.h"
#include "runtime/memory/allocator.h"

namespace qor::node::cloth_util {

inline constexpr float kEpsilon = 1.1920929e-7f;

inline float Length(math::Vector3 v) { return std::sqrt(math::Dot(v, v)); }

inline math::Vector3 Normalized(math::Vector3 v) {
  math::NormalizeVector3(v);
  return v;
}

// `n` value-initialised objects from `a`, null when n <= 0 or the allocator refuses.
template <class T>
T* NewArray(memory::AllocatorBase* a, int64_t n) {
  if (n <= 0) return nullptr;
  auto* p = static_cast<T*>(a->Allocate(uint64_t(n) * sizeof(T), 0));
  if (p == nullptr) return nullptr;
  for (int64_t i = 0; i < n; ++i) ::new (p + i) T();
  return p;
}

}  // namespace qor::node::cloth_util
