#pragma once
// Builds a chunk's "<mission %08x>_stage_location.qarc": entry 0 the area table
// {"sllc", u32 count, 96-byte records}, entry 1 the point table {"lplc", u32 count,
// 16-byte points}.
#include <cstdint>
#include <vector>

namespace formats {

struct LocationAreaDesc {
  uint32_t area_id = 0;
  uint32_t parameter_id = 0;
  float centre[3] = {0, 0, 0};
  float rotation[3] = {0, 0, 0};  // pitch, yaw, roll in radians
  float extents[3] = {0, 0, 0};   // sphere: radius in x; box: half sizes
  float box_min[3] = {0, 0, 0};
  float box_max[3] = {0, 0, 0};
  uint32_t required[3] = {0, 0, 0};
  uint32_t excluded[3] = {0, 0, 0};
  uint32_t shape = 0;  // 0 sphere, 1 box
};
// A sphere of `radius` at `centre` with its bounding box.
LocationAreaDesc LocationSphere(uint32_t area_id, uint32_t parameter_id, const float centre[3], float radius);

struct LocationPointDesc {
  float position[3] = {0, 0, 0};
  uint32_t value = 0;
};

std::vector<uint8_t> BuildLocationAreaTable(const std::vector<LocationAreaDesc>& areas);
std::vector<uint8_t> BuildLocationPointTable(const std::vector<LocationPointDesc>& points);
// The archive of two tables (either may be any bytes, for damaged fixtures).
std::vector<uint8_t> BuildStageLocationArchive(const std::vector<uint8_t>& area_table,
                                               const std::vector<uint8_t>& point_table);
std::vector<uint8_t> BuildStageLocationArchive(const std::vector<LocationAreaDesc>& areas,
                                               const std::vector<LocationPointDesc>& points);

}  // namespace formats
