#include "formats/param_set_writer.h"

#include <cstring>

namespace formats {

namespace {
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
}  // namespace

std::vector<uint8_t> BuildParamSet(const ParamSetBlock& block) {
  std::vector<uint8_t> out;
  PutU32(out, block.magic);
  PutU32(out, block.version);
  PutU32(out, block.count.value_or(static_cast<uint32_t>(block.entries.size())));
  for (const ParamSetEntry& e : block.entries) {
    PutU32(out, e.name_hash);
    PutU32(out, e.stored_size.value_or(static_cast<uint32_t>(e.payload.size())));
    out.insert(out.end(), e.payload.begin(), e.payload.end());
  }
  return out;
}

std::vector<uint8_t> ParamWords(const std::vector<uint32_t>& words) {
  std::vector<uint8_t> out;
  for (uint32_t w : words) PutU32(out, w);
  return out;
}

std::vector<uint8_t> ParamFloat(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return ParamWords({bits});
}

}  // namespace formats
