#pragma once
// The renderer's global scene targets, all of the internal size: the three G-buffer
// targets, the scene depth with a view onto its stencil plane, the scene colour copy,
// the shadow mask and the two HDR colour targets the post-processing ping-pongs between.
// The time hold's still depth is made on demand by the frame and released with them.
#include <cstdint>

#include "graphics_device/pixel_buffer.h"

namespace mirra {

struct SceneTargets {
  qor::gfx::ColorBuffer gbuffer[3];  // A normals, B, C (the output target after lighting)
  qor::gfx::DepthStencilBuffer scene_depth;
  qor::gfx::DepthStencilBuffer scene_stencil;  // shader view of the scene depth's stencil plane
  qor::gfx::DepthStencilBuffer still_depth;
  qor::gfx::DepthStencilBuffer still_stencil;
  qor::gfx::ColorBuffer scene_colour_copy;
  qor::gfx::ColorBuffer shadow_mask;
  qor::gfx::ColorBuffer hdr[2];
};

SceneTargets& GetSceneTargets();

// Stores the size as display and internal size (each dimension at least 1) and creates
// every target at it; the output target becomes G-buffer target C.
void CreateSceneTargets(uint32_t width, uint32_t height);
// Releases the targets through the deferred release ring and clears the output target.
void ReleaseSceneTargets();

}  // namespace mirra
