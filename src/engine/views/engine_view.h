#pragma once
// The engine's record of one view, built from the scheme's view descriptors: how it is
// drawn (mode 0 3D with the renderer, 1 3D overlay, 2 2D, 3 and up not drawn), its size,
// cameras and, on 2D views, two fade layers of two fade slots each.
#include <cstdint>

namespace zk {

// One fade: duration > 0 fades to the target colour, < 0 fades to transparent, 0 idle.
struct FadeSlot {
  float start[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float target[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float progress = 0.0f;  // 0 to 1
  float elapsed = 0.0f;   // seconds
  float duration = 0.0f;  // seconds
  bool idle() const { return duration == 0.0f; }
  // start + (target - start) x progress, per channel.
  void CurrentColour(float out[4]) const {
    for (int i = 0; i < 4; ++i) out[i] = start[i] + (target[i] - start[i]) * progress;
  }
};

struct FadeLayer {
  void* mesh = nullptr;  // the layer's quad (display services), 2D views only
  FadeSlot slots[2];
};

struct EngineView {
  static constexpr uint32_t kModeMask = 0xF;
  static constexpr uint32_t kOutsideDefaultMasks = 0x10;

  FadeLayer fades[2];
  uint32_t mode = 0;
  float width = 0.0f;
  float height = 0.0f;
  float width_fraction = 0.0f;   // 0 or less: the full screen width
  float height_fraction = 0.0f;  // 0 or less: the full screen height
  bool in_default_masks = true;
  void* own_camera = nullptr;      // the view's own camera (display services)
  void* current_camera = nullptr;  // the camera bound for this frame
  bool has_constant_buffer = false;  // modes 1 and 2: view constants filled by the renderer
};

}  // namespace zk
