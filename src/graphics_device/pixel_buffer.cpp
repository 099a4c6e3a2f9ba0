#include "graphics_device/pixel_buffer.h"

#include <algorithm>
#include <cassert>
#include <type_traits>
#include <vector>

#include "graphics_device/device_binding.h"
#include "graphics_device/pixel_format.h"
#include "host/gpu/format_info.h"

namespace qor::gfx {
namespace gpu = host::gpu;
namespace {

gpu::Texture* MakeTexture2D(const gpu::TextureDesc& d, const gpu::SubresourceData* init, uint32_t n) {
  gpu::Texture* t = nullptr;
  ThrowIfFailed(BoundDevice().CreateTexture2D(d, init, n, &t));
  return t;
}

gpu::ViewDesc View(gpu::Format f, gpu::ViewDimension dim, uint32_t first_mip, uint32_t mips, uint32_t first_slice,
                   uint32_t slices) {
  gpu::ViewDesc v;
  v.format = f;
  v.dimension = dim;
  v.first_mip = first_mip;
  v.mip_count = mips;
  v.first_slice = first_slice;
  v.slice_count = slices;
  return v;
}

template <class V>
V* MakeView(gpu::Resource* r, const gpu::ViewDesc& d) {
  V* v = nullptr;
  gpu::Device& dev = BoundDevice();
  if constexpr (std::is_same_v<V, gpu::ShaderResourceView>) {
    ThrowIfFailed(dev.CreateShaderResourceView(r, &d, &v));
  } else if constexpr (std::is_same_v<V, gpu::UnorderedAccessView>) {
    ThrowIfFailed(dev.CreateUnorderedAccessView(r, &d, &v));
  } else if constexpr (std::is_same_v<V, gpu::RenderTargetView>) {
    ThrowIfFailed(dev.CreateRenderTargetView(r, &d, &v));
  } else {
    ThrowIfFailed(dev.CreateDepthStencilView(r, &d, &v));
  }
  return v;
}

gpu::TextureDesc Desc2D(gpu::Format f, uint32_t w, uint32_t h, uint32_t mips, uint32_t array_size, uint32_t bind) {
  gpu::TextureDesc d;
  d.width = w;
  d.height = h;
  d.mip_levels = mips;
  d.array_size = array_size;
  d.format = f;
  d.bind_flags = bind;
  return d;
}

gpu::ViewDimension Dim2D(bool array, bool ms) {
  using VD = gpu::ViewDimension;
  return ms ? (array ? VD::kTexture2DMSArray : VD::kTexture2DMS) : (array ? VD::kTexture2DArray : VD::kTexture2D);
}

template <class V>
gpu::Resource* Borrow(V* view) {
  gpu::Resource* r = nullptr;
  view->GetResource(&r);
  return r;
}

const gpu::TextureDesc& DescOf(const ResourceBase& b) { return static_cast<gpu::Texture*>(b.resource)->desc(); }

}  // namespace

void PixelBuffer::StoreDescription(uint32_t fmt, uint32_t w, uint32_t h, uint32_t d, uint32_t mips) {
  width = w;
  height = h;
  depth = d;
  mip_count = mips ? mips : 1;
  format = fmt;
  // A released object may be made again in another form: the cube flag is part of the
  // description and is set again only by the creations that make a cube.
  cube = 0;
  sampler = &SamplerPointClamp;
}

ColorBuffer::~ColorBuffer() { ColorBuffer::Release(); }

void ColorBuffer::Release() { ReleaseInterfaces(&shader_view, &unordered_view, &render_target_view, nullptr); }

void ColorBuffer::Create(uint32_t fmt, uint32_t w, uint32_t h, uint32_t flags, uint32_t array_size, uint32_t mips,
                         uint32_t samples) {
  StoreDescription(fmt, w, h, array_size, mips);
  sample_count = static_cast<uint8_t>(samples);
  const gpu::Format f = EngineToDxgiFormat(fmt);
  const bool ms = samples >= 2;
  gpu::TextureDesc d = Desc2D(f, w, h, mip_count, array_size, 0);
  d.sample = {samples, ms ? gpu::kStandardMultisamplePattern : 0};
  d.bind_flags = gpu::kBindShaderResource | gpu::kBindRenderTarget | ((flags & 1) ? gpu::kBindUnorderedAccess : 0);
  gpu::Texture* t = MakeTexture2D(d, nullptr, 0);
  resource = t;
  dimension = kDimensionTexture2D;
  shader_view = MakeView<gpu::ShaderResourceView>(t, View(f, Dim2D(array_size > 1, ms), 0, mip_count, 0, array_size));
  const bool one_slice_array = array_size > 1 || mip_count > 1;
  render_target_view = MakeView<gpu::RenderTargetView>(t, View(f, Dim2D(one_slice_array, ms), 0, 1, 0, 1));
  if (flags & 1) {
    unordered_view = MakeView<gpu::UnorderedAccessView>(t, View(f, gpu::ViewDimension::kTexture2D, 0, 1, 0, 1));
  }
}

void ColorBuffer::CreateVolume(uint32_t fmt, uint32_t w, uint32_t h, uint32_t vol_depth, uint8_t with_rt,
                               uint32_t mips) {
  StoreDescription(fmt, w, h, vol_depth, mips);
  sample_count = 1;  // a volume has one sample, whatever this object held before
  const gpu::Format f = EngineToDxgiFormat(fmt);
  gpu::TextureDesc d;
  d.width = w;
  d.height = h;
  d.depth = vol_depth;
  d.mip_levels = 1;
  d.format = f;
  d.bind_flags = gpu::kBindShaderResource | gpu::kBindRenderTarget | gpu::kBindUnorderedAccess;
  gpu::Texture* t = nullptr;
  ThrowIfFailed(BoundDevice().CreateTexture3D(d, nullptr, 0, &t));
  resource = t;
  dimension = kDimensionTexture3D;
  using VD = gpu::ViewDimension;
  shader_view = MakeView<gpu::ShaderResourceView>(t, View(f, VD::kTexture3D, 0, 1, 0, 0xFFFFFFFFu));
  if (with_rt) render_target_view = MakeView<gpu::RenderTargetView>(t, View(f, VD::kTexture3D, 0, 1, 0, 1));
  unordered_view = MakeView<gpu::UnorderedAccessView>(t, View(f, VD::kTexture3D, 0, 1, 0, vol_depth));
}

void ColorBuffer::CreateFromView(gpu::RenderTargetView* view) {
  render_target_view = view;
  resource = Borrow(view);
  const gpu::TextureDesc& d = DescOf(*this);
  StoreDescription(DxgiToEngineFormat(d.format), d.width, d.height, d.array_size, d.mip_levels);
  sample_count = static_cast<uint8_t>(d.sample.count);
  dimension = kDimensionTexture2D;
}

void PixelBuffer::CreateMipViews(ColorBuffer& object, const ColorBuffer& source, uint32_t slice, uint32_t mip) {
  object.StoreDescription(source.format, std::max(source.width >> mip, 1u), std::max(source.height >> mip, 1u),
                          source.depth, source.mip_count);
  object.cube = source.cube;
  object.dimension = source.dimension;
  const gpu::Format f = EngineToDxgiFormat(source.format);
  using VD = gpu::ViewDimension;
  if (source.dimension == kDimensionTexture2D) {
    object.render_target_view =
        MakeView<gpu::RenderTargetView>(source.resource, View(f, VD::kTexture2DArray, mip, 1, slice, 1));
    object.shader_view = MakeView<gpu::ShaderResourceView>(
        source.resource, View(f, VD::kTexture2DArray, mip, source.mip_count - mip, slice, 1));
  } else if (source.dimension == kDimensionTexture3D) {
    object.render_target_view =
        MakeView<gpu::RenderTargetView>(source.resource, View(f, VD::kTexture3D, mip, 1, slice, 1));
  } else {
    assert(false && "mip views of a source that is not a texture");
    throw static_cast<int32_t>(gpu::kInvalidArg);
  }
  object.resource = Borrow(object.render_target_view);
}

void PixelBuffer::CreateSliceViews(ColorBuffer* slices, uint32_t count, const ColorBuffer& volume) {
  if (volume.dimension != kDimensionTexture3D || !volume.resource || count != volume.depth || (count && !slices)) {
    throw static_cast<int32_t>(gpu::kInvalidArg);
  }
  const gpu::Format f = EngineToDxgiFormat(volume.format);
  for (uint32_t k = 0; k < count; ++k) {
    ColorBuffer& slice = slices[k];
    slice.Release();
    slice.StoreDescription(volume.format, volume.width, volume.height, 1, 1);
    slice.dimension = kDimensionTexture3D;
    slice.render_target_view =
        MakeView<gpu::RenderTargetView>(volume.resource, View(f, gpu::ViewDimension::kTexture3D, 0, 1, k, 1));
    slice.resource = Borrow(slice.render_target_view);
  }
}

void PixelBuffer::CreateMipLevelViews(ColorBuffer& object, const ColorBuffer& source, uint32_t mip) {
  object.StoreDescription(source.format, std::max(source.width >> mip, 1u), std::max(source.height >> mip, 1u),
                          source.depth, source.mip_count);
  object.cube = source.cube;
  object.dimension = source.dimension;
  const gpu::Format f = EngineToDxgiFormat(source.format);
  using VD = gpu::ViewDimension;
  if (source.dimension == kDimensionTexture2D) {
    const bool array = source.depth > 1;
    const VD dim = array ? VD::kTexture2DArray : VD::kTexture2D;
    const uint32_t slices = array ? source.depth : 1;
    object.render_target_view = MakeView<gpu::RenderTargetView>(source.resource, View(f, dim, mip, 1, 0, slices));
    object.shader_view = MakeView<gpu::ShaderResourceView>(source.resource, View(f, dim, mip, 1, 0, slices));
    if (source.unordered_view) {
      object.unordered_view = MakeView<gpu::UnorderedAccessView>(source.resource, View(f, dim, mip, 1, 0, slices));
    }
  } else if (source.dimension == kDimensionTexture3D) {
    object.render_target_view = MakeView<gpu::RenderTargetView>(source.resource, View(f, VD::kTexture3D, mip, 1, 0, 1));
  } else {
    assert(false && "mip views of a source that is not a texture");
    throw static_cast<int32_t>(gpu::kInvalidArg);
  }
  object.resource = Borrow(object.render_target_view);
}

DepthStencilBuffer::~DepthStencilBuffer() { DepthStencilBuffer::Release(); }

void DepthStencilBuffer::Release() { ReleaseInterfaces(&shader_view, &unordered_view, nullptr, &depth_view); }

void DepthStencilBuffer::Create(uint32_t fmt, uint32_t w, uint32_t h, uint32_t array_size, uint32_t samples) {
  StoreDescription(fmt, w, h, array_size, 1);
  sample_count = static_cast<uint8_t>(samples);
  const gpu::Format f = EngineToDxgiFormat(fmt);
  const bool ms = samples >= 2;
  has_stencil = DepthHasStencil(f);
  gpu::TextureDesc d;
  d.width = w;
  d.height = h;
  d.array_size = array_size;
  d.format = DepthTextureFormat(f);
  d.sample = {samples, ms ? gpu::kStandardMultisamplePattern : 0};
  d.bind_flags = gpu::kBindDepthStencil | gpu::kBindShaderResource;
  gpu::Texture* t = MakeTexture2D(d, nullptr, 0);
  resource = t;
  dimension = kDimensionTexture2D;
  const gpu::ViewDimension dim = Dim2D(array_size > 1, ms);
  depth_view = MakeView<gpu::DepthStencilView>(t, View(f, dim, 0, 1, 0, array_size));
  shader_view = MakeView<gpu::ShaderResourceView>(t, View(DepthReadableFormat(f), dim, 0, 1, 0, array_size));
}

void DepthStencilBuffer::CreateMipViews(DepthStencilBuffer& object, const DepthStencilBuffer& source, uint32_t slice,
                                        uint32_t mip) {
  object.StoreDescription(source.format, std::max(source.width >> mip, 1u), std::max(source.height >> mip, 1u),
                          source.depth, source.mip_count);
  object.dimension = source.dimension;
  object.sample_count = source.sample_count;
  object.has_stencil = source.has_stencil;
  const gpu::Format f = EngineToDxgiFormat(source.format);
  using VD = gpu::ViewDimension;
  object.depth_view = MakeView<gpu::DepthStencilView>(source.resource, View(f, VD::kTexture2DArray, mip, 1, slice, 1));
  object.shader_view = MakeView<gpu::ShaderResourceView>(
      source.resource, View(DepthReadableFormat(f), VD::kTexture2DArray, mip, source.mip_count - mip, slice, 1));
  object.resource = Borrow(object.depth_view);
}

void DepthStencilBuffer::CreateStencilView(DepthStencilBuffer& object, const DepthStencilBuffer& source) {
  object.StoreDescription(source.format, source.width, source.height, source.depth, source.mip_count);
  object.dimension = source.dimension;
  object.sample_count = source.sample_count;
  object.has_stencil = source.has_stencil;
  const gpu::Format f = StencilReadableFormat(EngineToDxgiFormat(source.format));
  object.shader_view =
      MakeView<gpu::ShaderResourceView>(source.resource, View(f, gpu::ViewDimension::kTexture2D, 0, 1, 0, 1));
  object.resource = Borrow(object.shader_view);
}

void Texture::Create(const void* initial, uint32_t fmt, uint32_t w, uint32_t h, uint32_t array_size, uint32_t mips,
                     uint32_t filter) {
  StoreDescription(fmt, w, h, array_size, mips);
  const gpu::Format f = EngineToDxgiFormat(fmt);
  gpu::TextureDesc d = Desc2D(f, w, h, mip_count, array_size, 0);
  d.usage = gpu::kUsageImmutable;
  d.bind_flags = gpu::kBindShaderResource;
  // One entry per subresource, pitches from the format's block rules.
  std::vector<gpu::SubresourceData> subs;
  if (initial) {
    const auto* p = static_cast<const uint8_t*>(initial);
    for (uint32_t slice = 0; slice < array_size; ++slice) {
      for (uint32_t mip = 0; mip < mip_count; ++mip) {
        gpu::Footprint fp = gpu::ComputeFootprint(f, std::max(w >> mip, 1u), std::max(h >> mip, 1u), 1);
        subs.push_back({p, fp.row_pitch, fp.depth_pitch});
        p += fp.bytes;
      }
    }
  }
  gpu::Texture* t = MakeTexture2D(d, subs.empty() ? nullptr : subs.data(), static_cast<uint32_t>(subs.size()));
  resource = t;
  dimension = kDimensionTexture2D;
  shader_view =
      MakeView<gpu::ShaderResourceView>(t, View(f, Dim2D(array_size > 1, false), 0, mip_count, 0, array_size));
  if (SamplerHandle* s = GetRenderState(filter, 1, 1, 1)) sampler = s;
}

void Texture::CreateCube(uint32_t fmt, uint32_t size, uint32_t cube_count, uint32_t mips) {
  StoreDescription(fmt, size, size, cube_count * 6, mips);
  const gpu::Format f = EngineToDxgiFormat(fmt);
  gpu::TextureDesc d = Desc2D(f, size, size, mip_count, cube_count * 6, 0);
  d.bind_flags = gpu::kBindShaderResource;
  d.misc_flags = gpu::kMiscTextureCube;
  gpu::Texture* t = MakeTexture2D(d, nullptr, 0);
  resource = t;
  dimension = kDimensionTexture2D;
  using VD = gpu::ViewDimension;
  shader_view = cube_count >= 2
                    ? MakeView<gpu::ShaderResourceView>(t, View(f, VD::kTextureCubeArray, 0, mip_count, 0, cube_count))
                    : MakeView<gpu::ShaderResourceView>(t, View(f, VD::kTextureCube, 0, mip_count, 0, 6));
  cube = 1;
}

void ProceduralTexture::Create(uint32_t fmt, uint32_t w, uint32_t h, uint32_t array_size, uint32_t mips) {
  StoreDescription(fmt, w, h, array_size, mips);
  byte_size = static_cast<uint32_t>(static_cast<uint64_t>(EngineFormatBits(fmt)) * w * h * array_size / 8);
  const gpu::Format f = EngineToDxgiFormat(fmt);
  gpu::TextureDesc d = Desc2D(f, w, h, mip_count, array_size, 0);
  d.usage = gpu::kUsageDynamic;
  d.cpu_access = gpu::kCpuWrite;
  d.bind_flags = gpu::kBindShaderResource;
  gpu::Texture* t = MakeTexture2D(d, nullptr, 0);
  resource = t;
  dimension = kDimensionTexture2D;
  shader_view =
      MakeView<gpu::ShaderResourceView>(t, View(f, Dim2D(array_size > 1, false), 0, mip_count, 0, array_size));
}

}  // namespace qor::gfx
