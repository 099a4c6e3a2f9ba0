#pragma once
// Motion images: clips of channels of key tracks, in a direct form or as a "qARC"
// archive of single-clip images keyed by clip id. MotionData is a read-only view over
// an image (not copied; it must outlive the view). Every record, table and key array is
// checked against the image when it is attached; a malformed image attaches as an
// empty motion (no clips). TrackCursor evaluates one track with a cached key so forward
// playback costs a step or two per call; PlaybackTime is a player's clock.
#include <cstdint>

#include "runtime/archive/archive_reader.h"
#include "runtime/math/math_types.h"
#include "runtime/name_hash.h"

namespace qor::motion {

struct MotionClip {
  uint32_t id;
  float length;
  uint32_t channel_count;
  uint32_t channel_offset;  // from this record
};
static_assert(sizeof(MotionClip) == 16);

struct MotionChannel {
  uint32_t target;
  uint32_t kind;
  uint32_t track_count;
  uint32_t track_offset;  // from this record
};
static_assert(sizeof(MotionChannel) == 16);

struct KeyTrack {
  uint32_t name;
  uint32_t key_count;
  uint8_t reserved8;
  uint8_t interpolation;  // 1: step
  uint8_t reserved10[6];
  uint32_t times_offset;   // from this record
  uint32_t values_offset;  // from this record
};
static_assert(sizeof(KeyTrack) == 24);

inline constexpr uint8_t kStepInterpolation = 1;

inline constexpr uint32_t kTransformChannel = util::NameHashConst("transform");
inline constexpr uint32_t kMaterialChannel = util::NameHashConst("material");
inline constexpr uint32_t kCameraChannel = util::NameHashConst("camera");
inline constexpr uint32_t kPostProcessChannel = util::NameHashConst("PostProcessVolume");
static_assert(kTransformChannel == 0x77B281ADu && kMaterialChannel == 0x7CBE7595u && kCameraChannel == 0x3B1CEE05u &&
              kPostProcessChannel == 0x0EE96FF0u);

// The one track name whose keys are quaternions; every other track holds scalars.
inline constexpr uint32_t kRotateTrack = util::NameHashConst("rotate");
static_assert(kRotateTrack == 0x3789520Cu);

inline uint32_t KeyValueSize(uint32_t track_name) { return track_name == kRotateTrack ? 16u : 4u; }

class MotionData {
 public:
  MotionData() = default;
  // `image` is not const: an archive of the other byte order is converted in place.
  MotionData(void* image, uint64_t size);
  ~MotionData();
  MotionData(const MotionData&) = delete;
  MotionData& operator=(const MotionData&) = delete;

  // False, leaving no clips, for a malformed image: records, tables or key arrays
  // outside the image, an image not 4-byte aligned, an archive entry without a clip.
  bool Attach(void* image, uint64_t size);
  void Release();

  int32_t GetClipCount() const;
  // Null for an index outside 0 .. count - 1.
  const MotionClip* GetClip(int32_t index) const;
  int32_t FindClipIndex(uint32_t id) const;
  int32_t CountChannelsOfKind(uint32_t kind) const;

  static const MotionChannel* FindChannel(const MotionClip* clip, uint32_t kind);
  // Binary search; the channels are sorted by target id.
  static const MotionChannel* FindChannelByTarget(const MotionClip* clip, uint32_t target);
  // The first track of the channel with the name that holds keys, null when none.
  static const KeyTrack* FindTrack(const MotionChannel* channel, uint32_t name);

  static const MotionChannel* Channels(const MotionClip* clip);
  static const KeyTrack* Tracks(const MotionChannel* channel);

 private:
  const MotionClip** clips_ = nullptr;  // archive form: one clip per entry
  const uint8_t* header_ = nullptr;     // direct form
  const MotionClip* clip_table_ = nullptr;
  util::ArchiveReader reader_;
  uint8_t is_archive_ = 0;
  int32_t clip_count_ = 0;
};

class TrackCursor {
 public:
  TrackCursor() = default;
  explicit TrackCursor(const KeyTrack* track);
  void Clear();

  float* EvaluateScalar(float* out, float time);
  float* EvaluateQuaternion(float* out, float time);

  const KeyTrack* track = nullptr;
  const float* times = nullptr;
  const float* values = nullptr;
  int32_t count = 0;
  int32_t cached = -1;
};

// The value of the last key at or before the time.
float FindStepKey(TrackCursor& cursor, float time);

struct PlaybackTime {
  float length = 0.0f;
  float time = 0.0f;
  float frame_period = 1.0f / 60.0f;
  uint8_t loop = 0;
  uint8_t ended = 1;
  float loop_start = 0.0f;
  float loop_end = 0.0f;
};

void StartPlaybackTime(PlaybackTime& clock, float length, bool loop);
void StopPlaybackTime(PlaybackTime& clock);
// True when the clock wrapped or reached an end.
bool AdvancePlaybackTime(PlaybackTime& clock, float delta);

}  // namespace qor::motion
