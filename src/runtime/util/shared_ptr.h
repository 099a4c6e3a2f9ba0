#pragma once
// A counted pointer whose count lives in memory of a named allocator, whose object is
// destroyed by a deleter policy and whose count changes through a counter policy.
#include <cstdint>
#include <new>
#include <utility>

#include "runtime/util/default_allocator.h"
#include "runtime/util/thread_safe_counter.h"

namespace qor::util {

// Destroys the object and returns its storage to the global allocator.
template <typename T>
struct default_deleter {
  void operator()(T* object) const { memory::Delete(memory::GlobalAllocator(), object); }
};

template <typename T, typename Deleter = default_deleter<T>, typename Counter = async::ThreadSafeCounter,
          typename A = memory::AllocatorBase>
class shared_ptr {
 public:
  shared_ptr() = default;
  shared_ptr(const shared_ptr& other) { Set(other); }
  shared_ptr(shared_ptr&& other) noexcept
      : object_(std::exchange(other.object_, nullptr)),
        count_(std::exchange(other.count_, nullptr)),
        allocator_(std::exchange(other.allocator_, nullptr)) {}
  shared_ptr& operator=(const shared_ptr& other) {
    Assign(other);
    return *this;
  }
  shared_ptr& operator=(shared_ptr&& other) noexcept {
    if (this != &other) {
      Reset();
      object_ = std::exchange(other.object_, nullptr);
      count_ = std::exchange(other.count_, nullptr);
      allocator_ = std::exchange(other.allocator_, nullptr);
    }
    return *this;
  }
  ~shared_ptr() { Reset(); }

  // Takes ownership of object with a count of 1 taken from allocator. When the count
  // cannot be allocated the object is destroyed and the pointer stays empty.
  bool Adopt(T* object, A* allocator) {
    Reset();
    if (object == nullptr) return false;
    auto* count = static_cast<uint32_t*>(allocator->Allocate(sizeof(uint32_t), 0));
    if (count == nullptr) {
      Deleter()(object);
      return false;
    }
    *count = 1;
    object_ = object;
    count_ = count;
    allocator_ = allocator;
    return true;
  }

  // Shares the source's object, count and allocator. The source's reference is added
  // before the old one is dropped, so assigning a pointer to itself, or from a pointer
  // that only this one keeps alive, cannot destroy the object.
  void Assign(const shared_ptr& source) {
    if (source.count_ == count_) return;  // same object (or both empty): nothing changes
    if (source.object_ != nullptr) Counter::Increment(source.count_);
    T* object = source.object_;
    uint32_t* count = source.count_;
    A* allocator = source.allocator_;
    Reset();
    object_ = object;
    count_ = count;
    allocator_ = allocator;
  }
  // Same as Assign; the source keeps its own reference.
  void Set(const shared_ptr& source) { Assign(source); }

  // Drops this reference; the last one destroys the object and frees the count.
  void Reset() {
    if (object_ == nullptr) return;
    T* object = std::exchange(object_, nullptr);
    uint32_t* count = std::exchange(count_, nullptr);
    A* allocator = std::exchange(allocator_, nullptr);
    if (Counter::Decrement(count) == 0) {
      Deleter()(object);
      allocator->Free(count);
    }
  }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }
  uint32_t use_count() const { return count_ == nullptr ? 0 : Counter::Load(count_); }
  A* allocator() const { return allocator_; }

 private:
  T* object_ = nullptr;
  uint32_t* count_ = nullptr;
  A* allocator_ = nullptr;
};

// Builds a T in global-allocator storage (where default_deleter returns it) and shares it
// with a count from count_allocator. Empty when either allocation fails.
template <typename T, typename A = memory::AllocatorBase, typename... Args>
shared_ptr<T, default_deleter<T>, async::ThreadSafeCounter, A> MakeShared(A* count_allocator, Args&&... args) {
  shared_ptr<T, default_deleter<T>, async::ThreadSafeCounter, A> out;
  T* object = memory::New<T>(memory::GlobalAllocator(), std::forward<Args>(args)...);
  if (object != nullptr) out.Adopt(object, count_allocator);
  return out;
}

}  // namespace qor::util
