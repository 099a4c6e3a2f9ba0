#include "formats/gimmick_placement_writer.h"

#include <cstring>

#include "formats/qarc_writer.h"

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

std::vector<uint8_t> BuildGimmickPlacementArchive(const GimmickPlacementFile& file) {
  QarcWriter archive;
  archive.Add(0, 0, BuildGimmickPlacementTable(file.records), "table");
  if (!file.extras.empty() || !file.extra_blocks.empty()) {
    QarcWriter extras;
    for (uint32_t i = 0; i < file.extras.size(); ++i) extras.Add(i, file.extras[i].first, file.extras[i].second);
    archive.AddArchive(1, 1, extras, {}, "extras");
  }
  if (!file.extra_blocks.empty()) {
    QarcWriter blocks;
    for (uint32_t i = 0; i < file.extra_blocks.size(); ++i) {
      blocks.Add(i, file.extra_blocks[i].first, file.extra_blocks[i].second);
    }
    archive.AddArchive(2, 2, blocks, {}, "extra_blocks");
  }
  return archive.Build();
}

}  // namespace formats
