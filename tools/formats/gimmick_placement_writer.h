#pragma once
// Builds a chunk's gimmick placement table {"gmlc", u32 count, 120-byte records}.
#include <cstdint>
#include <utility>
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

// A chunk's placement file: a qARC whose entry 0 is the table, entry 1 a nested archive
// of extra placements (key = gimmick type id, data = its extra block) and entry 2 a
// nested archive of extra blocks keyed by placement id. Entries 1 and 2 are written only
// when something needs them (entry 1 empty when only entry 2 is wanted).
struct GimmickPlacementFile {
  std::vector<GimmickPlacementDesc> records;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> extras;       // type id, extra block
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> extra_blocks;  // placement id, block
};
std::vector<uint8_t> BuildGimmickPlacementArchive(const GimmickPlacementFile& file);

}  // namespace formats
