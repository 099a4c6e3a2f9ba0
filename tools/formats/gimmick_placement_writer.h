#pragma once
// Builds a chunk's gimmick placement table {"gmlc", u32 count, 120-byte records}.
#include <cstdint>
#include <vector>

namespace formats {

struct GimmickPlacementDesc {
  uint32_t placement_id = 0;
  uint32_t type_id = 0;
  uint32_t mission_gimmick_id = 0;
  float position[3] = {0, 0, 0};
  float angles[3] = {0, 0, 0};
  float scale[3] = {1, 1, 1};
  float bounds_min[3] = {0, 0, 0};
  float bounds_max[3] = {0, 0, 0};
  uint32_t required[3] = {0, 0, 0};
  uint32_t forbidden[3] = {0, 0, 0};
  float probability = 1.0f;
  uint32_t game_flag_ids[3] = {0, 0, 0};
  uint32_t reward_id = 0;
  uint8_t optional = 0;
  uint8_t extra_data = 0;
  uint8_t variant = 0;
};

// `count` overrides the stored record count (a count the records do not fill).
std::vector<uint8_t> BuildGimmickPlacementTable(const std::vector<GimmickPlacementDesc>& records,
                                                int64_t count = -1);

}  // namespace formats
