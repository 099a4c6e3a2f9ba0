#include "scene/motion/motion_data.h"

#include <cstring>

#include "runtime/math/quaternion.h"
#include "runtime/memory/allocator.h"

namespace qor::motion {

namespace {

constexpr uint64_t kDirectHeaderSize = 20;  // 8 unread bytes, then the header words
// Records visited while validating; channels and tracks may be shared by several
// clips, so the walk is bounded separately from the image size.
constexpr uint64_t kMaxValidatedRecords = uint64_t{1} << 22;

uint32_t LoadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

bool Aligned(uint64_t offset) { return (offset & 3u) == 0; }

// Checks one clip record at `clip` (an offset into the image) and everything below it.
bool ValidateClip(const uint8_t* base, uint64_t size, uint64_t clip, uint64_t& budget) {
  if (!Aligned(clip) || clip + sizeof(MotionClip) > size) return false;
  const auto* c = reinterpret_cast<const MotionClip*>(base + clip);
  const uint64_t channels = clip + c->channel_offset;
  if (!Aligned(channels) || channels + uint64_t{c->channel_count} * sizeof(MotionChannel) > size) return false;
  for (uint64_t i = 0; i < c->channel_count; ++i) {
    if (budget-- == 0) return false;
    const uint64_t ch = channels + i * sizeof(MotionChannel);
    const auto* channel = reinterpret_cast<const MotionChannel*>(base + ch);
    const uint64_t tracks = ch + channel->track_offset;
    if (!Aligned(tracks) || tracks + uint64_t{channel->track_count} * sizeof(KeyTrack) > size) return false;
    for (uint64_t k = 0; k < channel->track_count; ++k) {
      if (budget-- == 0) return false;
      const uint64_t tr = tracks + k * sizeof(KeyTrack);
      const auto* track = reinterpret_cast<const KeyTrack*>(base + tr);
      const uint64_t n = track->key_count;
      if (n > 0x7FFFFFFFu) return false;
      const uint64_t times = tr + track->times_offset;
      const uint64_t values = tr + track->values_offset;
      if (!Aligned(times) || !Aligned(values)) return false;
      if (times + n * 4 > size || values + n * KeyValueSize(track->name) > size) return false;
    }
  }
  return true;
}

// A direct-form image: returns the clip table offset, or 0 when malformed.
uint64_t ValidateDirect(const uint8_t* base, uint64_t size, uint64_t& budget, uint32_t* count) {
  if (size < kDirectHeaderSize) return 0;
  const uint64_t n = LoadU32(base + 12);
  const uint64_t table = 8 + uint64_t{LoadU32(base + 16)};
  if (!Aligned(table) || table + n * sizeof(MotionClip) > size) return 0;
  for (uint64_t i = 0; i < n; ++i) {
    if (budget-- == 0 || !ValidateClip(base, size, table + i * sizeof(MotionClip), budget)) return 0;
  }
  *count = static_cast<uint32_t>(n);
  return table;
}

}  // namespace

MotionData::MotionData(void* image, uint64_t size) { Attach(image, size); }

MotionData::~MotionData() { Release(); }

void MotionData::Release() {
  memory::Free(clips_);
  clips_ = nullptr;
  header_ = nullptr;
  clip_table_ = nullptr;
  reader_.Release();
  is_archive_ = 0;
  clip_count_ = 0;
}

bool MotionData::Attach(void* image, uint64_t size) {
  Release();
  if (image == nullptr || (reinterpret_cast<uintptr_t>(image) & 3u) != 0) return false;
  auto* bytes = static_cast<uint8_t*>(image);
  uint64_t budget = kMaxValidatedRecords;
  if (util::IsArchiveImage(image, size)) {
    if (!reader_.Open(image, size, memory::GlobalAllocator())) return false;
    const uint32_t n = reader_.GetEntryCount();
    if (n > 0x7FFFFFFFu) {
      reader_.Release();
      return false;
    }
    // Every entry is validated now, so the clip pointers are resolved here as well.
    clips_ = n ? static_cast<const MotionClip**>(memory::Allocate(uint64_t{n} * sizeof(MotionClip*))) : nullptr;
    if (n && clips_ == nullptr) {
      reader_.Release();
      return false;
    }
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t entry_size = 0;
      auto* entry = static_cast<const uint8_t*>(reader_.GetEntryData(i, &entry_size));
      uint32_t count = 0;
      const uint64_t table =
          entry && (reinterpret_cast<uintptr_t>(entry) & 3u) == 0 ? ValidateDirect(entry, entry_size, budget, &count) : 0;
      if (table == 0 || count == 0) {
        Release();
        return false;
      }
      clips_[i] = reinterpret_cast<const MotionClip*>(entry + table);
    }
    is_archive_ = 1;
    clip_count_ = static_cast<int32_t>(n);
    return true;
  }
  uint32_t count = 0;
  const uint64_t table = ValidateDirect(bytes, size, budget, &count);
  if (table == 0 || count > 0x7FFFFFFFu) return false;
  header_ = bytes + 8;
  clip_table_ = reinterpret_cast<const MotionClip*>(bytes + table);
  clip_count_ = static_cast<int32_t>(count);
  return true;
}

