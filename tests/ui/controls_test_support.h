#pragma once
// Control tests: an allocator that counts live blocks and can run out, and motion images
// built with the formats writer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "formats/ui_motion_writer.h"
#include "runtime/memory/allocator.h"
#include "ui/controls/base_control.h"

namespace ui_test {

class CountingAllocator final : public qor::memory::AllocatorBase {
 public:
  void* Allocate(uint64_t size, uint32_t) override {
    if (budget_ == 0) return nullptr;
    if (budget_ > 0) --budget_;
    ++live_;
    bytes_ += size;
    return std::aligned_alloc(16, (size + 15) / 16 * 16 + 16);
  }
  void* Reallocate(void*, uint64_t, uint32_t) override { return nullptr; }
  void Free(void* p) override {
    --live_;
    std::free(p);
  }
  bool IsThreadSafe() const override { return false; }
  const char* GetName() const override { return "counting"; }
  void SetName(const char*) override {}

  int live() const { return live_; }
  uint64_t bytes() const { return bytes_; }
  // Allocations left before failing; -1 = no limit.
  void set_budget(int n) { budget_ = n; }

 private:
  int live_ = 0;
  int budget_ = -1;
  uint64_t bytes_ = 0;
};

using formats::UiKeyCode;
using formats::UiKeyEncoding;
using formats::UiKeyInterp;

inline formats::UiMotionTrack Track(uint8_t channel, uint8_t code, std::vector<formats::UiMotionKey> keys,
                                    uint8_t param = 0) {
  formats::UiMotionTrack t;
  t.channel = channel;
  t.code = code;
  t.param = param;
  t.keys = std::move(keys);
  return t;
}

// One clip on node 0.
inline std::vector<uint8_t> OneClip(uint16_t length, bool loop, std::vector<formats::UiMotionTrack> tracks,
                                    float scale = 1.0f) {
  formats::UiMotionImage image;
  formats::UiMotionClip clip;
  clip.length = length;
  clip.flags = loop ? 1 : 0;
  clip.params = {formats::UiMotionParam{0, 0, scale}};
  clip.nodes = {std::move(tracks)};
  image.clips = {clip};
  return formats::BuildUiMotionImage(image);
}

// A linear f32 track from (0, a) to (frames, b).
inline formats::UiMotionTrack Linear(uint8_t channel, uint16_t frames, double a, double b) {
  return Track(channel, UiKeyCode(UiKeyEncoding::kF32, UiKeyInterp::kLinear), {{0, a}, {frames, b}});
}

}  // namespace ui_test
