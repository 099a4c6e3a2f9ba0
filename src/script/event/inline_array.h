#pragma once
// An array of trivially copyable entries with room for N inside its owner; beyond that it
// moves to the heap, growing by half each time.
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

namespace app::system::script {

template <typename T, uint32_t N>
class InlineArray {
  static_assert(std::is_trivially_copyable_v<T> && N >= 2);

 public:
  InlineArray() = default;
  InlineArray(const InlineArray&) = delete;
  InlineArray& operator=(const InlineArray&) = delete;
  ~InlineArray() { FreeHeap(); }

  uint32_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool on_heap() const { return data_ != inline_; }
  T& operator[](uint32_t i) { return data_[i]; }
  const T& operator[](uint32_t i) const { return data_[i]; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }

  void push_back(const T& value) {
    if (size_ == capacity_) Grow();
    data_[size_++] = value;
  }
  void erase(uint32_t i) {
    if (i >= size_) return;
    std::memmove(static_cast<void*>(data_ + i), data_ + i + 1, sizeof(T) * (size_ - i - 1));
    --size_;
  }
  // Keeps the heap block, if any, for later entries.
  void clear() { size_ = 0; }

 private:
  void Grow() {
    const uint32_t capacity = capacity_ + capacity_ / 2;
    T* data = new T[capacity];
    std::memcpy(static_cast<void*>(data), data_, sizeof(T) * size_);
    FreeHeap();
    data_ = data;
    capacity_ = capacity;
  }
  void FreeHeap() {
    if (data_ != inline_) delete[] data_;
    data_ = inline_;
  }

  T inline_[N] = {};
  T* data_ = inline_;
  uint32_t size_ = 0;
  uint32_t capacity_ = N;
};

}  // namespace app::system::script
