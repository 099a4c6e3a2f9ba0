#pragma once
// Builds cloth descriptions: 10 unread bytes, the entry count at byte 10, then the
// entries from byte 12, each a 32-, 36- or 200-byte header, the root node ids and the
// 20-byte collider records.
#include <cstdint>
#include <vector>

namespace formats {

struct ClothColliderDesc {
  uint32_t node;
  float offset[3] = {0, 0, 0};
  float radius = 0;
};

struct ClothEntryDesc {
  std::vector<uint32_t> roots;
  uint8_t rows = 0;
  uint8_t header_kind = 3;  // 0: 32 bytes, 3: 36 bytes, other: 200 bytes
  float time_scale = 1.0f;
  float gravity[3] = {0, -0.6f, 0};
  float damping = 0.4f;
  float max_angle = 0.0f;
  uint8_t iterations = 1;
  uint8_t flags = 0;
  float normal_blend = 0.6f;
  std::vector<ClothColliderDesc> colliders;
};

// `count` overrides the entry count byte when not negative.
std::vector<uint8_t> WriteClothDescription(const std::vector<ClothEntryDesc>& entries, int count = -1);

}  // namespace formats
