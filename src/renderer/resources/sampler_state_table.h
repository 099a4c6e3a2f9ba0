#pragma once
// The renderer's shared table of 27 samplers, entry (U, V, W) at (u * 3 + v) * 3 + w for
// address codes 0 wrap, 1 clamp, 2 mirror. It follows the anisotropy setting: filter 4
// with anisotropy 2^level while anisotropic filtering is on, filter 2 without it.
#include <cstdint>

#include "graphics_device/sampler_table.h"

namespace qor::gfxt {

inline constexpr uint32_t SamplerIndex(uint32_t u, uint32_t v, uint32_t w) { return (u * 3 + v) * 3 + w; }

// The table, made on the first call (filter 4, anisotropy 0) with its samplers created
// when a device is bound. Safe from any thread.
gfx::SamplerTable& GetSamplerStateTable();
// Level 0 turns anisotropic filtering off. With a device bound the samplers are
// re-created and the replaced ones go to the deferred release ring; without one only the
// settings are stored. Rendering thread, between frames.
void RebuildSamplerStateTable(uint32_t anisotropy_level);
// Releases the samplers (renderer release, before the device shuts down).
void ReleaseSamplerStateTable();

}  // namespace qor::gfxt
