#include <gtest/gtest.h>

#include <vector>

#include "gfx_fixture.h"
#include "graphics_device/gpu_buffers.h"
#include "graphics_device/pixel_buffer.h"
#include "graphics_device/pixel_format.h"
#include "graphics_device/release_ring_testing.h"

namespace qor::gfx {
namespace {

namespace gpu = host::gpu;
using GpuResources = GfxTest;

const gpu::TextureDesc& TexDesc(const ResourceBase& r) { return static_cast<gpu::Texture*>(r.resource)->desc(); }

TEST_F(GpuResources, ColorBufferMipsZeroCreatesOneMip) {
  ColorBuffer c;
  c.Create(15, 64, 32, 0, 1, 0, 1);
  EXPECT_EQ(c.mip_count, 1u);
  EXPECT_EQ(TexDesc(c).mip_levels, 1u);
  EXPECT_EQ(c.dimension, kDimensionTexture2D);
  EXPECT_EQ(c.sampler, &SamplerPointClamp);
  EXPECT_EQ(c.render_target_view->desc().dimension, gpu::ViewDimension::kTexture2D);
  EXPECT_EQ(c.unordered_view, nullptr);
}

TEST_F(GpuResources, MultisampleColourBufferViews) {
  ColorBuffer c;
  c.Create(15, 64, 64, 0, 1, 1, 4);
  EXPECT_EQ(TexDesc(c).sample.count, 4u);
  EXPECT_EQ(TexDesc(c).sample.quality, gpu::kStandardMultisamplePattern);
  EXPECT_EQ(c.shader_view->desc().dimension, gpu::ViewDimension::kTexture2DMS);
  EXPECT_EQ(c.render_target_view->desc().dimension, gpu::ViewDimension::kTexture2DMS);
  ColorBuffer arr;
  arr.Create(15, 16, 16, 1, 4, 3, 1);  // array with mips and unordered access
  EXPECT_EQ(arr.shader_view->desc().dimension, gpu::ViewDimension::kTexture2DArray);
  EXPECT_EQ(arr.shader_view->desc().mip_count, 3u);
  EXPECT_EQ(arr.render_target_view->desc().dimension, gpu::ViewDimension::kTexture2DArray);
  EXPECT_EQ(arr.render_target_view->desc().slice_count, 1u);
  ASSERT_NE(arr.unordered_view, nullptr);
}

TEST_F(GpuResources, DepthBuffersUseTheirTwins) {
  struct Case {
    uint32_t format;
    gpu::Format texture, depth, shader;
    bool stencil;
  };
  const Case cases[] = {
      {33, gpu::Format::kR24G8Typeless, gpu::Format::kD24UnormS8Uint, gpu::Format::kR24UnormX8Typeless, true},
      {14, gpu::Format::kR32G8X24Typeless, gpu::Format::kD32FloatS8X24Uint, gpu::Format::kR32FloatX8X24Typeless, true},
      {28, gpu::Format::kR32Typeless, gpu::Format::kD32Float, gpu::Format::kR32Float, false},
      {41, gpu::Format::kR16Typeless, gpu::Format::kD16Unorm, gpu::Format::kR16Unorm, false},
  };
  for (const Case& c : cases) {
    DepthStencilBuffer d;
    d.Create(c.format, 8, 8, 1, 1);
    EXPECT_EQ(TexDesc(d).format, c.texture) << c.format;
    EXPECT_EQ(d.depth_view->desc().format, c.depth) << c.format;
    EXPECT_EQ(d.shader_view->desc().format, c.shader) << c.format;
    EXPECT_EQ(d.has_stencil, c.stencil ? 1 : 0) << c.format;
  }
  DepthStencilBuffer ms;
  ms.Create(33, 8, 8, 2, 4);
  EXPECT_EQ(ms.depth_view->desc().dimension, gpu::ViewDimension::kTexture2DMSArray);
  // A colour format has no depth twin: the creation fails instead of falling back.
  DepthStencilBuffer bad;
  EXPECT_THROW(bad.Create(15, 8, 8, 1, 1), int32_t);
}

TEST_F(GpuResources, StencilAndMipViewsBorrowTheResource) {
  DepthStencilBuffer d;
  d.Create(33, 8, 8, 2, 1);
  DepthStencilBuffer stencil;
  DepthStencilBuffer::CreateStencilView(stencil, d);
  EXPECT_EQ(stencil.shader_view->desc().format, gpu::Format::kX24TypelessG8Uint);
  EXPECT_EQ(stencil.resource, d.resource);
  DepthStencilBuffer slice;
  DepthStencilBuffer::CreateMipViews(slice, d, 1, 0);
  EXPECT_EQ(slice.depth_view->desc().first_slice, 1u);
  d.Release();
  EXPECT_EQ(d.resource, nullptr);
  stencil.Release();
  slice.Release();
  DepthStencilBuffer d32;
  d32.Create(28, 8, 8, 1, 1);
  DepthStencilBuffer no_stencil;
  EXPECT_THROW(DepthStencilBuffer::CreateStencilView(no_stencil, d32), int32_t);

  ColorBuffer c;
  c.Create(15, 64, 32, 0, 3, 4, 1);
  ColorBuffer mip;
  PixelBuffer::CreateMipViews(mip, c, 2, 1);
  EXPECT_EQ(mip.width, 32u);
  EXPECT_EQ(mip.height, 16u);
  EXPECT_EQ(mip.render_target_view->desc().first_mip, 1u);
  EXPECT_EQ(mip.render_target_view->desc().first_slice, 2u);
  EXPECT_EQ(mip.shader_view->desc().mip_count, 3u);
  ColorBuffer level;
  PixelBuffer::CreateMipLevelViews(level, c, 3);
  EXPECT_EQ(level.width, 8u);
  EXPECT_EQ(level.shader_view->desc().mip_count, 1u);
}

TEST_F(GpuResources, VolumeBufferViewsAndSliceClear) {
  ColorBuffer vol;
  vol.CreateVolume(48, 2, 2, 4, 1, 0);
  EXPECT_EQ(vol.dimension, kDimensionTexture3D);
  EXPECT_EQ(vol.mip_count, 1u);
  EXPECT_EQ(vol.depth, 4u);
  EXPECT_EQ(vol.shader_view->desc().dimension, gpu::ViewDimension::kTexture3D);
  EXPECT_EQ(vol.render_target_view->desc().slice_count, 1u);
  EXPECT_EQ(vol.unordered_view->desc().slice_count, 4u);
  ColorBuffer slice2;
  PixelBuffer::CreateMipViews(slice2, vol, 2, 0);
  const float one[4] = {1, 1, 1, 1};
  immediate_->ClearRenderTargetView(slice2.render_target_view, one);
  std::vector<uint8_t> want(16, 0);
  std::fill(want.begin() + 8, want.begin() + 12, 0xFF);
  EXPECT_EQ(host::gpu::testing::ReadSubresource(vol.resource, 0), want);
  ColorBuffer no_target;
  no_target.CreateVolume(48, 2, 2, 4, 0, 3);
  EXPECT_EQ(no_target.render_target_view, nullptr);
  EXPECT_EQ(no_target.mip_count, 3u) << "stored, while the texture has one mip";
  EXPECT_EQ(TexDesc(no_target).mip_levels, 1u);
}

TEST_F(GpuResources, VolumeSliceViewsClearOnlyTheirSlice) {
  constexpr uint32_t kDepth = 4;
  ColorBuffer vol;
  vol.CreateVolume(48, 2, 2, kDepth, 0, 0);  // one byte per texel: 4 bytes per slice
  ColorBuffer slices[kDepth];
  PixelBuffer::CreateSliceViews(slices, kDepth, vol);
  const float one[4] = {1, 1, 1, 1};
  for (uint32_t k = 0; k < kDepth; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(slices[k].render_target_view->desc().first_slice, k);
    EXPECT_EQ(slices[k].render_target_view->desc().slice_count, 1u);
    const float zero[4] = {0, 0, 0, 0};
    for (ColorBuffer& s : slices) immediate_->ClearRenderTargetView(s.render_target_view, zero);
    immediate_->ClearRenderTargetView(slices[k].render_target_view, one);
    std::vector<uint8_t> want(4 * kDepth, 0);
    std::fill(want.begin() + 4 * k, want.begin() + 4 * (k + 1), 0xFF);
    EXPECT_EQ(host::gpu::testing::ReadSubresource(vol.resource, 0), want);
  }
  vol.Release();
  for (ColorBuffer& s : slices) s.Release();

  ColorBuffer wrong[kDepth - 1];
  ColorBuffer vol2;
  vol2.CreateVolume(48, 2, 2, kDepth, 0, 0);
  EXPECT_THROW(PixelBuffer::CreateSliceViews(wrong, kDepth - 1, vol2), int32_t);
  EXPECT_EQ(wrong[0].render_target_view, nullptr);
  ColorBuffer flat;
  flat.Create(48, 2, 2, 0, 1, 0, 1);
  EXPECT_THROW(PixelBuffer::CreateSliceViews(wrong, 1, flat), int32_t);
}

TEST_F(GpuResources, BufferSizesAndCounts) {
  IndexBuffer i16, i32;
  i16.Create(nullptr, 600, 0, kBufferDefault, 1);
  i32.Create(nullptr, 600, 1, kBufferDefault, 0);
  EXPECT_EQ(i16.index_count, 300u);
  EXPECT_EQ(i32.index_count, 150u);
  EXPECT_EQ(i16.shader_view->desc().format, gpu::Format::kR16Uint);
  ProceduralTexture p;
  p.Create(15, 256, 128, 1, 1);
  EXPECT_EQ(p.byte_size, 131072u);
  VertexBuffer v;
  v.Create(nullptr, 400, 0x9, kBufferDefault, 3);  // position and first texture coordinate
  EXPECT_EQ(v.stride, 20u);
  EXPECT_EQ(v.shader_view->desc().flags, gpu::kViewRaw);
  EXPECT_EQ(v.unordered_view->desc().element_count, 100u);
  StructuredBuffer s;
  s.Create(16, 8, kBufferDefault, 1, 1, nullptr);
  EXPECT_TRUE(s.unordered_view->has_counter());
  IndirectArgsBuffer args;
  args.Create(5, nullptr);
  EXPECT_EQ(args.byte_size, 20u);
  EXPECT_TRUE(args.resource->misc_flags() & gpu::kMiscDrawIndirectArgs);
  TypedBuffer t;
  t.Create(29, 10, kBufferDefault, 1, nullptr);
  EXPECT_EQ(t.byte_size, 40u);
}

TEST_F(GpuResources, FailuresAreThrownAsResultCodes) {
  ConstantBuffer cb;
  try {
    cb.Create(0x1234, 100, kBufferDynamic);
    FAIL() << "no throw";
  } catch (int32_t code) {
    EXPECT_EQ(code, gpu::kInvalidArg);
  }
  ColorBuffer none;
  EXPECT_THROW(none.Create(66, 4, 4, 0, 1, 1, 1), int32_t);
  EXPECT_THROW(none.Create(67, 4, 4, 0, 1, 1, 1), int32_t);
  host::gpu::testing::FailNext(host::gpu::Call::kCreateTexture, gpu::kOutOfMemory);
  try {
    none.Create(15, 4, 4, 0, 1, 1, 1);
    FAIL() << "no throw";
  } catch (int32_t code) {
    EXPECT_EQ(code, gpu::kOutOfMemory);
  }
}

TEST_F(GpuResources, ImmutableTextureGetsEverySubresourceAtBlockPitches) {
  // BC1 16x8, 3 mips, 2 slices: mips of 4x2, 2x1 and 1x1 blocks of 8 bytes.
  const uint32_t per_slice = (4 * 2 + 2 * 1 + 1 * 1) * 8;
  std::vector<uint8_t> data(per_slice * 2);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  Texture t;
  t.Create(data.data(), 52, 16, 8, 2, 3, 1);
  auto* tex = static_cast<gpu::Texture*>(t.resource);
  ASSERT_EQ(tex->subresource_count(), 6u);
  size_t at = 0;
  for (uint32_t slice = 0; slice < 2; ++slice) {
    for (uint32_t mip = 0; mip < 3; ++mip) {
      std::vector<uint8_t> got = host::gpu::testing::ReadSubresource(tex, tex->SubresourceIndex(mip, slice));
      EXPECT_EQ(got, std::vector<uint8_t>(data.begin() + at, data.begin() + at + got.size())) << slice << "/" << mip;
      at += got.size();
    }
  }
  EXPECT_EQ(at, data.size());
  EXPECT_EQ(t.shader_view->desc().dimension, gpu::ViewDimension::kTexture2DArray);
}

TEST_F(GpuResources, CubeTexturesAndTheFormatTable) {
  Texture one, two;
  one.CreateCube(15, 16, 1, 0);
  two.CreateCube(15, 16, 2, 2);
  EXPECT_EQ(one.shader_view->desc().dimension, gpu::ViewDimension::kTextureCube);
  EXPECT_EQ(two.shader_view->desc().dimension, gpu::ViewDimension::kTextureCubeArray);
  EXPECT_EQ(two.shader_view->desc().slice_count, 2u);
  EXPECT_EQ(TexDesc(two).array_size, 12u);
  EXPECT_EQ(two.cube, 1);

  EXPECT_EQ(DxgiToEngineFormat(gpu::Format::kB8G8R8A8Unorm), kFormatNone);
  EXPECT_EQ(DxgiToEngineFormat(gpu::Format::kUnknown), kFormatNone);
  EXPECT_EQ(DxgiToEngineFormat(static_cast<gpu::Format>(100)), kFormatNone);
  for (uint32_t i = 0; i < kFormatNoDevice; ++i) {
    EXPECT_EQ(DxgiToEngineFormat(EngineToDxgiFormat(i)), i) << i;
  }
  EXPECT_EQ(EngineFormatBits(66), 32u);
  EXPECT_EQ(EngineFormatBits(67), 0u);
  EXPECT_EQ(EngineToDxgiFormat(66), gpu::Format::kUnknown);
  EXPECT_EQ(EngineFormatBits(52), 4u);
}

TEST_F(GpuResources, ReleaseQueuesOnceAndFreesAtShutdown) {
  ColorBuffer c;
  c.Create(15, 4, 4, 0, 1, 1, 1);
  gpu::Resource* r = c.resource;
  c.Release();
  c.Release();
  EXPECT_EQ(testing::QueuedReleases(GlobalReleaseRing()), 1u);
  auto* heap = new VertexBuffer;
  heap->Create(nullptr, 64, 0x1, kBufferDefault, 1);
  delete heap;  // destroying a created object releases it
  EXPECT_EQ(testing::QueuedReleases(GlobalReleaseRing()), 2u);
  EXPECT_EQ(r->RefCount(), 3u);  // alive in the ring: its own reference and two views
  ShutdownReleaseRing(GlobalReleaseRing());
  EXPECT_EQ(testing::QueuedReleases(GlobalReleaseRing()), 0u);
  EXPECT_TRUE(host::gpu::testing::LiveDeviceObjects().size() <= 2u);  // device and its context
  c.Create(15, 4, 4, 0, 1, 1, 1);                                     // may be created again
  EXPECT_NE(c.resource, nullptr);
}

TEST_F(GpuResources, ObjectsMadeAgainDescribeTheirNewForm) {
  // A released cube made again as a plain texture is no cube.
  Texture t;
  t.CreateCube(15, 16, 1, 1);
  t.Release();
  std::vector<uint8_t> texels(16 * 16 * 4);
  t.Create(texels.data(), 15, 16, 16, 1, 1, 1);
  EXPECT_EQ(t.cube, 0);
  EXPECT_EQ(t.shader_view->desc().dimension, gpu::ViewDimension::kTexture2D);
  // A released multisample target made again as a volume has one sample.
  ColorBuffer c;
  c.Create(15, 8, 8, 0, 1, 1, 4);
  c.Release();
  c.CreateVolume(15, 8, 8, 4, 1, 1);
  EXPECT_EQ(c.sample_count, 1);
  EXPECT_EQ(c.dimension, kDimensionTexture3D);
}

TEST_F(GpuResources, WithoutDeviceInterfacesGoAtOnce) {
  ColorBuffer c;
  c.Create(15, 4, 4, 0, 1, 1, 1);
  UnbindDevice();
  c.Release();
  EXPECT_EQ(testing::QueuedReleases(GlobalReleaseRing()), 0u);
  EXPECT_EQ(host::gpu::testing::LiveDeviceObjects().size(), 2u);  // device and its context
  ColorBuffer none;
  EXPECT_THROW(none.Create(15, 4, 4, 0, 1, 1, 1), int32_t);
}

TEST_F(GpuResources, BackBufferFromView) {
  gpu::TextureDesc d;
  d.width = 320;
  d.height = 200;
  d.format = gpu::Format::kR8G8B8A8Unorm;
  d.bind_flags = gpu::kBindRenderTarget;
  gpu::Texture* t = nullptr;
  ASSERT_EQ(device_->CreateTexture2D(d, nullptr, 0, &t), gpu::kOk);
  gpu::RenderTargetView* rtv = nullptr;
  ASSERT_EQ(device_->CreateRenderTargetView(t, nullptr, &rtv), gpu::kOk);
  t->Release();
  ColorBuffer back;
  back.CreateFromView(rtv);
  EXPECT_EQ(back.width, 320u);
  EXPECT_EQ(back.format, 15u);
  EXPECT_EQ(back.resource, rtv->resource());
  ReleaseViewsNow(back, &back.render_target_view);
  EXPECT_EQ(back.resource, nullptr);
  EXPECT_EQ(testing::QueuedReleases(GlobalReleaseRing()), 0u);
}

}  // namespace
}  // namespace qor::gfx
