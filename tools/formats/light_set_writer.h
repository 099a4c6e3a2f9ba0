#pragma once
// Builds light set images: a 16-byte header {u32 0, u32 total, u32 point count, u32 spot
// count}, the 32-byte point records, then the 56-byte spot records, little-endian.
#include <cstdint>
#include <vector>

namespace formats {

struct PointLightRecord {
  float position[3];
  float colour[3];
  float intensity;
  float range;
};

struct SpotLightRecord {
  float position[3];
  float colour[3];
  float intensity;
  float range;
  float direction[3];
  float outer;  // radians
  float inner;
  float flag;  // non-zero sets the light's flag
};

class LightSetWriter {
 public:
  void AddPoint(const PointLightRecord& r) { points_.push_back(r); }
  void AddSpot(const SpotLightRecord& r) { spots_.push_back(r); }
  std::vector<uint8_t> Build() const;

 private:
  std::vector<PointLightRecord> points_;
  std::vector<SpotLightRecord> spots_;
};

}  // namespace formats
