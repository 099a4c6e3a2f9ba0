#pragma once
// The engine's pixel-format numbering: index 0-67, each mapped to one device format and a
// bit count per pixel (per block texel for block-compressed formats). 66 has 32 bits and
// no device format; 67 is none.
#include <cstdint>

#include "host/gpu/types.h"

namespace qor::gfx {

inline constexpr uint32_t kFormatNoDevice = 66;
inline constexpr uint32_t kFormatNone = 67;
inline constexpr uint32_t kEngineFormatCount = 68;

// The device format of an engine index; Format::kUnknown for 66, 67 and out-of-range values.
host::gpu::Format EngineToDxgiFormat(uint32_t engine_format);
// Bits per pixel (per texel of a block); 0 for 67 and out-of-range values.
uint32_t EngineFormatBits(uint32_t engine_format);
// The exact inverse of the table; every other device format gives 67.
uint32_t DxgiToEngineFormat(host::gpu::Format format);

// Depth formats and their twins: the typeless texture format and the readable shader-view
// format; kUnknown for anything that is not one of the four depth formats.
host::gpu::Format DepthTextureFormat(host::gpu::Format depth);
host::gpu::Format DepthReadableFormat(host::gpu::Format depth);
host::gpu::Format StencilReadableFormat(host::gpu::Format depth);
bool DepthHasStencil(host::gpu::Format depth);

}  // namespace qor::gfx