int32_t MotionData::GetClipCount() const { return clip_count_; }

const MotionClip* MotionData::GetClip(int32_t index) const {
  if (index < 0 || index >= clip_count_) return nullptr;
  return is_archive_ ? clips_[index] : clip_table_ + index;
}

int32_t MotionData::FindClipIndex(uint32_t id) const {
  if (is_archive_) return reader_.FindIndexByKey(id);
  for (int32_t i = 0; i < clip_count_; ++i) {
    if (clip_table_[i].id == id) return i;
  }
  return -1;
}

int32_t MotionData::CountChannelsOfKind(uint32_t kind) const {
  int32_t best = 0;
  for (int32_t i = 0; i < clip_count_; ++i) {
    const MotionClip* clip = GetClip(i);
    const MotionChannel* channels = Channels(clip);
    int32_t n = 0;
    for (uint32_t c = 0; c < clip->channel_count; ++c) n += channels[c].kind == kind;
    if (n > best) best = n;
  }
  return best;
}

const MotionChannel* MotionData::Channels(const MotionClip* clip) {
  return reinterpret_cast<const MotionChannel*>(reinterpret_cast<const uint8_t*>(clip) + clip->channel_offset);
}

const KeyTrack* MotionData::Tracks(const MotionChannel* channel) {
  return reinterpret_cast<const KeyTrack*>(reinterpret_cast<const uint8_t*>(channel) + channel->track_offset);
}

const MotionChannel* MotionData::FindChannel(const MotionClip* clip, uint32_t kind) {
  if (clip == nullptr) return nullptr;
  const MotionChannel* channels = Channels(clip);
  for (uint32_t i = 0; i < clip->channel_count; ++i) {
    if (channels[i].kind == kind) return channels + i;
  }
  return nullptr;
}

