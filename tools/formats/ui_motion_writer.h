#pragma once
// Builds user-interface motion images: clips of keyed tracks on nodes, in every key
// encoding and interpolation the motion player reads. Header counts and capacities can
// be overridden to make malformed images.
#include <cstdint>
#include <optional>
#include <vector>

namespace formats {

// Value encodings (evaluator code / 4) and interpolations (code % 4).
enum class UiKeyEncoding : uint8_t { kF32 = 0, kS8 = 1, kU8 = 2, kS16 = 3, kS8Int = 4, kU8Int = 5 };
enum class UiKeyInterp : uint8_t { kConstant = 0, kStep = 1, kLinear = 2, kHermite = 3 };

constexpr uint8_t UiKeyCode(UiKeyEncoding e, UiKeyInterp i) { return uint8_t(uint8_t(e) * 4 + uint8_t(i)); }
// Bytes between keys of a track of the given evaluator code (0-23).
uint32_t UiKeyStride(uint8_t code);

// Values and slopes are the stored numbers: floats for encoding 0, integers (cast to the
// encoding's type) for the others.
struct UiMotionKey {
  uint16_t frame = 0;
  double value = 0;
  double in_slope = 0;
  double out_slope = 0;
};

struct UiMotionTrack {
  uint8_t channel = 0;
  uint8_t param = 0;
  uint8_t property_bit = 0;
  uint8_t code = 0;
  std::vector<UiMotionKey> keys;
  std::optional<uint16_t> key_count;  // written instead of keys.size()
};

struct UiMotionParam {
  uint32_t p0 = 0;
  uint32_t p1 = 0;
  float scale = 1.0f;
};

struct UiMotionClip {
  uint16_t length = 0;
  uint16_t queried = 1;  // non-zero: the clip takes part in the track query
  uint16_t flags = 0;    // bit 0 loops
  std::vector<UiMotionParam> params{UiMotionParam{}};
  // Tracks per node (index = node); nodes past the end have none in this clip.
  std::vector<std::vector<UiMotionTrack>> nodes;
};

struct UiMotionImage {
  uint8_t addressing = 2;  // 2: each clip names its first track list; else clip index is added
  uint16_t node_count = 1;
  std::vector<UiMotionClip> clips;
  uint32_t colour_node_count = 0;
  uint32_t colour_first_node = 0;
  std::optional<uint16_t> clip_count;        // written instead of clips.size()
  std::optional<uint16_t> group_capacity;    // written instead of the largest animated node count
  std::optional<uint16_t> track_capacity;    // written instead of the largest track count
};

// Header field offsets, for tests that break an image.
inline constexpr uint32_t kUiMotionHeaderSize = 0x60;
inline constexpr uint32_t kUiMotionNodeTable = 0x14;
inline constexpr uint32_t kUiMotionClipTable = 0x18;
inline constexpr uint32_t kUiMotionListTable = 0x1c;
inline constexpr uint32_t kUiMotionTrackTable = 0x20;
inline constexpr uint32_t kUiMotionKeyData = 0x24;

std::vector<uint8_t> BuildUiMotionImage(const UiMotionImage& image);

}  // namespace formats
