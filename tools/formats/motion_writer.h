#pragma once
// Builds motion images: a direct image (8 tag bytes, a 12-byte header, the clip table,
// then channel tables, track tables and key arrays) or a "qARC" archive with one
// single-clip direct image per clip, keyed by the clip id.
#include <cstdint>
#include <vector>

namespace formats {

struct MotionTrackDesc {
  uint32_t name;
  uint8_t interpolation = 0;  // 1: step
  std::vector<float> times;
  std::vector<float> values;  // one per key, four for a "rotate" track
};

struct MotionChannelDesc {
  uint32_t target;
  uint32_t kind;
  std::vector<MotionTrackDesc> tracks;
};

struct MotionClipDesc {
  uint32_t id;
  float length;
  std::vector<MotionChannelDesc> channels;  // written sorted by target
};

std::vector<uint8_t> WriteMotionImage(const std::vector<MotionClipDesc>& clips);
std::vector<uint8_t> WriteMotionArchive(const std::vector<MotionClipDesc>& clips);

}  // namespace formats
