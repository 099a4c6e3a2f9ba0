#pragma once
// Builds "eANM" motion packs and "eTML" timeline packs: qARC archives whose variant
// entries are nested archives keyed by motion id. Motion definitions and timelines are
// written exactly as described by their records; nothing is checked, so tests can also
// build malformed data.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace formats {

struct MotionPackRow {
  uint32_t source_id;
  float start_position;
  uint8_t fade_frames;
};

struct MotionPackParam {
  uint32_t index;  // into the pack's parameter list, 0xFFFFFFFF = none
  uint16_t minimum;  // units of 0.0001
  uint16_t maximum;
};

struct MotionPackRange {
  float low, high, weight_low, weight_high, rate_low, rate_high;
};

struct MotionPackClip {
  uint32_t clip_id;
  std::vector<MotionPackRange> ranges;  // one per parameter of the motion
};

struct MotionPackMotion {
  uint32_t id;
  bool loop = false;
  uint8_t root_mode = 3;
  std::vector<MotionPackRow> rows;  // ascending source ids
  std::vector<MotionPackParam> params;
  std::vector<MotionPackClip> clips;
};

struct MotionPack {
  std::vector<uint32_t> param_names;  // ascending
  uint8_t clip_slots = 0;             // 0: the largest clip count of any motion
  uint32_t version = 2;
  std::vector<std::vector<MotionPackMotion>> variants;
};

// Text form of a motion pack, one statement a line ('#' starts a comment):
//   param <name hash>                 (ascending)
//   variant                           (starts the next variant; the first is implicit)
//   motion <id> [loop] [root <mode>]  (of the current variant)
//   row <source id> <start> <fade frames>
//   slot <parameter index> <minimum> <maximum>   (units of 0.0001)
//   clip <clip id> [<low> <high> <weight low> <weight high> <rate low> <rate high>]...
// Numbers are decimal or 0x-hexadecimal. False with "line N: reason" in `error`.
bool ParseMotionPackManifest(std::string_view text, MotionPack* out, std::string* error);

// One motion definition entry.
std::vector<uint8_t> WriteMotionDefinition(const MotionPackMotion& motion);
std::vector<uint8_t> WriteMotionPack(const MotionPack& pack);

struct TimelineEvent {
  uint32_t name;
  uint32_t category;
  float position;
  std::vector<uint8_t> data;
};

struct Timeline {
  uint32_t motion_id;
  std::vector<TimelineEvent> events;  // ascending positions; the end record is added
};

// One timeline entry (magic, version 1, the events, an end record).
std::vector<uint8_t> WriteTimeline(const std::vector<TimelineEvent>& events, uint32_t version = 1);
std::vector<uint8_t> WriteTimelinePack(const std::vector<std::vector<Timeline>>& variants);

}  // namespace formats
