#pragma once
// Per-input set-up of the environment fuzz targets: the reference device bound, with the
// shared samplers that textures take (made on first request and kept for the process)
// made once for every address code, so they never count as left behind by an input.
#include "graphics_device/render_state.h"
#include "support/reference_device.h"

namespace fuzz {

inline ReferenceDevice& BindEnvironmentDevice() {
  ReferenceDevice& device = ReferenceDevice::Get();
  device.Unbind();
  device.Bind();
  static const bool samplers_made = [&device] {
    for (uint32_t u = 0; u < 3; ++u)
      for (uint32_t v = 0; v < 3; ++v)
        for (uint32_t w = 0; w < 3; ++w) qor::gfx::GetRenderState(4, u, v, w);
    device.KeepLiveObjects();
    return true;
  }();
  (void)samplers_made;
  return device;
}

}  // namespace fuzz
