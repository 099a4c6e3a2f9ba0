#pragma once
// Loading of DDS images (with or without the DX10 extension header) into device textures
// with a shader-resource view. Every failure is answered as a 32-bit result code.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/gpu/device.h"
#include "host/gpu/types.h"

namespace qor::gfx {

inline constexpr int32_t kResultNotSupported = static_cast<int32_t>(0x80070032u);
inline constexpr int32_t kResultInvalidData = static_cast<int32_t>(0x8007000Du);
inline constexpr int32_t kResultHandleEof = static_cast<int32_t>(0x80070026u);

inline constexpr uint32_t kDdsMagic = 0x20534444u;  // "DDS "
inline constexpr uint32_t kDdsPixelFormatFourCc = 0x4;
inline constexpr uint32_t kDdsPixelFormatRgb = 0x40;
inline constexpr uint32_t kDdsPixelFormatLuminance = 0x20000;
inline constexpr uint32_t kDdsPixelFormatAlpha = 0x2;
inline constexpr uint32_t kDdsPixelFormatSigned = 0x80000;
inline constexpr uint32_t kDdsHeaderHeight = 0x2;
inline constexpr uint32_t kDdsHeaderVolume = 0x800000;
inline constexpr uint32_t kDdsCaps2Cube = 0x200;
inline constexpr uint32_t kDdsCaps2AllFaces = 0xFE00;
inline constexpr uint32_t kDdsMiscCube = 0x4;

constexpr uint32_t DdsFourCc(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

struct DdsPixelFormat {
  uint32_t size;
  uint32_t flags;
  uint32_t four_cc;
  uint32_t bit_count;
  uint32_t red_mask;
  uint32_t green_mask;
  uint32_t blue_mask;
  uint32_t alpha_mask;
};
static_assert(sizeof(DdsPixelFormat) == 32);

struct DdsHeader {
  uint32_t size;
  uint32_t flags;
  uint32_t height;
  uint32_t width;
  uint32_t pitch_or_linear_size;
  uint32_t depth;
  uint32_t mip_count;
  uint32_t reserved1[11];
  DdsPixelFormat pixel_format;
  uint32_t caps;
  uint32_t caps2;
  uint32_t caps3;
  uint32_t caps4;
  uint32_t reserved2;
};
static_assert(sizeof(DdsHeader) == 124);
static_assert(offsetof(DdsHeader, pixel_format) == 72);
static_assert(offsetof(DdsHeader, caps2) == 108);

struct DdsHeaderDx10 {
  uint32_t format;
  uint32_t resource_dimension;  // 2 one-dimensional, 3 two-dimensional, 4 volume
  uint32_t misc_flags;
  uint32_t array_size;
  uint32_t misc_flags2;
};
static_assert(sizeof(DdsHeaderDx10) == 20);

// The device format of a legacy DDS pixel format, or unknown when it has none.
host::gpu::Format DdsFormatToDxgi(const DdsPixelFormat& pf);
// Bits per texel (per texel of a 4x4 block for block-compressed formats); 0 when unknown.
uint32_t BitsPerPixel(host::gpu::Format format);

struct DdsSurface {
  uint64_t bytes = 0;
  uint64_t row_bytes = 0;
  uint64_t rows = 0;
};
DdsSurface DdsSurfaceSize(uint32_t width, uint32_t height, host::gpu::Format format);
host::gpu::Format SrgbVariantOf(host::gpu::Format format);

// Subresources of an image whose texel data is [data, data + size): the levels within
// `max_size` (all when 0 or when there is a single mip), the size of the first used level
// and how many top levels of item 0 were dropped.
struct DdsSubresources {
  std::vector<host::gpu::SubresourceData> data;
  uint32_t width = 0, height = 0, depth = 0;
  uint32_t skipped = 0;
};
int32_t BuildDdsSubresources(uint32_t width, uint32_t height, uint32_t depth, uint32_t mips, uint32_t array_size,
                             host::gpu::Format format, uint64_t max_size, const uint8_t* data, uint64_t size,
                             DdsSubresources* out);

struct DdsLoadOptions {
  uint64_t max_size = 0;  // 0: no limit
  uint32_t usage = host::gpu::kUsageDefault;
  uint32_t bind_flags = host::gpu::kBindShaderResource;
  uint32_t cpu_access = 0;
  uint32_t misc_flags = 0;
  bool force_srgb = false;
};

// Validates the DDS header in [data, data + size) and creates the texture and its view.
// Either output may be null, not both. `alpha_mode` (optional) receives 0 unknown,
// 2 premultiplied or the extension's alpha mode.
int32_t LoadDdsImageEx(host::gpu::Device* device, const void* data, uint64_t size, const DdsLoadOptions& options,
                       host::gpu::Resource** texture, host::gpu::ShaderResourceView** view, uint32_t* alpha_mode);
int32_t LoadDdsImage(host::gpu::Device* device, const void* data, uint64_t size, host::gpu::Resource** texture,
                     host::gpu::ShaderResourceView** view, uint64_t max_size, uint32_t* alpha_mode);

// Creates from a validated header; `texels` is the data after the header(s).
int32_t CreateTextureFromDdsHeader(host::gpu::Device* device, const DdsHeader& header, const DdsHeaderDx10* dx10,
                                   const uint8_t* texels, uint64_t size, const DdsLoadOptions& options,
                                   host::gpu::Resource** texture, host::gpu::ShaderResourceView** view);

}  // namespace qor::gfx
