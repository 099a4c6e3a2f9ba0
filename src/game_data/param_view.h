#pragma once
// A bounded view of one parameter record: its bytes and their count. Every read checks
// that the field lies inside the record; a field outside reads as zero.
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace app::system {

class ParamView {
 public:
  ParamView() = default;
  ParamView(const void* data, uint32_t size) : data_(data != nullptr ? static_cast<const uint8_t*>(data) : nullptr),
                                               size_(data != nullptr ? size : 0) {}

  const uint8_t* data() const { return data_; }
  uint32_t size() const { return size_; }
  explicit operator bool() const { return data_ != nullptr; }

  // True when `width` bytes at `offset` lie inside the record.
  bool Covers(uint64_t offset, uint64_t width) const {
    return data_ != nullptr && offset <= size_ && width <= size_ - offset;
  }
  // The little-endian value at `offset`, zero when it does not fit.
  template <typename T>
  T Read(uint64_t offset) const {
    static_assert(std::is_trivially_copyable_v<T>);
    T value{};
    if (Covers(offset, sizeof(T))) std::memcpy(&value, data_ + offset, sizeof(T));
    return value;
  }
  uint8_t U8(uint64_t offset) const { return Read<uint8_t>(offset); }
  uint16_t U16(uint64_t offset) const { return Read<uint16_t>(offset); }
  int16_t I16(uint64_t offset) const { return Read<int16_t>(offset); }
  uint32_t U32(uint64_t offset) const { return Read<uint32_t>(offset); }
  float F32(uint64_t offset) const { return Read<float>(offset); }

 protected:
  // The view itself when the record holds at least `minimum` bytes, else an empty one.
  static ParamView AtLeast(ParamView view, uint32_t minimum) { return view.size_ >= minimum ? view : ParamView(); }

 private:
  const uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
};

}  // namespace app::system
