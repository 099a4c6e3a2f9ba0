#pragma once
// Helpers for tests that feed file images to readers: exact-size heap copies (so the
// address sanitizer sees any read past the end) and word patches.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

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

inline std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

inline std::string Text(const void* data, uint32_t size) {
  return data == nullptr ? std::string() : std::string(static_cast<const char*>(data), size);
}

}  // namespace testing_images
