#pragma once
// Builds motion images: a direct image (8 tag bytes, a 12-byte header, the clip table,
// then channel tables, track tables and key arrays) or a "qARC" archive with one
// single-clip direct image per clip, keyed by the clip id.
#include <cstdint>
#include <string>
#include <string_view>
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

// Text form, one statement a line ('#' starts a comment):
//   clip <id> <length>
//   channel <target id> <kind name>        (of the last clip; kind "transform", "material", ...)
//   track <name> <linear|step> <time> <value>... [<time> <value>...]   (of the last channel;
//         a "rotate" track gives four values x y z w per key)
// False with "line N: reason" in `error` for a bad statement.
bool ParseMotionManifest(std::string_view text, std::vector<MotionClipDesc>* out, std::string* error);

std::vector<uint8_t> WriteMotionImage(const std::vector<MotionClipDesc>& clips);
std::vector<uint8_t> WriteMotionArchive(const std::vector<MotionClipDesc>& clips);

}  // namespace formats
