#include "sound_placement_writer.h"

#include <cstring>

namespace formats {
namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutF32(std::vector<uint8_t>& out, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  PutU32(out, v);
}

}  // namespace

std::vector<uint8_t> BuildSoundPlacement(const SoundPlacementDesc& desc) {
  std::vector<uint8_t> out = {'k', 's', 'p', 'p'};
  PutU32(out, 1);
  const auto banks = static_cast<uint16_t>(desc.bank_ids.size());
  const auto records = static_cast<uint16_t>(desc.records.size());
  out.push_back(static_cast<uint8_t>(banks));
  out.push_back(static_cast<uint8_t>(banks >> 8));
  out.push_back(static_cast<uint8_t>(records));
  out.push_back(static_cast<uint8_t>(records >> 8));
  for (uint32_t id : desc.bank_ids) PutU32(out, id);
  for (const SoundPlacementRecordDesc& r : desc.records) {
    out.push_back(r.shape_type);
    out.insert(out.end(), 3, 0);
    PutU32(out, r.id);
    out.insert(out.end(), r.desc.begin(), r.desc.end());
    for (float f : r.parameters) PutF32(out, f);
  }
  return out;
}

}  // namespace formats
