#pragma once
// Result codes, formats, flags and descriptions of the reference graphics device.
// Numeric values follow the documented values of the graphics API the engine was written
// against, so code that tests a number (a format, a flag, a result) keeps its meaning.
#include <cstdint>

namespace host::gpu {

using Result = int32_t;

inline constexpr Result kOk = 0;
inline constexpr Result kFalse = 1;
inline constexpr Result kInvalidArg = static_cast<Result>(0x80070057u);
inline constexpr Result kFail = static_cast<Result>(0x80004005u);
inline constexpr Result kOutOfMemory = static_cast<Result>(0x8007000Eu);
inline constexpr Result kNotImpl = static_cast<Result>(0x80004001u);
inline constexpr Result kNotFound = static_cast<Result>(0x887A0002u);
inline constexpr Result kMoreData = static_cast<Result>(0x887A0003u);
inline constexpr Result kInvalidCall = static_cast<Result>(0x887A0001u);
inline constexpr Result kUnsupported = static_cast<Result>(0x887A0004u);
inline constexpr Result kDeviceRemoved = static_cast<Result>(0x887A0005u);
inline constexpr Result kDeviceHung = static_cast<Result>(0x887A0006u);
inline constexpr Result kDeviceReset = static_cast<Result>(0x887A0007u);
inline constexpr Result kWasStillDrawing = static_cast<Result>(0x887A000Au);
inline constexpr Result kTooManyStateObjects = static_cast<Result>(0x887C0001u);
inline constexpr Result kFileNotFound = static_cast<Result>(0x887C0002u);
inline constexpr Result kTooManyViewObjects = static_cast<Result>(0x887C0003u);
inline constexpr Result kDeferredMapNoDiscard = static_cast<Result>(0x887C0004u);

inline constexpr bool Succeeded(Result r) { return r >= 0; }
inline constexpr bool Failed(Result r) { return r < 0; }

// Pixel and element formats, in the documented numbering (0 = unknown).
enum class Format : uint32_t {
  kUnknown = 0,
  kR32G32B32A32Typeless = 1, kR32G32B32A32Float = 2, kR32G32B32A32Uint = 3, kR32G32B32A32Sint = 4,
  kR32G32B32Typeless = 5, kR32G32B32Float = 6, kR32G32B32Uint = 7, kR32G32B32Sint = 8,
  kR16G16B16A16Typeless = 9, kR16G16B16A16Float = 10, kR16G16B16A16Unorm = 11,
  kR16G16B16A16Uint = 12, kR16G16B16A16Snorm = 13, kR16G16B16A16Sint = 14,
  kR32G32Typeless = 15, kR32G32Float = 16, kR32G32Uint = 17, kR32G32Sint = 18,
  kR32G8X24Typeless = 19, kD32FloatS8X24Uint = 20, kR32FloatX8X24Typeless = 21,
  kX32TypelessG8X24Uint = 22,
  kR10G10B10A2Typeless = 23, kR10G10B10A2Unorm = 24, kR10G10B10A2Uint = 25,
  kR11G11B10Float = 26,
  kR8G8B8A8Typeless = 27, kR8G8B8A8Unorm = 28, kR8G8B8A8UnormSrgb = 29, kR8G8B8A8Uint = 30,
  kR8G8B8A8Snorm = 31, kR8G8B8A8Sint = 32,
  kR16G16Typeless = 33, kR16G16Float = 34, kR16G16Unorm = 35, kR16G16Uint = 36,
  kR16G16Snorm = 37, kR16G16Sint = 38,
  kR32Typeless = 39, kD32Float = 40, kR32Float = 41, kR32Uint = 42, kR32Sint = 43,
  kR24G8Typeless = 44, kD24UnormS8Uint = 45, kR24UnormX8Typeless = 46, kX24TypelessG8Uint = 47,
  kR8G8Typeless = 48, kR8G8Unorm = 49, kR8G8Uint = 50, kR8G8Snorm = 51, kR8G8Sint = 52,
  kR16Typeless = 53, kR16Float = 54, kD16Unorm = 55, kR16Unorm = 56, kR16Uint = 57,
  kR16Snorm = 58, kR16Sint = 59,
  kR8Typeless = 60, kR8Unorm = 61, kR8Uint = 62, kR8Snorm = 63, kR8Sint = 64, kA8Unorm = 65,
  kR1Unorm = 66, kR9G9B9E5SharedExp = 67, kR8G8B8G8Unorm = 68, kG8R8G8B8Unorm = 69,
  kBC1Typeless = 70, kBC1Unorm = 71, kBC1UnormSrgb = 72,
  kBC2Typeless = 73, kBC2Unorm = 74, kBC2UnormSrgb = 75,
  kBC3Typeless = 76, kBC3Unorm = 77, kBC3UnormSrgb = 78,
  kBC4Typeless = 79, kBC4Unorm = 80, kBC4Snorm = 81,
  kBC5Typeless = 82, kBC5Unorm = 83, kBC5Snorm = 84,
  kB5G6R5Unorm = 85, kB5G5R5A1Unorm = 86, kB8G8R8A8Unorm = 87, kB8G8R8X8Unorm = 88,
  kR10G10B10XrBiasA2Unorm = 89, kB8G8R8A8Typeless = 90, kB8G8R8A8UnormSrgb = 91,
  kB8G8R8X8Typeless = 92, kB8G8R8X8UnormSrgb = 93,
  kBC6HTypeless = 94, kBC6HUf16 = 95, kBC6HSf16 = 96,
  kBC7Typeless = 97, kBC7Unorm = 98, kBC7UnormSrgb = 99,
  kAyuv = 100, kY410 = 101, kY416 = 102, kNv12 = 103, kP010 = 104, kP016 = 105,
  kOpaque420 = 106, kYuy2 = 107, kY210 = 108, kY216 = 109, kNv11 = 110, kAi44 = 111,
  kIa44 = 112, kP8 = 113, kA8P8 = 114, kB4G4R4A4Unorm = 115,
};
inline constexpr uint32_t kFormatCount = 116;

inline constexpr uint32_t kUsageDefault = 0;
inline constexpr uint32_t kUsageImmutable = 1;
inline constexpr uint32_t kUsageDynamic = 2;
inline constexpr uint32_t kUsageStaging = 3;

inline constexpr uint32_t kBindVertexBuffer = 0x1;
inline constexpr uint32_t kBindIndexBuffer = 0x2;
inline constexpr uint32_t kBindConstantBuffer = 0x4;
inline constexpr uint32_t kBindShaderResource = 0x8;
inline constexpr uint32_t kBindStreamOutput = 0x10;
inline constexpr uint32_t kBindRenderTarget = 0x20;
inline constexpr uint32_t kBindDepthStencil = 0x40;
inline constexpr uint32_t kBindUnorderedAccess = 0x80;
inline constexpr uint32_t kCpuWrite = 0x10000;
inline constexpr uint32_t kCpuRead = 0x20000;
inline constexpr uint32_t kMiscGenerateMips = 0x1;
inline constexpr uint32_t kMiscTextureCube = 0x4;
inline constexpr uint32_t kMiscDrawIndirectArgs = 0x10;
inline constexpr uint32_t kMiscAllowRawViews = 0x20;
inline constexpr uint32_t kMiscBufferStructured = 0x40;
inline constexpr uint32_t kMapRead = 1;
inline constexpr uint32_t kMapWrite = 2;
inline constexpr uint32_t kMapReadWrite = 3;
inline constexpr uint32_t kMapWriteDiscard = 4;
inline constexpr uint32_t kMapWriteNoOverwrite = 5;
inline constexpr uint32_t kClearDepth = 0x1;
inline constexpr uint32_t kClearStencil = 0x2;
inline constexpr uint32_t kTopologyUndefined = 0;
inline constexpr uint32_t kTopologyPointList = 1;
inline constexpr uint32_t kTopologyLineList = 2;
inline constexpr uint32_t kTopologyLineStrip = 3;
inline constexpr uint32_t kTopologyTriangleList = 4;
inline constexpr uint32_t kTopologyTriangleStrip = 5;
// Buffer view flags: raw (byte-address) views, and append or counter unordered views.
inline constexpr uint32_t kViewRaw = 0x1;
inline constexpr uint32_t kViewAppend = 0x2;
inline constexpr uint32_t kViewCounter = 0x4;
inline constexpr uint32_t kQueryEvent = 0;
inline constexpr uint32_t kQueryOcclusion = 1;
inline constexpr uint32_t kQueryTimestamp = 2;
inline constexpr uint32_t kQueryTimestampDisjoint = 3;
inline constexpr uint32_t kDriverUnknown = 0;
inline constexpr uint32_t kDriverHardware = 1;
inline constexpr uint32_t kFeatureLevel11_0 = 0xB000;

struct SampleDesc {
  uint32_t count = 1;
  uint32_t quality = 0;  // 0xFFFFFFFF asks for the standard multisample pattern
};
inline constexpr uint32_t kStandardMultisamplePattern = 0xFFFFFFFFu;

struct BufferDesc {
  uint32_t byte_width = 0;
  uint32_t usage = kUsageDefault;
  uint32_t bind_flags = 0;
  uint32_t cpu_access = 0;
  uint32_t misc_flags = 0;
  uint32_t structure_stride = 0;
};

// One description for 1-D, 2-D and volume textures: height is 1 for 1-D textures,
// depth is 1 for 1-D and 2-D textures and array_size is 1 for volume textures.
struct TextureDesc {
  uint32_t width = 0;
  uint32_t height = 1;
  uint32_t depth = 1;
  uint32_t mip_levels = 1;  // 0 asks for the full chain
  uint32_t array_size = 1;
  Format format = Format::kUnknown;
  SampleDesc sample;
  uint32_t usage = kUsageDefault;
  uint32_t bind_flags = 0;
  uint32_t cpu_access = 0;
  uint32_t misc_flags = 0;
};

struct SubresourceData {
  const void* data = nullptr;
  uint32_t row_pitch = 0;
  uint32_t slice_pitch = 0;
};

struct Box {
  uint32_t left, top, front, right, bottom, back;
};

struct MappedSubresource {
  void* data = nullptr;
  uint32_t row_pitch = 0;
  uint32_t depth_pitch = 0;
};

enum class ViewDimension : uint32_t {
  kUnknown = 0, kBuffer = 1, kTexture1D = 2, kTexture1DArray = 3, kTexture2D = 4,
  kTexture2DArray = 5, kTexture2DMS = 6, kTexture2DMSArray = 7, kTexture3D = 8,
  kTextureCube = 9, kTextureCubeArray = 10,
};

// One description for every kind of view.
// Textures: first_mip is the most detailed mip (shader views) or the mip slice (other
// views); mip_count is used by shader views only (0xFFFFFFFF = to the last mip).
// first_slice and slice_count select array slices, volume depth slices (render-target
// and unordered views of volumes, 0xFFFFFFFF = to the last) or, for cube arrays, the first
// 2-D face and the number of cubes. Buffers: first_element, element_count and flags.
struct ViewDesc {
  Format format = Format::kUnknown;
  ViewDimension dimension = ViewDimension::kUnknown;
  uint32_t first_mip = 0;
  uint32_t mip_count = 0xFFFFFFFFu;
  uint32_t first_slice = 0;
  uint32_t slice_count = 1;
  uint32_t first_element = 0;
  uint32_t element_count = 0;
  uint32_t flags = 0;
};

struct RenderTargetBlendDesc {
  uint32_t blend_enable = 0;
  uint32_t src_blend = 2;   // one
  uint32_t dest_blend = 1;  // zero
  uint32_t blend_op = 1;    // add
  uint32_t src_blend_alpha = 2;
  uint32_t dest_blend_alpha = 1;
  uint32_t blend_op_alpha = 1;
  uint32_t write_mask = 0xF;
};
struct BlendDesc {
  uint32_t alpha_to_coverage = 0;
  uint32_t independent_blend = 0;
  RenderTargetBlendDesc target[8];
};

struct StencilOpDesc {
  uint32_t fail_op = 1;        // keep
  uint32_t depth_fail_op = 1;  // keep
  uint32_t pass_op = 1;        // keep
  uint32_t func = 8;           // always
};
struct DepthStencilDesc {
  uint32_t depth_enable = 1;
  uint32_t depth_write_mask = 1;  // 0 none, 1 all
  uint32_t depth_func = 2;        // less
  uint32_t stencil_enable = 0;
  uint32_t stencil_read_mask = 0xFF;
  uint32_t stencil_write_mask = 0xFF;
  StencilOpDesc front;
  StencilOpDesc back;
};

struct RasterizerDesc {
  uint32_t fill_mode = 3;  // 2 wireframe, 3 solid
  uint32_t cull_mode = 3;  // 1 none, 2 front, 3 back
  uint32_t front_counter_clockwise = 0;
  int32_t depth_bias = 0;
  float depth_bias_clamp = 0.0f;
  float slope_scaled_depth_bias = 0.0f;
  uint32_t depth_clip_enable = 1;
  uint32_t scissor_enable = 0;
  uint32_t multisample_enable = 0;
  uint32_t antialiased_line_enable = 0;
};

struct SamplerDesc {
  uint32_t filter = 0x15;  // min, mag and mip linear
  uint32_t address_u = 3;  // 1 wrap, 2 mirror, 3 clamp, 4 border, 5 mirror once
  uint32_t address_v = 3;
  uint32_t address_w = 3;
  float mip_lod_bias = 0.0f;
  uint32_t max_anisotropy = 1;
  uint32_t comparison_func = 1;  // 1 never ... 8 always
  float border_color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float min_lod = -3.402823466e+38f;
  float max_lod = 3.402823466e+38f;
};

struct InputElementDesc {
  const char* semantic_name = nullptr;
  uint32_t semantic_index = 0;
  Format format = Format::kUnknown;
  uint32_t input_slot = 0;
  uint32_t aligned_byte_offset = 0;  // 0xFFFFFFFF appends after the previous element
  uint32_t per_instance = 0;
  uint32_t instance_step_rate = 0;
};

struct Viewport {
  float x = 0, y = 0, width = 0, height = 0, min_depth = 0, max_depth = 1;
};
struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Timestamp-disjoint query data: 16 bytes.
struct TimestampDisjoint {
  uint64_t frequency;
  int32_t disjoint;
  int32_t padding;
};
static_assert(sizeof(TimestampDisjoint) == 16);

// Device limits of feature level 11.0.
inline constexpr uint32_t kMaxTexture1D2DSize = 16384;
inline constexpr uint32_t kMaxTextureArraySize = 2048;
inline constexpr uint32_t kMaxTexture3DSize = 2048;
inline constexpr uint32_t kMaxMipLevels = 15;
inline constexpr uint32_t kMaxConstantBufferBytes = 65536;
inline constexpr uint32_t kVertexBufferSlots = 32;
inline constexpr uint32_t kConstantBufferSlots = 14;
inline constexpr uint32_t kShaderResourceSlots = 128;
inline constexpr uint32_t kSamplerSlots = 16;
inline constexpr uint32_t kComputeUavSlots = 8;
inline constexpr uint32_t kRenderTargetSlots = 8;
inline constexpr uint32_t kMaxUniqueStateObjects = 4096;

}  // namespace host::gpu

namespace host::gpu {
// A display mode of an output.
struct ModeDesc {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t refresh_numerator = 0;
  uint32_t refresh_denominator = 0;
  Format format = Format::kUnknown;
};
}  // namespace host::gpu
