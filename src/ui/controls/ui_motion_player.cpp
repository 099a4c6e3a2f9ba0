#include "ui/controls/ui_motion_player.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace ext::ui {
namespace {

float g_animation_rate = 1.0f;

template <typename T>
T Read(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

constexpr uint64_t kHeaderSize = 0x60;

bool Fits(uint64_t offset, uint64_t bytes, uint64_t size) { return offset <= size && bytes <= size - offset; }

}  // namespace

float GetGlobalAnimationRate() { return g_animation_rate; }
void SetGlobalAnimationRate(float rate) { g_animation_rate = rate; }

const uint8_t* UiMotionPlayer::ClipEntry(uint32_t clip) const {
  return image_ + Read<uint32_t>(image_ + 0x18) + uint64_t(clip) * 20;
}

const uint8_t* UiMotionPlayer::TrackEntry(uint32_t index) const {
  return image_ + Read<uint32_t>(image_ + 0x20) + uint64_t(index) * 12;
}

uint32_t UiMotionPlayer::ListWord(uint32_t node, uint32_t clip) const {
  const uint8_t* node_entry = image_ + Read<uint32_t>(image_ + 0x14) + uint64_t(node) * 12;
  const uint64_t first = Read<uint32_t>(node_entry + 8) & 0xFFFFFFu;
  const uint64_t add = image_[8] == 2 ? Read<uint32_t>(ClipEntry(clip) + 16) : clip;
  return Read<uint32_t>(image_ + Read<uint32_t>(image_ + 0x1c) + (first + add) * 8);
}

float UiMotionPlayer::TrackScale(uint32_t clip, const uint8_t* track) const {
  const uint64_t params = Read<uint32_t>(ClipEntry(clip) + 8);
  return Read<float>(image_ + params + uint64_t(track[3]) * 12 + 8);
}

bool UiMotionPlayer::Validate(const uint8_t* image, uint64_t size) {
  if (image == nullptr || size < kHeaderSize) return false;
  const uint8_t mode = image[8];
  const uint32_t clips = Read<uint16_t>(image + 0x0c), nodes = Read<uint16_t>(image + 0x0e);
  const uint64_t node_table = Read<uint32_t>(image + 0x14), clip_table = Read<uint32_t>(image + 0x18);
  const uint64_t list_table = Read<uint32_t>(image + 0x1c), track_table = Read<uint32_t>(image + 0x20);
  const uint64_t key_data = Read<uint32_t>(image + 0x24);
  const uint64_t colour_count = Read<uint32_t>(image + 0x58), colour_byte = Read<uint32_t>(image + 0x5c);
  if (!Fits(node_table, uint64_t(nodes) * 12, size) || !Fits(clip_table, uint64_t(clips) * 20, size) ||
      key_data > size) {
    return false;
  }
  if (colour_count != 0 && (colour_byte % 12 != 0 || colour_byte / 12 + colour_count > nodes)) return false;

  uint32_t groups = 0, tracks = 0;
  for (uint32_t c = 0; c < clips; ++c) {
    const uint8_t* clip = image + clip_table + uint64_t(c) * 20;
    const uint64_t params = Read<uint32_t>(clip + 8);
    const uint64_t add = mode == 2 ? Read<uint32_t>(clip + 16) : c;
    uint32_t animated = 0;
    for (uint32_t n = 0; n < nodes; ++n) {
      const uint64_t list = (Read<uint32_t>(image + node_table + uint64_t(n) * 12 + 8) & 0xFFFFFFu) + add;
      if (!Fits(list_table, (list + 1) * 8, size)) return false;
      const uint32_t word = Read<uint32_t>(image + list_table + list * 8);
      const uint64_t first = word & 0xFFFFFFu, count = word >> 24;
      if (count == 0) continue;
      if (!Fits(track_table, (first + count) * 12, size)) return false;
      for (uint64_t t = first; t < first + count; ++t) {
        const uint8_t* track = image + track_table + t * 12;
        const uint8_t channel = track[2], code = track[5];
        if (channel > 15 || code > 23) return false;
        if (!Fits(params, (uint64_t(track[3]) + 1) * 12, size)) return false;
        const uint64_t keys = key_data + uint64_t(Read<uint32_t>(track + 8));
        if (!Fits(keys, uint64_t(Read<uint16_t>(track)) * UiMotionKeyStride(code), size)) return false;
      }
      ++animated;
      tracks = std::max(tracks, uint32_t(count));
    }
    groups = std::max(groups, animated);
  }
  // The state block holds what the clips need, never more than the header allows.
  group_capacity_ = std::min<uint32_t>(groups, Read<uint16_t>(image + 0x10));
  track_capacity_ = std::min<uint32_t>(tracks, Read<uint16_t>(image + 0x12));
  clip_count_ = clips;
  node_count_ = nodes;
  colour_count_ = uint32_t(colour_count);
  colour_first_ = colour_count != 0 ? uint32_t(colour_byte / 12) : 0;
  return true;
}

bool UiMotionPlayer::SetMotion(const uint8_t* image, uint64_t size, qor::memory::AllocatorBase* allocator) {
  Release();
  for (Binding& b : bindings_) b = Binding{};
  group_count_ = 0;
  speed_ = 1.0f;
  bound_clip_ = UINT32_MAX;
  requested_clip_ = 0;
  time_ = 0;
  frame_ = 0;
  loop_start_ = 0;
  length_ = loop_end_ = 0;
  allocator_ = allocator;
  clip_count_ = node_count_ = group_capacity_ = track_capacity_ = colour_count_ = colour_first_ = 0;
  flags_ = 0;
  if (!Validate(image, size)) return false;

  const uint64_t group_bytes = uint64_t(group_capacity_) * sizeof(Group);
  const uint64_t state_bytes = uint64_t(group_capacity_) * track_capacity_ * sizeof(UiMotionTrackState);
  const uint64_t node_bytes = uint64_t(node_count_) * sizeof(NodeRecord);
  if (node_count_ != 0) {
    if (allocator == nullptr) return false;
    block_ = allocator->Allocate(group_bytes + state_bytes + node_bytes, 0);
    if (block_ == nullptr) return false;
    auto* bytes = static_cast<uint8_t*>(block_);
    groups_ = reinterpret_cast<Group*>(bytes);
    auto* states = reinterpret_cast<UiMotionTrackState*>(bytes + group_bytes);
    for (uint64_t i = 0; i < uint64_t(group_capacity_) * track_capacity_; ++i) new (&states[i]) UiMotionTrackState();
    for (uint32_t g = 0; g < group_capacity_; ++g) groups_[g] = Group{states + uint64_t(g) * track_capacity_, 0, 0};
    nodes_ = reinterpret_cast<NodeRecord*>(bytes + group_bytes + state_bytes);
    std::memset(static_cast<void*>(nodes_), 0, node_bytes);
  }
  image_ = image;
  image_size_ = size;
  keys_ = image + Read<uint32_t>(image + 0x24);
  flags_ = kPlaying | kRebindPending;
  if (clip_count_ != 0) {
    const uint8_t* clip = ClipEntry(0);
    length_ = loop_end_ = float(Read<uint16_t>(clip));
    if ((Read<uint16_t>(clip + 6) & 1u) != 0) flags_ |= kLoop;
  }
  return true;
}

bool UiMotionPlayer::ShareMotion(const UiMotionPlayer& source, qor::memory::AllocatorBase* allocator) {
  return SetMotion(source.image_, source.image_size_, allocator);
}

void UiMotionPlayer::BindChannel(uint32_t channel, ValueKind kind, Setter setter, Getter getter) {
  if (channel > 15) return;
  bindings_[channel] = Binding{setter, getter, kind};
  flags_ |= kChannelsBound;
}

void UiMotionPlayer::BindTarget(uint32_t node, uint32_t channel, void* target) {
  if (nodes_ == nullptr || node >= node_count_ || channel > 15) return;
  nodes_[node].targets[channel] = target;
  nodes_[node].mask |= 1u << channel;
}

void UiMotionPlayer::SetLoop(bool loop) {
  if (loop) {
    flags_ |= kLoop | kLoopForced;
  } else {
    flags_ = (flags_ & ~uint32_t(kLoop)) | kLoopForced;
  }
}

void UiMotionPlayer::SetTime(float time) {
  time_ = time;
  frame_ = UiMotionTruncate(time);
  flags_ &= ~uint32_t(kWrapped | kEnded);
}

void UiMotionPlayer::RearmTracks() {
  if (bound_clip_ == UINT32_MAX || (flags_ & kChannelsBound) == 0) return;
  for (uint32_t g = 0; g < group_count_; ++g) {
    for (uint32_t t = 0; t < groups_[g].track_count; ++t) {
      UiMotionTrackState& s = groups_[g].tracks[t];
      if (s.cursor != nullptr) s.applied = 0;
    }
  }
}

namespace {

// Points the cursor at segment k and caches the frames it holds (the last one holds every
// frame from its start on).
void SetSegment(UiMotionTrackState& s, uint32_t k) {
  s.segment = uint16_t(k);
  s.cursor = s.first_key + uint64_t(k) * s.stride;
  s.seg_lo = UiMotionKeyFrame(s.cursor);
  s.seg_hi = k + 2 >= s.key_count ? INT32_MAX : int32_t(UiMotionKeyFrame(s.cursor + s.stride));
}

bool Holds(const UiMotionTrackState& s, uint32_t k, int32_t frame) {
  const uint8_t* k0 = s.first_key + uint64_t(k) * s.stride;
  return int32_t(UiMotionKeyFrame(k0)) <= frame &&
         (frame < int32_t(UiMotionKeyFrame(k0 + s.stride)) || k + 2 >= s.key_count);
}

// The segment holding the frame: the one after the cursor (playing forward), a binary
// search (seeks), then every segment from the cursor on (frames out of order). -1: none.
int32_t FindSegment(const UiMotionTrackState& s, int32_t frame) {
  const uint32_t last = uint32_t(s.key_count) - 2;
  const uint32_t next = s.segment == last ? 0 : s.segment + 1u;
  if (Holds(s, next, frame)) return int32_t(next);
  uint32_t lo = 0, hi = last;
  while (lo < hi) {
    const uint32_t mid = (lo + hi + 1) / 2;
    if (int32_t(UiMotionKeyFrame(s.first_key + uint64_t(mid) * s.stride)) <= frame) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  if (Holds(s, lo, frame)) return int32_t(lo);
  for (uint32_t k = s.segment, tried = 0; tried <= last; ++tried, k = k == last ? 0 : k + 1) {
    if (Holds(s, k, frame)) return int32_t(k);
  }
  return -1;
}

}  // namespace

void UiMotionPlayer::BindTracks() {
  group_count_ = 0;
  const uint32_t clip = requested_clip_;
  if (clip < clip_count_) {
    const uint64_t track_table = Read<uint32_t>(image_ + 0x20);
    for (uint32_t n = 0; n < node_count_ && group_count_ < group_capacity_; ++n) {
      const uint32_t word = ListWord(n, clip);
      const uint32_t first = word & 0xFFFFFFu, count = word >> 24;
      if (count == 0 || nodes_[n].mask == 0) continue;
      Group& group = groups_[group_count_];
      group.node = uint16_t(n);
      group.track_count = 0;
      for (uint32_t t = 0; t < count && group.track_count < track_capacity_; ++t) {
        const uint8_t* entry = image_ + track_table + uint64_t(first + t) * 12;
        const uint16_t keys = Read<uint16_t>(entry);
        const uint8_t code = entry[5];
        // Tracks without keys, and one-key tracks that would read a following key, are left out.
        if (keys == 0 || (keys == 1 && code % 4 != 0)) continue;
        UiMotionTrackState& s = group.tracks[group.track_count++];
        s = UiMotionTrackState{};
        s.entry = entry;
        s.first_key = keys_ + Read<uint32_t>(entry + 8);
        s.key_count = keys;
        s.code = code;
        s.stride = uint8_t(UiMotionKeyStride(code));
        s.channel = entry[2];
        s.scale = TrackScale(clip, entry);
        if ((nodes_[n].mask & (1u << s.channel)) != 0) {
          SetSegment(s, 0);
          if (keys == 1) {
            s.last = UiMotionKeyEvaluator::kPrepareEvaluate[code](s, s.cursor, time_);
            s.constant = 1;
          } else {
            UiMotionKeyEvaluator::kPrepare[code](s, s.cursor);
          }
        } else {
          s.applied = 1;
        }
      }
      if (group.track_count != 0) ++group_count_;
    }
  }
  bound_clip_ = clip;
}

uint32_t UiMotionPlayer::EvaluateTrack(UiMotionTrackState& s) const {
  if (s.constant != 0) {
    s.applied = 1;
    return s.last;
  }
  if (s.seg_lo <= frame_ && frame_ < s.seg_hi) return s.last = UiMotionEvaluatePrepared(s, time_);
  const int32_t k = FindSegment(s, frame_);
  if (k >= 0) {
    SetSegment(s, uint32_t(k));
    return s.last = UiMotionKeyEvaluator::kPrepareEvaluate[s.code](s, s.cursor, time_);
  }
  // No segment holds the frame (it lies before the first key): the first key's value.
  SetSegment(s, 0);
  UiMotionKeyEvaluator::kPrepare[s.code](s, s.first_key);
  s.seg_hi = s.seg_lo;  // searched again on the next evaluation
  s.last = UiMotionKeyValue(s.code, s.first_key, s.scale);
  return s.last;
}

void UiMotionPlayer::Update(float step) {
  if (image_ == nullptr || (flags_ & kPlaying) == 0 || (flags_ & kEnded) != 0) return;
  if ((flags_ & kRebindPending) != 0) {
    BindTracks();
    flags_ &= ~uint32_t(kRebindPending);
  }
  for (uint32_t g = 0; g < group_count_; ++g) {
    const Group& group = groups_[g];
    NodeRecord& node = nodes_[group.node];
    for (uint32_t t = 0; t < group.track_count; ++t) {
      UiMotionTrackState& s = group.tracks[t];
      if (s.applied != 0) continue;
      // The cursor's segment still holding the frame is the common case.
      const uint32_t value = s.constant == 0 && s.seg_lo <= frame_ && frame_ < s.seg_hi
                                 ? (s.last = UiMotionEvaluatePrepared(s, time_))
                                 : EvaluateTrack(s);
      const Setter setter = bindings_[s.channel].setter;
      if (setter != nullptr) setter(&value, node.targets[s.channel]);
    }
  }
  Advance(step);
}

void UiMotionPlayer::Advance(float step) {
  flags_ &= ~uint32_t(kWrapped | kEnded);
  const float d = step * speed_ * GetMotionTimeFactor();
  if ((flags_ & kLoop) == 0) {
    if (time_ < length_) {
      time_ = std::min(time_ + d, length_);
    } else {
      flags_ |= kEnded;
      time_ = length_;
    }
  } else if (time_ >= loop_end_) {
    time_ = std::min(loop_start_ + d, loop_end_);
    flags_ |= kWrapped;
  } else {
    time_ += d;
    if (time_ > loop_end_) {
      // Repeated subtraction of the loop end, in one step (and none for an empty loop).
      float t = loop_end_ > 0 ? std::fmod(time_, loop_end_) : 0.0f;
      if (t == 0 && loop_end_ > 0) t = loop_end_;
      time_ = t + loop_start_;
      flags_ |= kWrapped;
    }
  }
  frame_ = UiMotionTruncate(time_);
}

bool UiMotionPlayer::HasTrack(uint32_t channel, uint32_t p0, uint32_t p1) const {
  if (image_ == nullptr) return false;
  for (uint32_t c = 0; c < clip_count_; ++c) {
    const uint8_t* clip = ClipEntry(c);
    if (Read<uint16_t>(clip + 2) == 0) continue;
    const uint64_t params = Read<uint32_t>(clip + 8);
    for (uint32_t n = 0; n < node_count_; ++n) {
      const uint32_t word = ListWord(n, c);
      for (uint32_t t = 0; t < (word >> 24); ++t) {
        const uint8_t* track = TrackEntry((word & 0xFFFFFFu) + t);
        if (track[2] != channel) continue;
        if (p0 == 0) return true;
        const uint8_t* param = image_ + params + uint64_t(track[3]) * 12;
        if (Read<uint32_t>(param) == p0 && Read<uint32_t>(param + 4) == p1) return true;
      }
    }
  }
  return false;
}

void UiMotionPlayer::Release() {
  if (block_ != nullptr && allocator_ != nullptr) allocator_->Free(block_);
  block_ = nullptr;
  groups_ = nullptr;
  nodes_ = nullptr;
  group_count_ = 0;
  image_ = nullptr;
  keys_ = nullptr;
  flags_ &= ~uint32_t(kPlaying);
}

}  // namespace ext::ui
