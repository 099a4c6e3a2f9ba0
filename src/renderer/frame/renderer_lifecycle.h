#pragma once
// The renderer's life with the engine: made once at start-up, re-configured by the
// graphics settings, resized with the back buffer and released at shut-down, plus the
// frame hand-over on the main thread. The frame itself is in render_frame.h.
#include <cstdint>

#include "renderer/graphics_settings_block.h"
#include "runtime/memory/allocator.h"

namespace mirra {

// Creates every render pass and the scene targets for width x height and sets the
// renderer's defaults. Without a bound device only the device-free state is set.
void CreateRenderer(uint32_t width, uint32_t height, qor::memory::AllocatorBase* allocator);
void ReleaseRenderer();
// Re-creates everything size-dependent; nothing for the size the targets already have.
void OnBackBufferResized(uint32_t width, uint32_t height);
// Creates the cel-line outline's stroke texture from the renderer resource archive
// image (the "qtex" entry of id kOutlineTextureId). False, creating nothing, when the
// image is not a valid archive or lacks a valid entry.
inline constexpr uint32_t kOutlineTextureId = 0x2D03E676;
bool LoadOutlineTexture(const void* image, uint64_t size);
// The hand-over (main thread, no rendering task running): copies the main camera,
// replays every thread's render commands and updates the scene graph. Nothing happens
// without a scene graph or a main camera.
void RendererSyncFrame();

// The time hold's still-image compute programs (downsample, composite).
inline constexpr uint32_t kStillDownsampleCompute = 0xA6FDF257;
inline constexpr uint32_t kStillCompositeCompute = 0x67AC6B13;

}  // namespace mirra