const MotionChannel* MotionData::FindChannelByTarget(const MotionClip* clip, uint32_t target) {
  if (clip == nullptr || clip->channel_count == 0) return nullptr;
  const MotionChannel* channels = Channels(clip);
  int64_t low = 0;
  int64_t high = int64_t{clip->channel_count} - 1;
  while (low <= high) {
    const int64_t middle = (low + high) / 2;
    const uint32_t id = channels[middle].target;
    if (id == target) return channels + middle;
    if (target > id) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return nullptr;
}

const KeyTrack* MotionData::FindTrack(const MotionChannel* channel, uint32_t name) {
  const KeyTrack* tracks = Tracks(channel);
  for (uint32_t i = 0; i < channel->track_count; ++i) {
    // A track without keys has nothing to evaluate and counts as absent.
    if (tracks[i].name == name) return tracks[i].key_count ? tracks + i : nullptr;
  }
  return nullptr;
}

TrackCursor::TrackCursor(const KeyTrack* t) {
  const auto* base = reinterpret_cast<const uint8_t*>(t);
  track = t;
  count = static_cast<int32_t>(t->key_count);
  times = reinterpret_cast<const float*>(base + t->times_offset);
  values = reinterpret_cast<const float*>(base + t->values_offset);
  cached = -1;
}

void TrackCursor::Clear() {
  track = nullptr;
  times = nullptr;
  values = nullptr;
  count = 0;
  cached = -1;
}

namespace {

// The keys whose values give the result at a time: one key (a == b), or a pair a, b
// blended by u. Updates the cursor's cached key.
struct Pick {
  int32_t a;
  int32_t b;
  float u;
};

Pick Locate(TrackCursor& c, float t) {
  const int32_t n = c.count;
  if (t <= 0.0f || n == 1) return {0, 0, 0.0f};
  if (c.track->interpolation == kStepInterpolation) {
    int32_t i = (c.cached >= 0 && t >= c.times[c.cached]) ? c.cached + 1 : 0;
    for (; i < n; ++i) {
      if (c.times[i] > t) {
        c.cached = i > 0 ? i - 1 : 0;
        return {c.cached, c.cached, 0.0f};
      }
    }
    c.cached = n - 1;
    return {n - 1, n - 1, 0.0f};
  }
  int32_t i = (c.cached >= 0 && t >= c.times[c.cached]) ? c.cached : 0;
  for (; i < n; ++i) {
    if (c.times[i] >= t) break;
  }
  if (i == n) {
    c.cached = n - 1;
    return {n - 1, n - 1, 0.0f};
  }
  if (i == 0) {
    c.cached = 0;
    return {0, 0, 0.0f};
  }
  c.cached = i - 1;
  const float span = c.times[i] - c.times[i - 1];
  // Keys sharing a time (or out of order) have no span to interpolate over.
  if (!(span > 0.0f)) return {i, i, 0.0f};
  const float u = (t - c.times[i - 1]) / span;
  if (u < 0.001f) return {i - 1, i - 1, 0.0f};
  if (u > 0.999f) return {i, i, 0.0f};
  return {i - 1, i, u};
}

}  // namespace

float* TrackCursor::EvaluateScalar(float* out, float time) {
  const Pick p = Locate(*this, time);
  const float a = values[p.a];
  *out = p.a == p.b ? a : a + (values[p.b] - a) * p.u;
  return out;
}

float* TrackCursor::EvaluateQuaternion(float* out, float time) {
  const Pick p = Locate(*this, time);
  math::Quaternion a;
  std::memcpy(&a, values + 4 * p.a, sizeof(a));
  if (p.a != p.b) {
    math::Quaternion b;
    std::memcpy(&b, values + 4 * p.b, sizeof(b));
    math::QuaternionSlerp(a, a, b, p.u);
  }
  std::memcpy(out, &a, sizeof(a));
  return out;
}

float FindStepKey(TrackCursor& c, float t) {
  int32_t i = (c.cached >= 0 && t >= c.times[c.cached]) ? c.cached + 1 : 0;
  for (; i < c.count; ++i) {
    if (c.times[i] > t) {
      c.cached = i > 0 ? i - 1 : 0;
      return c.values[c.cached];
    }
  }
  return c.values[c.count - 1];
}

void StartPlaybackTime(PlaybackTime& clock, float length, bool loop) {
  clock.length = length;
  clock.loop_end = length;
  clock.time = 0.0f;
  clock.loop_start = 0.0f;
  clock.ended = 0;
  clock.loop = loop ? 1 : 0;
}

void StopPlaybackTime(PlaybackTime& clock) {
  clock.time = 0.0f;
  clock.ended = 1;
}

bool AdvancePlaybackTime(PlaybackTime& clock, float d) {
  if (d > 0.0f) {
    clock.time += d;
    if (clock.loop) {
      if (clock.time >= clock.loop_end) {
        clock.time = clock.time - clock.loop_end + clock.loop_start;
        if (clock.time > clock.loop_end) clock.time = clock.loop_start;
        return true;
      }
    } else if (clock.time >= clock.length) {
      clock.time = clock.length;
      clock.ended = 1;
      return true;
    }
  } else if (d < 0.0f) {
    clock.time += d;
    if (clock.loop) {
      if (clock.loop_start >= clock.time) {
        clock.time = clock.loop_end + clock.time - clock.loop_start;
        if (clock.time < clock.loop_start) clock.time = clock.loop_end;
        return true;
      }
    } else if (clock.time <= 0.0f) {
      clock.time = 0.0f;
      clock.ended = 1;
      return true;
    }
  }
  return false;
}

}  // namespace qor::motion
