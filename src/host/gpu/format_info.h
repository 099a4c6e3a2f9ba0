#pragma once
// Facts about each format: element size, block compression, the typeless family that
// decides which views and copies are compatible, depth and stencil parts, and the
// encoders that turn clear values into the bytes stored in memory.
#include <cstdint>

#include "host/gpu/types.h"

namespace host::gpu {

enum class ChannelKind : uint8_t { kNone, kUnorm, kSnorm, kFloat, kUint, kSint, kSrgb, kTypeless };

struct Channel {
  uint8_t component = 0;  // 0 red (or depth), 1 green (or stencil), 2 blue, 3 alpha
  uint8_t bits = 0;
  uint8_t shift = 0;  // bit position inside the element, least significant first
  ChannelKind kind = ChannelKind::kNone;
};

struct FormatInfo {
  uint32_t bits = 0;                 // bits per element; per 4x4 block for block-compressed formats
  Format family = Format::kUnknown;  // the typeless format of its group, or itself
  bool known = false;                // a format the device can create resources with
  bool typeless = false;
  bool block = false;  // 4x4 block compression
  bool pair = false;   // two pixels share one element (4:2:2 packed)
  bool depth = false;  // usable only through depth-stencil bindings
  bool stencil = false;
  bool srgb = false;
  uint8_t channel_count = 0;
  Channel channels[4];
};

const FormatInfo& GetFormatInfo(Format format);
inline bool IsKnownFormat(Format f) { return GetFormatInfo(f).known; }
inline bool IsTypeless(Format f) { return GetFormatInfo(f).typeless; }
inline bool IsDepthFormat(Format f) { return GetFormatInfo(f).depth; }
inline bool IsBlockCompressed(Format f) { return GetFormatInfo(f).block; }
// True when a resource of format `resource` may be seen through format `view`: the same
// format, or a typeless resource seen through a member of its family.
bool ViewFormatCompatible(Format resource, Format view);
// True when two formats belong to the same family, as copies require.
bool CopyCompatible(Format a, Format b);

// Memory footprint of one subresource of `width` x `height` x `depth` texels, rows of
// blocks for compressed formats.
struct Footprint {
  uint32_t row_pitch = 0;
  uint32_t rows = 0;
  uint32_t depth_pitch = 0;
  uint64_t bytes = 0;
};
Footprint ComputeFootprint(Format format, uint32_t width, uint32_t height, uint32_t depth);

// Bytes of one element (or one block); 0 when the format has no fixed element.
uint32_t ElementBytes(Format format);

// Encodes a clear colour into one element of `format`; false for formats that cannot be
// cleared as colour (typeless, depth, block-compressed, video).
bool EncodeColor(Format format, const float rgba[4], uint8_t* element);
// Encodes depth and stencil into one element of a depth format; only the parts named by
// `flags` (kClearDepth, kClearStencil) are changed. False for other formats.
bool EncodeDepthStencil(Format format, uint32_t flags, float depth, uint8_t stencil, uint8_t* element);
// The bits of one element of a depth format that a clear with `flags` changes, as ones in
// `mask` (ElementBytes long); false for other formats.
bool DepthStencilClearMask(Format format, uint32_t flags, uint8_t* mask);

// Float conversions used by the encoders, exposed for tests.
uint16_t FloatToHalf(float value);
uint32_t FloatToSmallFloat(float value, int mantissa_bits);  // 11- or 10-bit unsigned floats
float LinearToSrgb(float value);

}  // namespace host::gpu
