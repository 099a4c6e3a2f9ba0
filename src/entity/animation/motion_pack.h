#pragma once
// Reading motion packs ("eANM") and event timelines ("eTML"). A motion definition is
// checked against its entry before use: its size must match its counts exactly, it may
// use at most four blend parameters and at most the pack's clip-slot count of clips.
// Timeline events are read only while they lie wholly inside their entry.
#include <cstdint>

namespace core {

inline constexpr uint32_t kMotionPackVersion = 2;
inline constexpr uint32_t kTimelineVersion = 1;
inline constexpr uint32_t kMotionPackHeaderSize = 16;
inline constexpr uint32_t kTimelineHeaderSize = 8;
inline constexpr uint32_t kMaxBlendParams = 4;
inline constexpr uint32_t kNoParam = 0xFFFFFFFFu;

// True when the record starts with the four magic bytes and the version word.
bool HasMagicAndVersion(const void* data, uint64_t size, const char magic[4], uint32_t version);

struct ClipRange {
  float low, high, weight_low, weight_high, rate_low, rate_high;
};

// A checked view of one motion definition in place.
class MotionDefinition {
 public:
  // False, leaving the view empty, for a definition that does not fit its entry.
  bool Read(const void* data, uint64_t size, uint32_t clip_slots);
  bool valid() const { return data_ != nullptr; }

  uint32_t clip_count() const { return clips_; }
  uint32_t param_count() const { return params_; }
  bool loops() const { return (flags_ & 1) != 0; }
  uint32_t row_count() const { return rows_; }
  uint32_t root_mode() const { return root_mode_; }

  uint32_t SourceId(uint32_t row) const;
  float RowStart(uint32_t row) const;
  uint8_t RowFade(uint32_t row) const;
  // Index of the row whose source id is `id`, -1 when none.
  int32_t FindRow(uint32_t id) const;
  uint32_t ParamIndex(uint32_t k) const;
  float ParamMinimum(uint32_t k) const;
  float ParamMaximum(uint32_t k) const;
  uint32_t ClipId(uint32_t c) const;
  ClipRange Range(uint32_t c, uint32_t k) const;

 private:
  const uint8_t* data_ = nullptr;
  uint32_t clips_ = 0, params_ = 0, rows_ = 0, root_mode_ = 0;
  uint8_t flags_ = 0;
  uint64_t params_at_ = 0, clips_at_ = 0, clip_stride_ = 0;
};

// One event of a timeline, read in place.
struct TimelineEvent {
  uint32_t name;
  uint32_t category;
  float position;
  const uint8_t* data;
  uint16_t data_size;
};

// The event at `at` when it lies inside [at, end) with its data and has a position that
// is not negative; false marks the end of the list.
bool ReadTimelineEvent(const uint8_t* at, const uint8_t* end, TimelineEvent* out);
// The record after a valid event.
inline const uint8_t* NextTimelineEvent(const uint8_t* at, const TimelineEvent& event) {
  return at + 16 + event.data_size;
}

}  // namespace core
