#include "effects_sound/placement/sound_placement_file.h"

#include <cstring>

#include "effects_sound/sound_area/sound_collision_shape.h"

namespace core {
namespace {

uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

uint16_t ReadU16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

}  // namespace

uint32_t SoundPlacementRecordSize(uint8_t shape_type) {
  switch (shape_type) {
    case 0: return kSoundPlacementRecordHead + sizeof(SoundCollisionPointParams);
    case 1: return kSoundPlacementRecordHead + sizeof(SoundCollisionLineParams);
    case 2: return kSoundPlacementRecordHead + sizeof(SoundCollisionBoxParams);
    default: return 0;
  }
}

bool ParseSoundPlacementImage(const void* data, uint64_t size, SoundPlacementImage* out) {
  out->bank_ids.clear();
  out->records.clear();
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (bytes == nullptr || size < kSoundPlacementHeaderSize) return false;
  if (ReadU32(bytes) != kSoundPlacementMagic || ReadU32(bytes + 4) != kSoundPlacementVersion) return false;
  const uint32_t bank_count = ReadU16(bytes + 8);
  const uint32_t record_count = ReadU16(bytes + 10);
  uint64_t offset = kSoundPlacementHeaderSize + 4ull * bank_count;
  if (offset > size) return false;
  out->bank_ids.resize(bank_count);
  for (uint32_t i = 0; i < bank_count; ++i) out->bank_ids[i] = ReadU32(bytes + kSoundPlacementHeaderSize + 4ull * i);
  out->records.reserve(record_count);
  for (uint32_t i = 0; i < record_count; ++i) {
    const uint32_t record_size = offset < size ? SoundPlacementRecordSize(bytes[offset]) : 0;
    if (record_size == 0 || offset + record_size > size) break;
    const uint8_t* record = bytes + offset;
    const uint32_t id = ReadU32(record + 4);
    if (!out->records.empty() && id <= out->records.back().id) break;
    out->records.push_back({static_cast<uint32_t>(record[0]) + 1u, record + kSoundPlacementRecordHead,
                            reinterpret_cast<const SoundCollisionDesc*>(record + 8), id});
    offset += record_size;
  }
  if (out->records.size() != record_count) {
    out->bank_ids.clear();
    out->records.clear();
    return false;
  }
  return true;
}

}  // namespace core
