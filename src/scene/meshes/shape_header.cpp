#include "scene/meshes/shape_header.h"

#include <cstring>

namespace zk {

ShapeHeader::ShapeHeader(const void* bytes, uint64_t size) : bytes_(static_cast<const uint8_t*>(bytes)), size_(size) {
  if (bytes_ == nullptr || size_ < kFixedSize) return;
  flags_ = U32(0x08);
  levels_ = U32(0x0C) & 0xFFu;
  if (levels_ == 0 || levels_ > kMaxLevels) return;
  const uint64_t ids_at = kFixedSize + 12ull * levels_;
  if (size_ < ids_at) return;
  ids_ = static_cast<uint32_t>((size_ - ids_at) / 4);
  for (uint32_t l = 0; l < levels_; ++l) {
    if (uint64_t{FirstTexture(l)} + TextureCount(l) > ids_) return;
  }
  valid_ = true;
}

uint32_t ShapeHeader::U32(uint64_t offset) const {
  uint32_t v = 0;
  if (offset + 4 <= size_) std::memcpy(&v, bytes_ + offset, 4);
  return v;
}

uint16_t ShapeHeader::U16(uint64_t offset) const {
  uint16_t v = 0;
  if (offset + 2 <= size_) std::memcpy(&v, bytes_ + offset, 2);
  return v;
}

float ShapeHeader::F32(uint64_t offset) const {
  float v = 0.0f;
  if (offset + 4 <= size_) std::memcpy(&v, bytes_ + offset, 4);
  return v;
}

void ShapeHeader::Box(float out[6]) const {
  for (uint32_t i = 0; i < 6; ++i) out[i] = F32(0x10 + 4ull * i);
}

float ShapeHeader::Distance(uint32_t level) const { return level < levels_ ? F32(kFixedSize + 4ull * level) : 0.0f; }

uint32_t ShapeHeader::Key(uint32_t level) const {
  return level < levels_ ? U32(kFixedSize + 4ull * levels_ + 4ull * level) : 0;
}

uint16_t ShapeHeader::TextureCount(uint32_t level) const {
  return level < levels_ ? U16(kFixedSize + 8ull * levels_ + 2ull * level) : 0;
}

uint16_t ShapeHeader::FirstTexture(uint32_t level) const {
  return level < levels_ ? U16(kFixedSize + 10ull * levels_ + 2ull * level) : 0;
}

uint32_t ShapeHeader::TextureId(uint32_t index) const {
  return index < ids_ ? U32(kFixedSize + 12ull * levels_ + 4ull * index) : 0;
}

}  // namespace zk
