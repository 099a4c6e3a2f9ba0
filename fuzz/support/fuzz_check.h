#pragma once
// Checks a fuzz target makes on what a reader answers. A failed check aborts, which
// libFuzzer reports as a finding with the input that caused it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#define FUZZ_CHECK(condition)                                                                   \
  do {                                                                                          \
    if (!(condition)) {                                                                         \
      std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
      std::abort();                                                                             \
    }                                                                                           \
  } while (0)

namespace fuzz {

// True when [p, p + n) lies inside [base, base + size), computed without overflow.
inline bool Inside(const void* p, uint64_t n, const void* base, uint64_t size) {
  const auto at = reinterpret_cast<uintptr_t>(p);
  const auto begin = reinterpret_cast<uintptr_t>(base);
  if (at < begin || at - begin > size) return false;
  return n <= size - (at - begin);
}

// True when a NUL-terminated string starting at p ends inside [base, base + size).
inline bool TerminatedInside(const char* p, const void* base, uint64_t size) {
  if (!Inside(p, 0, base, size)) return false;
  const uint64_t left = size - (reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(base));
  return std::memchr(p, 0, left) != nullptr;
}

// A heap copy exactly as long as the input, so that any read past its end is caught.
class ExactCopy {
 public:
  ExactCopy(const uint8_t* data, size_t size) : bytes_(new uint8_t[size == 0 ? 1 : size]), size_(size) {
    if (size != 0) std::memcpy(bytes_.get(), data, size);
  }
  uint8_t* get() const { return bytes_.get(); }
  size_t size() const { return size_; }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  size_t size_;
};

// Reads control values from the front of an input; past the end it answers zero.
class Controls {
 public:
  Controls(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint32_t Word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{Byte()} << (8 * i);
    return v;
  }
  // The rest of the input.
  const uint8_t* rest() const { return data_ + at_; }
  size_t rest_size() const { return size_ - at_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace fuzz
