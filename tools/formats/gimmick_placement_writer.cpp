#include "formats/gimmick_placement_writer.h"

#include <cstring>

namespace formats {
namespace {
void Put(std::vector<uint8_t>& out, const void* data, size_t n) {
  const auto* b = static_cast<const uint8_t*>(data);
  out.insert(out.end(), b, b + n);
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  Put(out, b, 4);
}
void PutF32(std::vector<uint8_t>& out, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  PutU32(out, v);
}
}  // namespace

std::vector<uint8_t> BuildGimmickPlacementTable(const std::vector<GimmickPlacementDesc>& records, int64_t count) {
  std::vector<uint8_t> out = {'g', 'm', 'l', 'c'};
  PutU32(out, count < 0 ? static_cast<uint32_t>(records.size()) : static_cast<uint32_t>(count));
  for (const GimmickPlacementDesc& r : records) {
    PutU32(out, r.placement_id);
    PutU32(out, r.type_id);
    PutU32(out, r.mission_gimmick_id);
    for (float f : r.position) PutF32(out, f);
    for (float f : r.angles) PutF32(out, f);
    for (float f : r.scale) PutF32(out, f);
    for (float f : r.bounds_min) PutF32(out, f);
    for (float f : r.bounds_max) PutF32(out, f);
    for (uint32_t v : r.required) PutU32(out, v);
    for (uint32_t v : r.forbidden) PutU32(out, v);
    PutF32(out, r.probability);
    for (uint32_t v : r.game_flag_ids) PutU32(out, v);
    PutU32(out, r.reward_id);
    const uint8_t tail[4] = {r.optional, r.extra_data, r.variant, 0};
    Put(out, tail, 4);
  }
  return out;
}

}  // namespace formats
