#pragma once
// Plays one clip of a user-interface motion image: per update it writes each animated
// channel's value through the setter bound for the channel to the target bound per node,
// then advances the time. The image is shared and never freed here; the player's state
// block (track groups, track states, node records) is one allocation.
#include <cstdint>

#include "runtime/memory/allocator.h"
#include "ui/controls/ui_motion_keys.h"

namespace ext::ui {

// Multiplies every motion step; a program constant.
constexpr float GetMotionTimeFactor() { return 1.0f; }
// The global animation rate, 1.0 at start.
float GetGlobalAnimationRate();
void SetGlobalAnimationRate(float rate);

class UiMotionPlayer {
 public:
  enum Flag : uint32_t {
    kLoop = 1u << 0,
    kWrapped = 1u << 1,
    kEnded = 1u << 2,
    kRebindPending = 1u << 6,
    kLoopForced = 1u << 8,
    kChannelsBound = 1u << 9,
    kPlaying = 1u << 10,
  };
  enum ValueKind : uint8_t { kFloat = 0, kInt = 1 };
  using Setter = void (*)(const void* value, void* target);
  using Getter = void (*)(void* value, const void* target);

  UiMotionPlayer() = default;
  UiMotionPlayer(const UiMotionPlayer&) = delete;
  UiMotionPlayer& operator=(const UiMotionPlayer&) = delete;
  ~UiMotionPlayer() { Release(); }

  // Attaches an image of `size` bytes. Every table, offset and key range is checked first;
  // a bad image (or a failed allocation) leaves the player with nothing to play, and false.
  bool SetMotion(const uint8_t* image, uint64_t size, qor::memory::AllocatorBase* allocator);
  bool ShareMotion(const UiMotionPlayer& source, qor::memory::AllocatorBase* allocator);
  void BindChannel(uint32_t channel, ValueKind kind, Setter setter, Getter getter);
  void BindTarget(uint32_t node, uint32_t channel, void* target);
  void SetLoop(bool loop);
  void SetSpeed(float speed) { speed_ = speed; }
  void SetTime(float time);
  void Play() { flags_ |= kPlaying; }
  void Stop() { flags_ &= ~uint32_t(kPlaying); }
  void RearmTracks();
  void Update(float step);
  // True when a queried clip has a track on the channel (and, with p0 != 0, whose
  // parameter entry holds p0 and p1).
  bool HasTrack(uint32_t channel, uint32_t p0, uint32_t p1) const;
  uint32_t GetColourNodeCount() const { return colour_count_; }
  uint32_t GetColourNode(uint32_t i) const { return colour_first_ + i; }
  void Release();

  uint32_t flags() const { return flags_; }
  bool playing() const { return (flags_ & kPlaying) != 0; }
  bool ended() const { return (flags_ & kEnded) != 0; }
  bool wrapped() const { return (flags_ & kWrapped) != 0; }
  bool loops() const { return (flags_ & kLoop) != 0; }
  float time() const { return time_; }
  int32_t frame() const { return frame_; }
  float length() const { return length_; }
  float speed() const { return speed_; }
  bool has_motion() const { return image_ != nullptr; }
  uint32_t node_count() const { return node_count_; }
  uint32_t group_count() const { return group_count_; }

 private:
  struct Group {
    UiMotionTrackState* tracks;
    uint16_t track_count;
    uint16_t node;
  };
  struct NodeRecord {
    uint32_t mask;
    void* targets[16];
  };
  struct Binding {
    Setter setter = nullptr;
    Getter getter = nullptr;
    ValueKind kind = kFloat;
  };

  bool Validate(const uint8_t* image, uint64_t size);
  // The track list of node n in clip c as (first track, count); false when out of range.
  uint32_t ListWord(uint32_t node, uint32_t clip) const;
  const uint8_t* ClipEntry(uint32_t clip) const;
  const uint8_t* TrackEntry(uint32_t index) const;
  float TrackScale(uint32_t clip, const uint8_t* track) const;
  void BindTracks();
  uint32_t EvaluateTrack(UiMotionTrackState& s) const;
  void Advance(float step);

  uint32_t flags_ = 0;
  uint32_t clip_count_ = 0, node_count_ = 0, group_count_ = 0;
  uint32_t group_capacity_ = 0, track_capacity_ = 0;
  Binding bindings_[16];
  NodeRecord* nodes_ = nullptr;
  Group* groups_ = nullptr;
  void* block_ = nullptr;
  float length_ = 0, time_ = 0;
  int32_t frame_ = 0;
  float loop_start_ = 0, loop_end_ = 0;
  float speed_ = 1.0f;
  uint32_t requested_clip_ = 0;
  uint32_t bound_clip_ = UINT32_MAX;
  const uint8_t* image_ = nullptr;
  uint64_t image_size_ = 0;
  const uint8_t* keys_ = nullptr;
  uint32_t colour_count_ = 0, colour_first_ = 0;
  qor::memory::AllocatorBase* allocator_ = nullptr;
};

}  // namespace ext::ui
