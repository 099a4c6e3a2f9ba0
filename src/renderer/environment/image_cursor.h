#pragma once
// A bounds-checked little-endian reader over a file image: every read checks its
// bytes against the image with 64-bit arithmetic and fails the cursor instead of
// reading outside it. Once failed, reads answer 0.
#include <cstdint>
#include <cstring>

namespace mirra {

class ImageCursor {
 public:
  ImageCursor(const void* image, uint64_t size) : base_(static_cast<const uint8_t*>(image)), size_(size) {}

  bool ok() const { return ok_; }
  uint64_t offset() const { return offset_; }
  uint64_t left() const { return ok_ ? size_ - offset_ : 0; }
  const uint8_t* here() const { return base_ + offset_; }

  // True when `n` more bytes lie inside the image; fails the cursor otherwise.
  bool Need(uint64_t n) {
    if (!ok_ || n > size_ - offset_) ok_ = false;
    return ok_;
  }
  bool Seek(uint64_t offset) {
    if (!ok_ || offset > size_) ok_ = false;
    else offset_ = offset;
    return ok_;
  }
  const uint8_t* Take(uint64_t n) {
    if (!Need(n)) return nullptr;
    const uint8_t* p = base_ + offset_;
    offset_ += n;
    return p;
  }
  uint32_t U32() { return Read<uint32_t>(); }
  uint16_t U16() { return Read<uint16_t>(); }
  uint8_t U8() { return Read<uint8_t>(); }
  float F32() { return Read<float>(); }
  void F32s(float* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = F32();
  }

 private:
  template <class T>
  T Read() {
    T v{};
    if (const uint8_t* p = Take(sizeof(T))) std::memcpy(&v, p, sizeof(T));
    return v;
  }

  const uint8_t* base_;
  uint64_t size_;
  uint64_t offset_ = 0;
  bool ok_ = true;
};

}  // namespace mirra
