#pragma once
// Little-endian writer and bounds-checked reader of user-data sections. A section is
// {u32 tag, u32 size, size bytes}; the tag is the NameHash of the section's name.
#include <bit>
#include <cstdint>
#include <cstring>

namespace app::system {

class SectionWriter {
 public:
  SectionWriter(uint8_t* buffer, uint32_t capacity) : buffer_(buffer), capacity_(capacity) {}

  void U32(uint32_t v) {
    if (!Room(4)) return;
    Store(buffer_ + size_, v);
    size_ += 4;
  }
  void U64(uint64_t v) { U32(static_cast<uint32_t>(v)), U32(static_cast<uint32_t>(v >> 32)); }
  void F32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    U32(v);
  }
  void Words(const uint32_t* w, uint32_t n) {
    if (n == 0 || !Room(uint64_t{n} * 4)) return;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(buffer_ + size_, w, uint64_t{n} * 4);
    } else {
      for (uint32_t i = 0; i < n; ++i) Store(buffer_ + size_ + 4 * i, w[i]);
    }
    size_ += n * 4;
  }
  // Opens a section; EndSection writes its size.
  uint32_t BeginSection(uint32_t tag) {
    U32(tag);
    const uint32_t at = size_;
    U32(0);
    return at;
  }
  void EndSection(uint32_t at) {
    if (!ok_) return;
    Store(buffer_ + at, size_ - at - 4);
  }

  uint32_t size() const { return size_; }
  // False once anything did not fit.
  bool ok() const { return ok_; }

 private:
  static void Store(uint8_t* p, uint32_t v) {
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(p, &v, 4);
    } else {
      for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
  }
  bool Room(uint64_t n) {
    if (!ok_ || size_ + n > capacity_) return ok_ = false;
    return true;
  }
  uint8_t* buffer_;
  uint32_t capacity_;
  uint32_t size_ = 0;
  bool ok_ = true;
};

class SectionReader {
 public:
  SectionReader(const uint8_t* data, uint64_t size) : data_(data), size_(size) {}

  uint32_t U32() {
    if (!ok_ || at_ + 4 > size_) {
      ok_ = false;
      return 0;
    }
    const uint8_t* p = data_ + at_;
    at_ += 4;
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  }
  uint64_t U64() {
    const uint64_t lo = U32();
    return lo | uint64_t{U32()} << 32;
  }
  float F32() {
    const uint32_t v = U32();
    float f;
    std::memcpy(&f, &v, 4);
    return f;
  }
  void Words(uint32_t* w, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) w[i] = U32();
  }
  // A count of entries of `entry_bytes` each: more than `capacity` or more than the
  // bytes left marks the section bad.
  uint32_t Count(uint32_t capacity, uint32_t entry_bytes) {
    const uint32_t n = U32();
    if (n > capacity || uint64_t{n} * entry_bytes > size_ - at_) ok_ = false;
    return ok_ ? n : 0;
  }
  bool ok() const { return ok_; }
  bool at_end() const { return at_ == size_; }

 private:
  const uint8_t* data_;
  uint64_t size_;
  uint64_t at_ = 0;
  bool ok_ = true;
};

}  // namespace app::system
