#pragma once
// Reads a stage chunk's sound placement image ("kspp", version 1): the sound bank ids the
// chunk's placed sounds need and its sound collision records (point, line and box shapes
// with what each does when the listener comes near). The records point into the image,
// which must stay alive while they are used.
#include <cstdint>
#include <vector>

#include "effects_sound/sound_area/sound_collision_manager.h"

namespace core {

inline constexpr uint32_t kSoundPlacementMagic = 0x7070736Bu;  // "kspp"
inline constexpr uint32_t kSoundPlacementVersion = 1;
inline constexpr uint32_t kSoundPlacementHeaderSize = 12;
inline constexpr uint32_t kSoundPlacementRecordHead = 44;  // shape type, id, description

struct SoundPlacementImage {
  std::vector<uint32_t> bank_ids;
  std::vector<SoundCollisionRecord> records;  // kinds 1 point, 2 line, 3 box
};

// The stored size of a record of `shape_type` (0 point, 1 line, 2 box); 0 for any other.
uint32_t SoundPlacementRecordSize(uint8_t shape_type);

// Fills `out` from the `size` bytes at `data`. False, with `out` emptied, for missing
// data, a wrong magic or version, a bank table or record that does not fit, an unknown
// shape type or ids that do not ascend.
bool ParseSoundPlacementImage(const void* data, uint64_t size, SoundPlacementImage* out);

}  // namespace core
