#pragma once
// Helpers for tests that feed file images to readers: exact-size heap copies (so the
// address sanitizer sees any read past the end) and word patches.
#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "runtime/memory/allocator.h"

namespace testing_images {

// A heap copy of exactly the image's bytes.
class ExactImage {
 public:
  explicit ExactImage(std::span<const uint8_t> bytes, size_t length)
      : size_(length), data_(new uint8_t[length == 0 ? 1 : length]) {
    if (!bytes.empty()) std::memcpy(data_.get(), bytes.data(), std::min(length, bytes.size()));
  }
  explicit ExactImage(std::span<const uint8_t> bytes) : ExactImage(bytes, bytes.size()) {}
  uint8_t* data() { return data_.get(); }
  uint64_t size() const { return size_; }

 private:
  size_t size_;
  std::unique_ptr<uint8_t[]> data_;
};

inline void PatchU32(std::vector<uint8_t>& image, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) image.at(at + static_cast<size_t>(i)) = static_cast<uint8_t>(v >> (8 * i));
}

inline uint32_t ReadU32(const std::vector<uint8_t>& image, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t{image.at(at + static_cast<size_t>(i))} << (8 * i);
  return v;
}

// A copy of `image` with the little-endian word at `at` set to `v`.
inline std::vector<uint8_t> Patched(std::vector<uint8_t> image, size_t at, uint32_t v) {
  PatchU32(image, at, v);
  return image;
}

// A named broken image for tables of malformed input.
struct Damaged {
  const char* what;
  std::vector<uint8_t> image;
};

// One to four random changes: bytes set, flipped or cleared, words set to values that
// tend to sit on a boundary, or the image cut short.
inline std::vector<uint8_t> Mutate(std::vector<uint8_t> image, std::mt19937& rng) {
  const int ops = 1 + static_cast<int>(rng() % 4);
  for (int k = 0; k < ops && !image.empty(); ++k) {
    const size_t at = rng() % image.size();
    switch (rng() % 5) {
      case 0:
        image[at] = static_cast<uint8_t>(rng());
        break;
      case 1:
        image[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
        break;
      case 2: {
        const uint32_t values[] = {0u, 1u, 0xFFFFFFFFu, 0x80000000u, static_cast<uint32_t>(image.size()),
                                   static_cast<uint32_t>(image.size() - 1), static_cast<uint32_t>(rng())};
        const uint32_t v = values[rng() % 7];
        const size_t word = at & ~size_t{3};
        for (size_t i = 0; i < 4 && word + i < image.size(); ++i) image[word + i] = static_cast<uint8_t>(v >> (8 * i));
        break;
      }
      case 3:
        image.resize(at);
        break;
      default:
        image[at] = 0;
        break;
    }
  }
  return image;
}

// Counts what it hands out and takes back, so tests see that memory returns to the
// allocator it came from.
class CountingAllocator : public qor::memory::AllocatorBase {
 public:
  void* Allocate(uint64_t size, uint32_t alignment) override {
    ++allocations;
    const size_t a = alignment < 16 ? 16 : alignment;
    return std::aligned_alloc(a, (size + a - 1) / a * a);
  }
  void* Reallocate(void*, uint64_t, uint32_t) override { return nullptr; }
  void Free(void* pointer) override {
    ++frees;
    std::free(pointer);
  }
  bool IsThreadSafe() const override { return false; }
  const char* GetName() const override { return "counting"; }
  void SetName(const char*) override {}

  int allocations = 0;
  int frees = 0;
};

inline std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

inline std::string Text(const void* data, uint32_t size) {
  return data == nullptr ? std::string() : std::string(static_cast<const char*>(data), size);
}

}  // namespace testing_images
