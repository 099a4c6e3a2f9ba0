#include "formats/light_set_writer.h"

#include <cstring>

namespace formats {

namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutF32s(std::vector<uint8_t>& out, const float* v, int n) {
  for (int i = 0; i < n; ++i) {
    uint32_t bits;
    std::memcpy(&bits, &v[i], sizeof bits);
    PutU32(out, bits);
  }
}

}  // namespace

std::vector<uint8_t> LightSetWriter::Build() const {
  std::vector<uint8_t> out;
  PutU32(out, 0);
  PutU32(out, static_cast<uint32_t>(points_.size() + spots_.size()));
  PutU32(out, static_cast<uint32_t>(points_.size()));
  PutU32(out, static_cast<uint32_t>(spots_.size()));
  for (const PointLightRecord& r : points_) {
    PutF32s(out, r.position, 3);
    PutF32s(out, r.colour, 3);
    PutF32s(out, &r.intensity, 1);
    PutF32s(out, &r.range, 1);
  }
  for (const SpotLightRecord& r : spots_) {
    PutF32s(out, r.position, 3);
    PutF32s(out, r.colour, 3);
    PutF32s(out, &r.intensity, 1);
    PutF32s(out, &r.range, 1);
    PutF32s(out, r.direction, 3);
    PutF32s(out, &r.outer, 1);
    PutF32s(out, &r.inner, 1);
    PutF32s(out, &r.flag, 1);
  }
  return out;
}

}  // namespace formats
