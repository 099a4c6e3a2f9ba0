#include "host/gpu/device.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "host/gpu/context.h"
#include "host/gpu/device_state.h"
#include "host/gpu/diagnostics.h"
#include "host/gpu/factory.h"
#include "host/gpu/testing_state.h"

namespace host::gpu {
namespace {

// Largest single resource the reference device backs with memory.
constexpr uint64_t kMaxResourceBytes = 1ull << 31;

Result Reject(Rule rule, const char* message) {
  Diagnose(rule, message);
  return kInvalidArg;
}

uint32_t FullMipChain(uint32_t w, uint32_t h, uint32_t d) {
  uint32_t largest = std::max({w, h, d});
  uint32_t n = 1;
  while (largest > 1) {
    largest >>= 1;
    ++n;
  }
  return n;
}

Result CheckUsage(uint32_t usage, uint32_t bind, uint32_t cpu) {
  constexpr uint32_t kOutputs = kBindRenderTarget | kBindDepthStencil | kBindUnorderedAccess;
  if (cpu & ~(kCpuWrite | kCpuRead)) return Reject(Rule::kBindFlags, "unknown CPU access flags");
  switch (usage) {
    case kUsageDefault:
      if (cpu) return Reject(Rule::kBindFlags, "default usage takes no CPU access");
      break;
    case kUsageImmutable:
      if (cpu) return Reject(Rule::kImmutableInitialData, "immutable resources take no CPU access");
      if (bind & kOutputs) {
        return Reject(Rule::kImmutableInitialData, "immutable resources cannot be written by the GPU");
      }
      break;
    case kUsageDynamic:
      if (cpu != kCpuWrite) return Reject(Rule::kDynamicUsage, "dynamic usage needs CPU write access only");
      if (bind & kOutputs) {
        return Reject(Rule::kDynamicUsage, "dynamic resources cannot be render, depth or unordered targets");
      }
      break;
    case kUsageStaging:
      if (bind) return Reject(Rule::kStagingUsage, "staging resources take no binding");
      if (!cpu) return Reject(Rule::kStagingUsage, "staging resources need CPU access");
      return kOk;
    default:
      return Reject(Rule::kBindFlags, "unknown usage");
  }
  if (!bind) return Reject(Rule::kBindFlags, "a resource needs at least one binding");
  return kOk;
}

bool IsDepthFamily(Format family) {
  return family == Format::kR32G8X24Typeless || family == Format::kR32Typeless || family == Format::kR24G8Typeless ||
         family == Format::kR16Typeless;
}

enum class ViewKind { kShaderResource, kUnorderedAccess, kRenderTarget, kDepthStencil };

template <class V>
constexpr ViewKind KindOf();
template <>
constexpr ViewKind KindOf<ShaderResourceView>() {
  return ViewKind::kShaderResource;
}
template <>
constexpr ViewKind KindOf<UnorderedAccessView>() {
  return ViewKind::kUnorderedAccess;
}
template <>
constexpr ViewKind KindOf<RenderTargetView>() {
  return ViewKind::kRenderTarget;
}
template <>
constexpr ViewKind KindOf<DepthStencilView>() {
  return ViewKind::kDepthStencil;
}

struct ResolvedView {
  ViewDesc desc;
  uint32_t first_slice = 0;
  uint32_t slice_count = 1;
};

Result ResolveBufferView(const Buffer& buffer, ViewKind kind, const ViewDesc* in, ResolvedView* out) {
  const BufferDesc& bd = buffer.desc();
  const bool structured = (bd.misc_flags & kMiscBufferStructured) != 0;
  if (kind == ViewKind::kDepthStencil) return Reject(Rule::kBindFlags, "buffers take no depth view");
  if (kind == ViewKind::kRenderTarget) return Reject(Rule::kBindFlags, "buffer render targets are not offered");
  ViewDesc d;
  if (in) {
    d = *in;
  } else {
    if (!structured) return Reject(Rule::kViewRange, "a view of a plain buffer needs a description");
    d.dimension = ViewDimension::kBuffer;
    d.element_count = bd.byte_width / bd.structure_stride;
  }
  if (d.dimension != ViewDimension::kBuffer) return Reject(Rule::kViewRange, "buffer views need the buffer dimension");
  if (d.flags & ~(kViewRaw | kViewAppend | kViewCounter)) return Reject(Rule::kViewRange, "unknown view flags");
  if ((d.flags & (kViewAppend | kViewCounter)) && (kind != ViewKind::kUnorderedAccess || !structured)) {
    return Reject(Rule::kStructuredBuffer, "append and counter views need a structured buffer");
  }
  if ((d.flags & kViewAppend) && (d.flags & kViewCounter)) {
    return Reject(Rule::kStructuredBuffer, "a view is append or counter, not both");
  }
  uint32_t element = 0;
  if (d.flags & kViewRaw) {
    if (!(bd.misc_flags & kMiscAllowRawViews)) return Reject(Rule::kRawView, "raw views need the raw-views flag");
    if (d.format != Format::kR32Typeless) return Reject(Rule::kRawView, "raw views use R32_TYPELESS");
    element = 4;
  } else if (structured) {
    if (d.format != Format::kUnknown) return Reject(Rule::kStructuredBuffer, "structured views take no format");
    element = bd.structure_stride;
  } else {
    const FormatInfo& fi = GetFormatInfo(d.format);
    if (!fi.known || fi.block || fi.pair || fi.depth) return Reject(Rule::kBadFormat, "no buffer view in this format");
    if (fi.typeless) return Reject(Rule::kTypelessView, "typeless formats cannot be viewed");
    element = fi.bits / 8;
  }
  if (d.element_count == 0) return Reject(Rule::kViewRange, "a buffer view needs elements");
  if ((static_cast<uint64_t>(d.first_element) + d.element_count) * element > bd.byte_width) {
    return Reject(Rule::kViewRange, "the view's elements lie outside the buffer");
  }
  d.first_mip = 0;
  d.mip_count = 1;
  d.first_slice = 0;
  d.slice_count = 1;
  out->desc = d;
  return kOk;
}

Result ResolveTextureView(const Texture& tex, ViewKind kind, const ViewDesc* in, ResolvedView* out) {
  const TextureDesc& td = tex.desc();
  const bool ms = td.sample.count > 1;
  const bool array = td.array_size > 1;
  ViewDesc d;
  if (in) {
    d = *in;
  } else {
    switch (tex.kind()) {
      case ObjectKind::kTexture1D:
        d.dimension = array ? ViewDimension::kTexture1DArray : ViewDimension::kTexture1D;
        break;
      case ObjectKind::kTexture3D:
        d.dimension = ViewDimension::kTexture3D;
        break;
      default:
        d.dimension = ms ? (array ? ViewDimension::kTexture2DMSArray : ViewDimension::kTexture2DMS)
                         : (array ? ViewDimension::kTexture2DArray : ViewDimension::kTexture2D);
        break;
    }
    d.slice_count = 0xFFFFFFFFu;
  }
  if (d.format == Format::kUnknown) d.format = td.format;
  const FormatInfo& fi = GetFormatInfo(d.format);
  if (fi.typeless) return Reject(Rule::kTypelessView, "typeless formats cannot be viewed");
  if (!ViewFormatCompatible(td.format, d.format)) {
    return Reject(Rule::kTypelessView, "the view's format is not in the resource's family");
  }
  if (kind == ViewKind::kDepthStencil && !fi.depth)
    return Reject(Rule::kDepthFormat, "depth views need a depth format");
  if (kind != ViewKind::kDepthStencil && fi.depth) {
    return Reject(Rule::kDepthFormat, "depth formats are read through their readable twin");
  }

  using VD = ViewDimension;
  bool dim_ok = false;
  switch (tex.kind()) {
    case ObjectKind::kTexture1D:
      dim_ok = d.dimension == VD::kTexture1D || d.dimension == VD::kTexture1DArray;
      break;
    case ObjectKind::kTexture3D:
      dim_ok = d.dimension == VD::kTexture3D && kind != ViewKind::kDepthStencil;
      break;
    default: {
      bool ms_dim = d.dimension == VD::kTexture2DMS || d.dimension == VD::kTexture2DMSArray;
      bool cube_dim = d.dimension == VD::kTextureCube || d.dimension == VD::kTextureCubeArray;
      if (ms_dim != ms && (ms_dim || d.dimension == VD::kTexture2D || d.dimension == VD::kTexture2DArray || cube_dim)) {
        return Reject(Rule::kMultisample, "multisample views and resources must match");
      }
      if (ms_dim && kind == ViewKind::kUnorderedAccess)
        return Reject(Rule::kMultisample, "no unordered view of a multisample texture");
      if (cube_dim) {
        if (kind != ViewKind::kShaderResource) return Reject(Rule::kCubeView, "cube views are shader views");
        if (!(td.misc_flags & kMiscTextureCube)) return Reject(Rule::kCubeView, "cube views need the cube flag");
      }
      dim_ok = d.dimension == VD::kTexture2D || d.dimension == VD::kTexture2DArray || ms_dim || cube_dim;
      break;
    }
  }
  if (!dim_ok) return Reject(Rule::kViewRange, "the view's dimension does not fit the resource");

  // Mips.
  const bool ms_dim = d.dimension == VD::kTexture2DMS || d.dimension == VD::kTexture2DMSArray;
  if (ms_dim) {
    d.first_mip = 0;
    d.mip_count = 1;
  } else if (kind == ViewKind::kShaderResource) {
    if (d.first_mip >= td.mip_levels) return Reject(Rule::kViewRange, "the first mip is past the last");
    if (d.mip_count == 0xFFFFFFFFu) d.mip_count = td.mip_levels - d.first_mip;
    if (d.mip_count == 0 || d.first_mip + static_cast<uint64_t>(d.mip_count) > td.mip_levels) {
      return Reject(Rule::kViewRange, "the view's mips lie outside the resource");
    }
  } else {
    if (d.first_mip >= td.mip_levels) return Reject(Rule::kViewRange, "the mip slice is past the last");
    d.mip_count = 1;
  }

  // Slices.
  uint32_t first = 0, count = 1;
  switch (d.dimension) {
    case VD::kTexture1D:
    case VD::kTexture2D:
    case VD::kTexture2DMS:
      d.first_slice = 0;
      d.slice_count = 1;
      break;
    case VD::kTextureCube:
      if (td.array_size < 6) return Reject(Rule::kCubeView, "a cube view needs six slices");
      d.first_slice = 0;
      d.slice_count = 6;
      count = 6;
      break;
    case VD::kTextureCubeArray: {
      if (td.array_size % 6) return Reject(Rule::kCubeView, "cube arrays need a multiple of six slices");
      if (d.slice_count == 0xFFFFFFFFu) d.slice_count = (td.array_size - std::min(d.first_slice, td.array_size)) / 6;
      uint64_t end = d.first_slice + 6ull * d.slice_count;
      if (d.slice_count == 0 || end > td.array_size)
        return Reject(Rule::kCubeView, "the cubes lie outside the resource");
      first = d.first_slice;
      count = 6 * d.slice_count;
      break;
    }
    case VD::kTexture3D: {
      uint32_t depth = std::max(td.depth >> d.first_mip, 1u);
      if (kind == ViewKind::kShaderResource) {
        d.first_slice = 0;
        d.slice_count = depth;
      } else {
        if (d.slice_count == 0xFFFFFFFFu) d.slice_count = depth - std::min(d.first_slice, depth);
        if (d.slice_count == 0 || d.first_slice + static_cast<uint64_t>(d.slice_count) > depth) {
          return Reject(Rule::kViewRange, "the depth slices lie outside the mip");
        }
      }
      first = d.first_slice;
      count = d.slice_count;
      break;
    }
    default: {  // arrays
      if (d.slice_count == 0xFFFFFFFFu) d.slice_count = td.array_size - std::min(d.first_slice, td.array_size);
      if (d.slice_count == 0 || d.first_slice + static_cast<uint64_t>(d.slice_count) > td.array_size) {
        return Reject(Rule::kViewRange, "the view's slices lie outside the resource");
      }
      first = d.first_slice;
      count = d.slice_count;
      break;
    }
  }
  out->desc = d;
  out->first_slice = first;
  out->slice_count = count;
  return kOk;
}

uint32_t BindFor(ViewKind kind) {
  switch (kind) {
    case ViewKind::kShaderResource:
      return kBindShaderResource;
    case ViewKind::kUnorderedAccess:
      return kBindUnorderedAccess;
    case ViewKind::kRenderTarget:
      return kBindRenderTarget;
    default:
      return kBindDepthStencil;
  }
}

int StateTable(ObjectKind kind) {
  switch (kind) {
    case ObjectKind::kBlendState:
      return 0;
    case ObjectKind::kDepthStencilState:
      return 1;
    case ObjectKind::kRasterizerState:
      return 2;
    default:
      return 3;
  }
}

bool InRange(uint32_t v, uint32_t lo, uint32_t hi) { return v >= lo && v <= hi; }
bool ValidBlendFactor(uint32_t v) { return InRange(v, 1, 19) && v != 12 && v != 13; }

Result CheckDesc(const BlendDesc& d) {
  for (const RenderTargetBlendDesc& t : d.target) {
    if (t.write_mask > 0xF) return Reject(Rule::kStateDesc, "write masks have four bits");
    if (!t.blend_enable) continue;
    if (!ValidBlendFactor(t.src_blend) || !ValidBlendFactor(t.dest_blend) || !ValidBlendFactor(t.src_blend_alpha) ||
        !ValidBlendFactor(t.dest_blend_alpha) || !InRange(t.blend_op, 1, 5) || !InRange(t.blend_op_alpha, 1, 5)) {
      return Reject(Rule::kStateDesc, "unknown blend factor or operation");
    }
  }
  return kOk;
}
Result CheckDesc(const DepthStencilDesc& d) {
  auto op_ok = [](const StencilOpDesc& s) {
    return InRange(s.fail_op, 1, 8) && InRange(s.depth_fail_op, 1, 8) && InRange(s.pass_op, 1, 8) &&
           InRange(s.func, 1, 8);
  };
  if (d.depth_write_mask > 1 || !InRange(d.depth_func, 1, 8) || !op_ok(d.front) || !op_ok(d.back)) {
    return Reject(Rule::kStateDesc, "unknown depth or stencil setting");
  }
  return kOk;
}
Result CheckDesc(const RasterizerDesc& d) {
  if (!InRange(d.fill_mode, 2, 3) || !InRange(d.cull_mode, 1, 3)) {
    return Reject(Rule::kStateDesc, "unknown fill or cull mode");
  }
  return kOk;
}
Result CheckDesc(const SamplerDesc& d) {
  if (!InRange(d.address_u, 1, 5) || !InRange(d.address_v, 1, 5) || !InRange(d.address_w, 1, 5) ||
      !InRange(d.comparison_func, 1, 8)) {
    return Reject(Rule::kStateDesc, "unknown address mode or comparison");
  }
  const bool anisotropic = (d.filter & 0x7F) == 0x55;
  if (d.max_anisotropy > 16 || (anisotropic && d.max_anisotropy < 1)) {
    return Reject(Rule::kStateDesc, "anisotropy is 1 to 16");
  }
  if (d.min_lod > d.max_lod) return Reject(Rule::kStateDesc, "the lod range is empty");
  return kOk;
}

}  // namespace

void ForgetStateObject(DeviceState* state, ObjectKind kind, const std::string& key, Object* object) {
  std::lock_guard<std::mutex> lock(state->states_mutex);
  auto& table = state->states[StateTable(kind)];
  auto it = table.find(key);
  if (it != table.end() && it->second == object) table.erase(it);
}

Device::Device(Adapter* adapter)
    : Object(ObjectKind::kDevice), adapter_(adapter), state_(std::make_shared<DeviceState>()) {
  context_ = new Context(state_);
}

Device::~Device() {
  context_->ClearState();
  context_->Release();
  std::vector<LiveObject> live = LiveObjects();
  std::erase_if(live, [](const LiveObject& o) {
    return o.kind == ObjectKind::kFactory || o.kind == ObjectKind::kAdapter || o.kind == ObjectKind::kOutput ||
           o.kind == ObjectKind::kDevice;
  });
  if (!live.empty()) {
    std::fprintf(stderr, "reference device released with live objects:\n%s", DescribeLiveObjects(live).c_str());
  }
  std::lock_guard<std::mutex> lock(Testing().mutex);
  Testing().last_release_report = std::move(live);
}

Result Device::GetDeviceRemovedReason() const { return state_->removed.load(std::memory_order_acquire); }

void Device::GetImmediateContext(Context** out) {
  context_->AddRef();
  *out = context_;
}

Result Device::CreateBuffer(const BufferDesc& desc, const SubresourceData* initial, Buffer** out) {
  if (out) *out = nullptr;
  if (Result r = GetDeviceRemovedReason(); r != kOk) return r;
  if (Result r = TakeInjectedFault(Call::kCreateBuffer); r != kOk) return r;
  if (desc.byte_width == 0) return Reject(Rule::kViewRange, "a buffer needs bytes");
  if (desc.bind_flags & kBindConstantBuffer) {
    if (desc.bind_flags != kBindConstantBuffer) {
      return Reject(Rule::kConstantBufferSize, "constant buffers take no other binding");
    }
    if (desc.byte_width % 16 || desc.byte_width > kMaxConstantBufferBytes) {
      return Reject(Rule::kConstantBufferSize, "constant buffers are multiples of 16 bytes up to 65536");
    }
  }
  if (desc.bind_flags & (kBindRenderTarget | kBindDepthStencil)) {
    return Reject(Rule::kBindFlags, "buffers are no render or depth targets here");
  }
  const bool structured = (desc.misc_flags & kMiscBufferStructured) != 0;
  const bool raw = (desc.misc_flags & kMiscAllowRawViews) != 0;
  if (structured) {
    if (raw) return Reject(Rule::kStructuredBuffer, "a buffer is structured or raw, not both");
    if (desc.structure_stride == 0 || desc.structure_stride > 2048 || desc.byte_width % desc.structure_stride) {
      return Reject(Rule::kStructuredBuffer, "structured buffers need a stride that divides the size");
    }
    if (desc.bind_flags & (kBindVertexBuffer | kBindIndexBuffer | kBindConstantBuffer)) {
      return Reject(Rule::kStructuredBuffer, "structured buffers are no vertex, index or constant buffers");
    }
  }
  if (raw && !(desc.bind_flags & (kBindShaderResource | kBindUnorderedAccess))) {
    return Reject(Rule::kRawView, "raw views need a shader or unordered binding");
  }
  if ((desc.misc_flags & kMiscDrawIndirectArgs) && structured) {
    return Reject(Rule::kIndirectArgs, "indirect-argument buffers are not structured");
  }
  if (desc.misc_flags & (kMiscTextureCube | kMiscGenerateMips))
    return Reject(Rule::kBindFlags, "texture flags on a buffer");
  if (Result r = CheckUsage(desc.usage, desc.bind_flags, desc.cpu_access); r != kOk) return r;
  if (desc.usage == kUsageImmutable && (!initial || !initial->data)) {
    return Reject(Rule::kImmutableInitialData, "immutable buffers need initial data");
  }
  if (initial && !initial->data) return Reject(Rule::kImmutableInitialData, "initial data without bytes");
  if (!out) return kFalse;
  auto* buffer = new Buffer(state_, desc);
  if (initial) std::memcpy(buffer->data(), initial->data, desc.byte_width);
  *out = buffer;
  return kOk;
}

Result Device::CreateTexture1D(const TextureDesc& desc, const SubresourceData* initial, uint32_t initial_count,
                               Texture** out) {
  return CreateTexture(ObjectKind::kTexture1D, desc, initial, initial_count, out);
}
Result Device::CreateTexture2D(const TextureDesc& desc, const SubresourceData* initial, uint32_t initial_count,
                               Texture** out) {
  return CreateTexture(ObjectKind::kTexture2D, desc, initial, initial_count, out);
}
Result Device::CreateTexture3D(const TextureDesc& desc, const SubresourceData* initial, uint32_t initial_count,
                               Texture** out) {
  return CreateTexture(ObjectKind::kTexture3D, desc, initial, initial_count, out);
}

Result Device::CreateTexture(ObjectKind kind, const TextureDesc& in, const SubresourceData* initial,
                             uint32_t initial_count, Texture** out) {
  if (out) *out = nullptr;
  if (Result r = GetDeviceRemovedReason(); r != kOk) return r;
  if (Result r = TakeInjectedFault(Call::kCreateTexture); r != kOk) return r;
  TextureDesc d = in;
  if (kind == ObjectKind::kTexture1D) d.height = 1;
  if (kind != ObjectKind::kTexture3D) d.depth = 1;
  if (kind == ObjectKind::kTexture3D && d.array_size != 1)
    return Reject(Rule::kTextureLimits, "volume textures have one slice");
  if (d.width == 0 || d.height == 0 || d.depth == 0 || d.array_size == 0) {
    return Reject(Rule::kTextureLimits, "textures need non-zero sizes");
  }
  const uint32_t max_size = kind == ObjectKind::kTexture3D ? kMaxTexture3DSize : kMaxTexture1D2DSize;
  if (d.width > max_size || d.height > max_size || d.depth > max_size || d.array_size > kMaxTextureArraySize) {
    return Reject(Rule::kTextureLimits, "texture size beyond the device limits");
  }
  const uint32_t full = FullMipChain(d.width, d.height, d.depth);
  if (d.mip_levels == 0) d.mip_levels = full;
  if (d.mip_levels > full || d.mip_levels > kMaxMipLevels)
    return Reject(Rule::kTextureLimits, "more mips than the chain has");
  const FormatInfo& fi = GetFormatInfo(d.format);
  if (!fi.known) return Reject(Rule::kBadFormat, "the device has no such format");
  if ((fi.block || fi.pair) && kind == ObjectKind::kTexture1D)
    return Reject(Rule::kBadFormat, "no 1-D texture in this format");

  // Multisampling.
  if (!InRange(d.sample.count, 1, 8) || (d.sample.count & (d.sample.count - 1))) {
    return Reject(Rule::kMultisample, "sample counts are 1, 2, 4 or 8");
  }
  if (d.sample.count == 1 && d.sample.quality != 0) return Reject(Rule::kMultisample, "one sample has quality 0");
  if (d.sample.count > 1) {
    if (kind != ObjectKind::kTexture2D) return Reject(Rule::kMultisample, "only 2-D textures are multisampled");
    if (d.sample.quality != 0 && d.sample.quality != kStandardMultisamplePattern) {
      return Reject(Rule::kMultisample, "unsupported multisample quality");
    }
    if (d.mip_levels != 1) return Reject(Rule::kMultisample, "multisample textures have one mip");
    if (d.bind_flags & kBindUnorderedAccess)
      return Reject(Rule::kMultisample, "no unordered access to multisample textures");
    if (d.usage != kUsageDefault) return Reject(Rule::kMultisample, "multisample textures have default usage");
    if (initial) return Reject(Rule::kMultisample, "multisample textures take no initial data");
  }
  if (d.misc_flags & kMiscTextureCube) {
    if (kind != ObjectKind::kTexture2D || d.array_size % 6 || d.width != d.height) {
      return Reject(Rule::kCubeView, "cube textures are square 2-D textures with six slices per cube");
    }
  }
  // Depth.
  if (fi.depth && (d.bind_flags & (kBindShaderResource | kBindRenderTarget | kBindUnorderedAccess))) {
    return Reject(Rule::kDepthFormat, "depth formats bind only as depth; use the typeless twin");
  }
  if (d.bind_flags & kBindDepthStencil) {
    if (kind == ObjectKind::kTexture3D || !(fi.depth || (fi.typeless && IsDepthFamily(fi.family)))) {
      return Reject(Rule::kDepthFormat, "depth binding needs a depth format or its typeless twin");
    }
    if (d.bind_flags & (kBindRenderTarget | kBindUnorderedAccess)) {
      return Reject(Rule::kDepthFormat, "depth textures are no render or unordered targets");
    }
  }
  if ((fi.block || fi.pair) && (d.bind_flags & (kBindRenderTarget | kBindUnorderedAccess))) {
    return Reject(Rule::kBindFlags, "compressed formats are no render or unordered targets");
  }
  if (d.bind_flags & (kBindVertexBuffer | kBindIndexBuffer | kBindConstantBuffer | kBindStreamOutput)) {
    return Reject(Rule::kBindFlags, "buffer bindings on a texture");
  }
  if (Result r = CheckUsage(d.usage, d.bind_flags, d.cpu_access); r != kOk) return r;

  // Memory and initial data.
  const uint32_t subs = d.mip_levels * d.array_size;
  uint64_t total = 0;
  for (uint32_t mip = 0; mip < d.mip_levels; ++mip) {
    total += ComputeFootprint(d.format, std::max(d.width >> mip, 1u), std::max(d.height >> mip, 1u),
                              std::max(d.depth >> mip, 1u))
                 .bytes;
  }
  total *= static_cast<uint64_t>(d.array_size) * d.sample.count;
  if (total > kMaxResourceBytes) return kOutOfMemory;
  if (d.usage == kUsageImmutable && (!initial || initial_count < subs)) {
    return Reject(Rule::kImmutableInitialData, "immutable textures need data for every subresource");
  }
  if (initial) {
    if (initial_count < subs) return Reject(Rule::kImmutableInitialData, "initial data must cover every subresource");
    for (uint32_t i = 0; i < subs; ++i) {
      uint32_t mip = i % d.mip_levels;
      Footprint fp = ComputeFootprint(d.format, std::max(d.width >> mip, 1u), std::max(d.height >> mip, 1u),
                                      std::max(d.depth >> mip, 1u));
      uint32_t depth = std::max(d.depth >> mip, 1u);
      if (!initial[i].data) return Reject(Rule::kImmutableInitialData, "initial data without bytes");
      if ((fp.rows > 1 && initial[i].row_pitch < fp.row_pitch) ||
          (depth > 1 && initial[i].slice_pitch < fp.depth_pitch)) {
        return Reject(Rule::kInitialDataPitch, "initial data pitch smaller than a row or slice");
      }
    }
  }
  if (!out) return kFalse;
  auto* tex = new Texture(kind, state_, d);
  if (initial) {
    for (uint32_t i = 0; i < subs; ++i) {
      Subresource& s = tex->subresource(i);
      const auto* src = static_cast<const uint8_t*>(initial[i].data);
      for (uint32_t z = 0; z < s.depth; ++z) {
        for (uint32_t row = 0; row < s.footprint.rows; ++row) {
          std::memcpy(s.bytes.data() + z * s.footprint.depth_pitch + row * s.footprint.row_pitch,
                      src + static_cast<uint64_t>(z) * initial[i].slice_pitch +
                          static_cast<uint64_t>(row) * initial[i].row_pitch,
                      s.row_bytes);
        }
      }
    }
  }
  *out = tex;
  return kOk;
}

template <class V>
Result Device::CreateView(Resource* resource, const ViewDesc* desc, V** out) {
  if (out) *out = nullptr;
  if (Result r = GetDeviceRemovedReason(); r != kOk) return r;
  if (Result r = TakeInjectedFault(Call::kCreateView); r != kOk) return r;
  if (!resource) return Reject(Rule::kViewRange, "a view needs a resource");
  constexpr ViewKind kind = KindOf<V>();
  if (!(resource->bind_flags() & BindFor(kind)))
    return Reject(Rule::kBindFlags, "the resource lacks the view's binding");
  ResolvedView rv;
  Result r = resource->is_buffer() ? ResolveBufferView(*static_cast<Buffer*>(resource), kind, desc, &rv)
                                   : ResolveTextureView(*static_cast<Texture*>(resource), kind, desc, &rv);
  if (r != kOk) return r;
  if (!out) return kFalse;
  *out = new V(resource, rv.desc, rv.first_slice, rv.slice_count);
  return kOk;
}

Result Device::CreateShaderResourceView(Resource* r, const ViewDesc* d, ShaderResourceView** out) {
  return CreateView(r, d, out);
}
Result Device::CreateUnorderedAccessView(Resource* r, const ViewDesc* d, UnorderedAccessView** out) {
  return CreateView(r, d, out);
}
Result Device::CreateRenderTargetView(Resource* r, const ViewDesc* d, RenderTargetView** out) {
  return CreateView(r, d, out);
}
Result Device::CreateDepthStencilView(Resource* r, const ViewDesc* d, DepthStencilView** out) {
  return CreateView(r, d, out);
}

template <class S, class D>
Result Device::CreateState(ObjectKind kind, const D& desc, S** out) {
  if (out) *out = nullptr;
  if (Result r = GetDeviceRemovedReason(); r != kOk) return r;
  if (Result r = TakeInjectedFault(Call::kCreateState); r != kOk) return r;
  if (Result r = CheckDesc(desc); r != kOk) return r;
  if (!out) return kFalse;
  std::string key(reinterpret_cast<const char*>(&desc), sizeof desc);
  std::lock_guard<std::mutex> lock(state_->states_mutex);
  auto& table = state_->states[StateTable(kind)];
  auto it = table.find(key);
  if (it != table.end() && TryAddRefForCache(it->second)) {
    *out = static_cast<S*>(it->second);
    return kOk;
  }
  if (it == table.end() && table.size() >= kMaxUniqueStateObjects) {
    Diagnose(Rule::kTooManyStates, "more than 4096 unique state objects");
    return kTooManyStateObjects;
  }
  auto* s = new S(state_, desc, key);
  table[key] = s;
  *out = s;
  return kOk;
}

Result Device::CreateBlendState(const BlendDesc& d, BlendState** out) {
  return CreateState(ObjectKind::kBlendState, d, out);
}
Result Device::CreateDepthStencilState(const DepthStencilDesc& d, DepthStencilState** out) {
  return CreateState(ObjectKind::kDepthStencilState, d, out);
}
Result Device::CreateRasterizerState(const RasterizerDesc& d, RasterizerState** out) {
  return CreateState(ObjectKind::kRasterizerState, d, out);
}
Result Device::CreateSamplerState(const SamplerDesc& d, SamplerState** out) {
  return CreateState(ObjectKind::kSamplerState, d, out);
}

Result Device::CreateInputLayout(const InputElementDesc* elements, uint32_t count, const void* vs_bytecode,
                                 size_t vs_size, InputLayout** out) {
  if (out) *out = nullptr;
  if (Result r = GetDeviceRemovedReason(); r != kOk) return r;
  if (Result r = TakeInjectedFault(Call::kCreateInputLayout); r != kOk) return r;
  if (!vs_bytecode || vs_size == 0) return Reject(Rule::kInputLayout, "a layout needs the vertex shader's bytecode");
  if (count > kVertexBufferSlots || (count && !elements)) return Reject(Rule::kInputLayout, "too many elements");
  std::vector<InputElement> list;
  uint32_t next_offset[kVertexBufferSlots] = {};
  for (uint32_t i = 0; i < count; ++i) {
    const InputElementDesc& e = elements[i];
    const FormatInfo& fi = GetFormatInfo(e.format);
    if (!e.semantic_name || !*e.semantic_name) return Reject(Rule::kInputLayout, "an element needs a semantic");
    if (!fi.known || fi.typeless || fi.depth || fi.block || fi.pair) {
      return Reject(Rule::kInputLayout, "no vertex element in this format");
    }
    if (e.input_slot >= kVertexBufferSlots) return Reject(Rule::kInputLayout, "input slot past the last");
    uint32_t offset = e.aligned_byte_offset == 0xFFFFFFFFu ? next_offset[e.input_slot] : e.aligned_byte_offset;
    if (offset % std::min(4u, fi.bits / 8)) return Reject(Rule::kInputLayout, "misaligned element offset");
    next_offset[e.input_slot] = offset + fi.bits / 8;
    list.push_back(
        {e.semantic_name, e.semantic_index, e.format, e.input_slot, offset, e.per_instance, e.instance_step_rate});
  }
  if (!out) return kFalse;
  *out = new InputLayout(std::move(list));
  return kOk;
}

namespace {
template <class S>
Result MakeShader(DeviceState* state, const void* bytecode, size_t size, S** out) {
  if (out) *out = nullptr;
  if (Result r = state->removed.load(std::memory_order_acquire); r != kOk) return r;
  if (Result r = TakeInjectedFault(Call::kCreateShader); r != kOk) return r;
  if (!bytecode || size == 0) return Reject(Rule::kInputLayout, "a shader needs bytecode");
  if (!out) return kFalse;
  *out = new S(bytecode, size);
  return kOk;
}
}  // namespace

Result Device::CreateVertexShader(const void* b, size_t n, VertexShader** out) {
  return MakeShader(state_.get(), b, n, out);
}
Result Device::CreatePixelShader(const void* b, size_t n, PixelShader** out) {
  return MakeShader(state_.get(), b, n, out);
}
Result Device::CreateComputeShader(const void* b, size_t n, ComputeShader** out) {
  return MakeShader(state_.get(), b, n, out);
}

Result Device::CreateQuery(uint32_t query_kind, Query** out) {
  if (out) *out = nullptr;
  if (Result r = GetDeviceRemovedReason(); r != kOk) return r;
  if (Result r = TakeInjectedFault(Call::kCreateQuery); r != kOk) return r;
  if (query_kind > kQueryTimestampDisjoint) return Reject(Rule::kQuery, "unknown query kind");
  if (!out) return kFalse;
  *out = new Query(query_kind);
  return kOk;
}

Result CreateDevice(Adapter* adapter, uint32_t driver_type, uint32_t, const uint32_t* levels, uint32_t level_count,
                    Device** out_device, uint32_t* out_level, Context** out_context) {
  if (out_device) *out_device = nullptr;
  if (out_context) *out_context = nullptr;
  if (Result r = TakeInjectedFault(Call::kCreateDevice); r != kOk) return r;
  if (adapter && driver_type != kDriverUnknown) return kInvalidArg;
  if (!adapter && driver_type != kDriverHardware) return kInvalidArg;
  bool offered = levels == nullptr || level_count == 0;
  for (uint32_t i = 0; levels && i < level_count; ++i) offered |= levels[i] == kFeatureLevel11_0;
  if (!offered) return kUnsupported;
  if (out_level) *out_level = kFeatureLevel11_0;
  if (!out_device) return kFalse;
  auto* device = new Device(adapter);
  if (out_context) device->GetImmediateContext(out_context);
  *out_device = device;
  return kOk;
}

}  // namespace host::gpu
