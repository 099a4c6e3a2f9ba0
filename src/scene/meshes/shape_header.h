#pragma once
// The header of a shape archive (entry 0): flags, level count, bounding box and per level
// its switch distance, geometry key and range of texture ids, then the texture ids.
// The view checks the header once against its own size so the mesh never reads past it.
#include <cstdint>

namespace zk {

class ShapeHeader {
 public:
  static constexpr uint32_t kAllLevelsInShape = 0x1;  // every level's geometry is in the shape
  static constexpr uint32_t kInstanced = 0x10000;     // a cluster-instance mesh
  static constexpr uint32_t kMaxLevels = 8;
  static constexpr uint64_t kFixedSize = 0x28;

  // Valid() holds when the level count (the low byte of its word) is 1 to 8, the level
  // tables fit in `size` and every level's texture range lies inside the id table that
  // fills the rest of the header.
  ShapeHeader(const void* bytes, uint64_t size);

  bool Valid() const { return valid_; }
  uint32_t flags() const { return flags_; }
  uint32_t level_count() const { return levels_; }
  // min x, y, z, max x, y, z.
  void Box(float out[6]) const;
  float Distance(uint32_t level) const;
  uint32_t Key(uint32_t level) const;
  uint16_t TextureCount(uint32_t level) const;
  uint16_t FirstTexture(uint32_t level) const;
  uint32_t TextureId(uint32_t index) const;
  uint32_t texture_id_count() const { return ids_; }

 private:
  uint32_t U32(uint64_t offset) const;
  uint16_t U16(uint64_t offset) const;
  float F32(uint64_t offset) const;

  const uint8_t* bytes_;
  uint64_t size_;
  uint32_t flags_ = 0;
  uint32_t levels_ = 0;
  uint32_t ids_ = 0;
  bool valid_ = false;
};

}  // namespace zk
