#pragma once
// Builds stage-chunk sound placement images ("kspp", version 1): a bank id table and
// point, line and box collision records, each an id, a 36-byte description and the
// shape's parameter block.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace formats {

struct SoundPlacementRecordDesc {
  uint8_t shape_type = 0;          // 0 point, 1 line, 2 box
  uint32_t id = 0;
  std::array<uint8_t, 36> desc{};  // the collision description, as stored
  std::vector<float> parameters;   // 11 (point), 15 (line) or 16 (box) values
};

struct SoundPlacementDesc {
  std::vector<uint32_t> bank_ids;
  std::vector<SoundPlacementRecordDesc> records;
};

std::vector<uint8_t> BuildSoundPlacement(const SoundPlacementDesc& desc);

// Compiles a placement source: "bank <id>" lines and sound areas, each
//   point <id> sound <sound id> at <x> <y> <z> radius <inner> <outer> [options]
//   box <id> sound <sound id> at <x> <y> <z> half <x> <y> <z> [margin <m>] [turn <x> <y> <z>] [options]
// with the options "group <g>" (partners share one sound; 0 none), "volume <v>" (1) and
// "pitch <p>" (0). Positions are relative to the placement; the bounds are derived.
// False with a message naming the line for anything else.
bool CompileSoundPlacement(const std::string& text, std::vector<uint8_t>* out, std::string* error);

}  // namespace formats
