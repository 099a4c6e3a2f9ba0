#pragma once
// The engine's record of one view, built from the scheme's view descriptors: how it
// is drawn (mode 0 3D with the renderer, 1 3D overlay, 2 2D), its size and cameras.
#include <cstdint>

namespace zk {

struct EngineView {
  uint32_t mode = 0;
  float width = 0.0f;
  float height = 0.0f;
  void* own_camera = nullptr;      // the view's own camera
  void* current_camera = nullptr;  // the camera bound for this frame
  bool has_constant_buffer = false;
};

}  // namespace zk
