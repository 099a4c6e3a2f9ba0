#pragma once
// Builds actor parameter blocks (blocks of name-hashed records). The header
// fields and a record's stored size can be overridden to make malformed blocks.
#include <cstdint>
#include <optional>
#include <vector>

namespace formats {

struct ParamSetEntry {
  uint32_t name_hash;
  std::vector<uint8_t> payload;
  std::optional<uint32_t> stored_size;  // written instead of the payload's size
};

struct ParamSetBlock {
  uint32_t magic = 0x54455361u;
  uint32_t version = 1;
  std::optional<uint32_t> count;  // written instead of the number of entries
  std::vector<ParamSetEntry> entries;
};

std::vector<uint8_t> BuildParamSet(const ParamSetBlock& block);
// A payload of little-endian 32-bit words or one float.
std::vector<uint8_t> ParamWords(const std::vector<uint32_t>& words);
std::vector<uint8_t> ParamFloat(float value);

}  // namespace formats
