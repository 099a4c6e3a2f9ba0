#include "graphics_device/texture_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "formats/dds_writer.h"
#include "formats/qtex_writer.h"
#include "gfx_fixture.h"
#include "graphics_device/dds_loader.h"
#include "graphics_device/render_state.h"

namespace qor::gfx {
namespace {

namespace gpu = host::gpu;
using formats::BuildDdsImage;
using formats::DdsChainBytes;
using formats::DdsImageDesc;
using TextureImages = GfxTest;

constexpr uint32_t kBC1 = DdsFourCc('D', 'X', 'T', '1');

DdsImageDesc Rgba(uint32_t w, uint32_t h, uint32_t mips) {
  DdsImageDesc d;
  d.width = w;
  d.height = h;
  d.mip_count = mips;
  return d;
}

DdsImageDesc Bc1(uint32_t w, uint32_t h, uint32_t mips) {
  DdsImageDesc d = Rgba(w, h, mips);
  d.pf_flags = 0x4;
  d.four_cc = kBC1;
  d.bit_count = 0;
  std::memset(d.masks, 0, sizeof d.masks);
  return d;
}

struct Loaded {
  int32_t result = 0;
  gpu::TextureDesc desc;
  gpu::ViewDimension view = gpu::ViewDimension::kUnknown;
};

Loaded Load(const std::vector<uint8_t>& image, uint64_t max_size = 0, uint64_t size = UINT64_MAX) {
  gpu::Resource* texture = nullptr;
  gpu::ShaderResourceView* view = nullptr;
  Loaded out;
  out.result = LoadDdsImage(CurrentDevice(), image.data(), size == UINT64_MAX ? image.size() : size, &texture, &view,
                            max_size, nullptr);
  if (texture) {
    out.desc = static_cast<gpu::Texture*>(texture)->desc();
    out.view = view->desc().dimension;
    view->Release();
    texture->Release();
  }
  return out;
}

TEST_F(TextureImages, DdsLoads) {
  DdsImageDesc cube = Rgba(8, 8, 1);
  cube.caps2 = kDdsCaps2Cube | kDdsCaps2AllFaces;
  DdsImageDesc cube_missing_face = cube;
  cube_missing_face.caps2 &= ~0x8000u;
  DdsImageDesc array0 = Rgba(8, 8, 1);
  array0.dx10 = true;
  array0.dx10_array_size = 0;
  DdsImageDesc dx10_array = Rgba(8, 8, 2);
  dx10_array.dx10 = true;
  dx10_array.dx10_array_size = 3;
  DdsImageDesc dx10_cubes = Rgba(4, 4, 1);
  dx10_cubes.dx10 = true;
  dx10_cubes.dx10_misc = kDdsMiscCube;
  dx10_cubes.dx10_array_size = 2;
  DdsImageDesc volume_without_flag = Rgba(4, 4, 1);
  volume_without_flag.dx10 = true;
  volume_without_flag.dx10_dimension = 4;
  DdsImageDesc volume = Rgba(4, 4, 2);
  volume.depth = 4;
  volume.flags |= kDdsHeaderVolume;
  DdsImageDesc one_d_tall = Rgba(8, 2, 1);
  one_d_tall.dx10 = true;
  one_d_tall.dx10_dimension = 2;
  DdsImageDesc palette = Rgba(4, 4, 1);
  palette.dx10 = true;
  palette.dx10_format = 113;
  DdsImageDesc unknown_masks = Rgba(4, 4, 1);
  unknown_masks.masks[0] = 0xF;
  DdsImageDesc too_many_mips = Rgba(4, 4, 16);
  DdsImageDesc too_wide = Rgba(16385, 1, 1);
  DdsImageDesc bad_magic_size = Rgba(4, 4, 1);
  bad_magic_size.header_size = 120;
  DdsImageDesc bad_pf_size = Rgba(4, 4, 1);
  bad_pf_size.pf_size = 24;
  DdsImageDesc flat_volume = Rgba(4, 4, 1);
  flat_volume.flags |= kDdsHeaderVolume;  // depth 0

  struct Case {
    const char* name;
    DdsImageDesc desc;
    uint64_t texels;
    uint64_t max_size;
    int32_t result;
    uint32_t width, height, depth, mips, array;
    gpu::ViewDimension view;
  };
  using VD = gpu::ViewDimension;
  const Case cases[] = {
      {"rgba chain", Rgba(64, 32, 3), DdsChainBytes(64, 32, 1, 3, 1, 32), 0, 0, 64, 32, 1, 3, 1, VD::kTexture2D},
      {"bc1 chain", Bc1(16, 8, 5), DdsChainBytes(16, 8, 1, 5, 1, 0, 8), 0, 0, 16, 8, 1, 5, 1, VD::kTexture2D},
      {"mips within 16", Rgba(64, 32, 3), DdsChainBytes(64, 32, 1, 3, 1, 32), 16, 0, 16, 8, 1, 1, 1, VD::kTexture2D},
      {"mip count 0 is 1", Rgba(8, 8, 0), DdsChainBytes(8, 8, 1, 1, 1, 32), 0, 0, 8, 8, 1, 1, 1, VD::kTexture2D},
      {"cube", cube, DdsChainBytes(8, 8, 1, 1, 6, 32), 0, 0, 8, 8, 1, 1, 6, VD::kTextureCube},
      {"cube missing a face", cube_missing_face, DdsChainBytes(8, 8, 1, 1, 6, 32), 0, kResultNotSupported},
      {"dx10 array", dx10_array, DdsChainBytes(8, 8, 1, 2, 3, 32), 0, 0, 8, 8, 1, 2, 3, VD::kTexture2DArray},
      {"dx10 two cubes", dx10_cubes, DdsChainBytes(4, 4, 1, 1, 12, 32), 0, 0, 4, 4, 1, 1, 12,
       VD::kTextureCubeArray},
      {"dx10 array of 0", array0, 256, 0, kResultInvalidData},
      {"volume without flag", volume_without_flag, 64, 0, kResultInvalidData},
      {"volume", volume, DdsChainBytes(4, 4, 4, 2, 1, 32), 0, 0, 4, 4, 4, 2, 1, VD::kTexture3D},
      {"1-D with a height", one_d_tall, 64, 0, kResultInvalidData},
      {"palette format", palette, 64, 0, kResultNotSupported},
      {"unknown masks", unknown_masks, 64, 0, kResultNotSupported},
      {"16 mips", too_many_mips, 4096, 0, kResultNotSupported},
      {"16385 wide", too_wide, 65540, 0, kResultNotSupported},
      {"header size 120", bad_magic_size, 64, 0, gpu::kFail},
      {"pixel format size 24", bad_pf_size, 64, 0, gpu::kFail},
      {"last byte missing", Rgba(64, 32, 3), DdsChainBytes(64, 32, 1, 3, 1, 32) - 1, 0, kResultHandleEof},
      {"skipped level missing", Rgba(64, 32, 3), 64 * 32 * 4 - 1, 16, kResultHandleEof},
      {"cube face missing data", cube, DdsChainBytes(8, 8, 1, 1, 5, 32), 0, kResultHandleEof},
      // A zero-sized top level is dropped by a size limit, leaving the other levels' bytes.
      {"zero height, limited", Rgba(8, 0, 4), 256, 4, kResultInvalidData},
      {"zero width", Rgba(0, 8, 1), 256, 0, kResultInvalidData},
      {"volume of depth 0", flat_volume, 256, 0, kResultInvalidData},
  };
  for (const Case& c : cases) {
    const Loaded got = Load(BuildDdsImage(c.desc, c.texels), c.max_size);
    EXPECT_EQ(got.result, c.result) << c.name;
    if (c.result != 0 || got.result != 0) continue;
    EXPECT_EQ(got.desc.width, c.width) << c.name;
    EXPECT_EQ(got.desc.height, c.height) << c.name;
    EXPECT_EQ(got.desc.depth, c.depth) << c.name;
    EXPECT_EQ(got.desc.mip_levels, c.mips) << c.name;
    EXPECT_EQ(got.desc.array_size, c.array) << c.name;
    EXPECT_EQ(got.view, c.view) << c.name;
  }
}

TEST_F(TextureImages, DdsRejectsShortImagesAndBadArguments) {
  const std::vector<uint8_t> ok = BuildDdsImage(Rgba(4, 4, 1), 64);
  EXPECT_EQ(Load(ok, 0, 100).result, gpu::kFail);  // 100 bytes
  DdsImageDesc dx10 = Rgba(4, 4, 1);
  dx10.dx10 = true;
  EXPECT_EQ(Load(BuildDdsImage(dx10, 64), 0, 140).result, gpu::kFail);  // extension cut off
  std::vector<uint8_t> bad_magic = ok;
  bad_magic[0] = 'X';
  EXPECT_EQ(Load(bad_magic).result, gpu::kFail);

  gpu::Resource* texture = nullptr;
  gpu::ShaderResourceView* view = nullptr;
  EXPECT_EQ(LoadDdsImage(nullptr, ok.data(), ok.size(), &texture, &view, 0, nullptr), gpu::kInvalidArg);
  EXPECT_EQ(LoadDdsImage(CurrentDevice(), nullptr, ok.size(), &texture, &view, 0, nullptr), gpu::kInvalidArg);
  EXPECT_EQ(LoadDdsImage(CurrentDevice(), ok.data(), ok.size(), nullptr, nullptr, 0, nullptr), gpu::kInvalidArg);

  // Only the view asked for: the texture lives on through it.
  ASSERT_EQ(LoadDdsImage(CurrentDevice(), ok.data(), ok.size(), nullptr, &view, 0, nullptr), 0);
  ASSERT_NE(view, nullptr);
  view->Release();
}

TEST_F(TextureImages, AlphaModes) {
  DdsImageDesc dxt2 = Bc1(4, 4, 1);
  dxt2.four_cc = DdsFourCc('D', 'X', 'T', '2');
  DdsImageDesc dx10 = Rgba(4, 4, 1);
  dx10.dx10 = true;
  dx10.dx10_misc2 = 3;
  DdsImageDesc dx10_bad = dx10;
  dx10_bad.dx10_misc2 = 5;
  struct Case {
    DdsImageDesc desc;
    uint64_t texels;
    uint32_t alpha;
  } cases[] = {{dxt2, 16, 2}, {Bc1(4, 4, 1), 8, 0}, {dx10, 64, 3}, {dx10_bad, 64, 0}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> image = BuildDdsImage(c.desc, c.texels);
    gpu::ShaderResourceView* view = nullptr;
    uint32_t alpha = 99;
    ASSERT_EQ(LoadDdsImage(CurrentDevice(), image.data(), image.size(), nullptr, &view, 0, &alpha), 0);
    EXPECT_EQ(alpha, c.alpha);
    view->Release();
  }
}

TEST_F(TextureImages, FailedCreationRetriesWithinTheDeviceLimit) {
  // The first creation fails; the retry keeps only the levels within 8192.
  const std::vector<uint8_t> image = BuildDdsImage(Rgba(16384, 1, 2), DdsChainBytes(16384, 1, 1, 2, 1, 32));
  gpu::testing::FailNext(gpu::Call::kCreateTexture, gpu::kOutOfMemory);
  const Loaded got = Load(image);
  ASSERT_EQ(got.result, 0);
  EXPECT_EQ(got.desc.width, 8192u);
  EXPECT_EQ(got.desc.mip_levels, 1u);
  // With a size limit of its own there is no second attempt.
  gpu::testing::FailNext(gpu::Call::kCreateTexture, gpu::kOutOfMemory);
  EXPECT_EQ(Load(image, 16384).result, gpu::kOutOfMemory);
}

TEST(DdsFormats, SurfaceSizesAndFormatRules) {
  struct Case {
    uint32_t w, h;
    gpu::Format f;
    uint64_t row, rows;
  } cases[] = {
      {1, 1, gpu::Format::kBC1Unorm, 8, 1},        {5, 9, gpu::Format::kBC3Unorm, 32, 3},
      {7, 3, gpu::Format::kYuy2, 16, 3},           {7, 3, gpu::Format::kY210, 32, 3},
      {6, 5, gpu::Format::kNv12, 6, 8},            {6, 5, gpu::Format::kP010, 12, 8},
      {5, 3, gpu::Format::kNv11, 8, 6},            {3, 2, gpu::Format::kR8G8B8A8Unorm, 12, 2},
      {9, 1, gpu::Format::kR1Unorm, 2, 1},         {2, 2, gpu::Format::kR32G32B32Float, 24, 2},
  };
  for (const Case& c : cases) {
    const DdsSurface s = DdsSurfaceSize(c.w, c.h, c.f);
    EXPECT_EQ(s.row_bytes, c.row) << static_cast<uint32_t>(c.f);
    EXPECT_EQ(s.rows, c.rows) << static_cast<uint32_t>(c.f);
    EXPECT_EQ(s.bytes, c.row * c.rows);
  }
  EXPECT_EQ(SrgbVariantOf(gpu::Format::kBC7Unorm), gpu::Format::kBC7UnormSrgb);
  EXPECT_EQ(SrgbVariantOf(gpu::Format::kR16Float), gpu::Format::kR16Float);
  DdsPixelFormat bgrx{32, kDdsPixelFormatRgb, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0};
  EXPECT_EQ(DdsFormatToDxgi(bgrx), gpu::Format::kB8G8R8X8Unorm);
  DdsPixelFormat la{32, kDdsPixelFormatLuminance, 0, 16, 0xFF, 0, 0, 0xFF00};
  EXPECT_EQ(DdsFormatToDxgi(la), gpu::Format::kR8G8Unorm);
  DdsPixelFormat half{32, kDdsPixelFormatFourCc, 113, 0, 0, 0, 0, 0};
  EXPECT_EQ(DdsFormatToDxgi(half), gpu::Format::kR16G16B16A16Float);
  EXPECT_EQ(BitsPerPixel(gpu::Format::kUnknown), 0u);
  EXPECT_EQ(BitsPerPixel(gpu::Format::kBC5Unorm), 8u);
}

std::vector<uint8_t> Qtex(uint16_t w, uint16_t h, uint16_t mips, uint32_t gap = 0) {
  formats::QtexImageDesc q;
  q.width = w;
  q.height = h;
  q.mip_count = mips;
  q.texture_id = 0xC0FFEE;
  q.value1 = 7;
  q.gap = gap;
  return formats::BuildQtexImage(q, BuildDdsImage(Bc1(w, h, mips), DdsChainBytes(w, h, 1, mips, 1, 0, 8)));
}

const gpu::TextureDesc& DescOf(const Texture& t) { return static_cast<gpu::Texture*>(t.resource)->desc(); }

TEST_F(TextureImages, SkippingTopMips) {
  Texture t;
  CreateTextureFromImage(t, Qtex(1024, 512, 11).data(), Qtex(1024, 512, 11).size(), 2);
  EXPECT_EQ(DescOf(t).width, 256u);
  EXPECT_EQ(DescOf(t).height, 128u);
  EXPECT_EQ(DescOf(t).mip_levels, 9u);
  EXPECT_EQ(t.width, 1024u);
  EXPECT_EQ(t.height, 512u);
  EXPECT_EQ(t.mip_count, 9u);
  EXPECT_EQ(t.image_value0, 0xC0FFEEu);
  EXPECT_EQ(t.image_value1, 7u);
  EXPECT_EQ(t.cube, 0);

  const std::vector<uint8_t> three = Qtex(64, 64, 3, 16);  // the DDS image after a gap
  Texture u;
  CreateTextureFromImage(u, three.data(), three.size(), 2);
  EXPECT_EQ(DescOf(u).width, 64u);
  EXPECT_EQ(DescOf(u).mip_levels, 3u);
  EXPECT_EQ(u.mip_count, 3u);

  // Skipping more levels than there are asks for one; the size limit max(16 >> 4, 4) x 4
  // lets the DDS load keep every level from 16 x 4 down, and the texture reports those.
  const std::vector<uint8_t> five = Qtex(64, 16, 5);
  Texture v;
  CreateTextureFromImage(v, five.data(), five.size(), 9);
  EXPECT_EQ(v.mip_count, 3u);
  EXPECT_EQ(DescOf(v).width, 16u);
  EXPECT_EQ(DescOf(v).mip_levels, 3u);

  // 48 is not a power-of-two fraction of 64: the limit max(48 >> 4, 4) x 1 keeps the
  // levels from 4 x 3 down, fewer than the seven less three skipped.
  const std::vector<uint8_t> odd = Qtex(64, 48, 7);
  Texture w;
  CreateTextureFromImage(w, odd.data(), odd.size(), 3);
  EXPECT_EQ(DescOf(w).mip_levels, 3u);
  EXPECT_EQ(w.mip_count, 3u);
}

TEST_F(TextureImages, HeaderAddressCodesChooseTheAnisotropicSampler) {
  CreatePredefinedRenderStates();
  formats::QtexImageDesc q;
  q.address[0] = 1;
  q.address[1] = 1;
  q.address[2] = 0;
  const std::vector<uint8_t> image = formats::BuildQtexImage(q, BuildDdsImage(Rgba(4, 4, 1), 64));
  {
    Texture t;
    CreateTextureFromImage(t, image.data(), image.size(), 0);
    ASSERT_NE(t.sampler, nullptr);
    EXPECT_EQ(t.sampler, GetRenderState(4, 1, 1, 0));
    const gpu::SamplerDesc& d = t.sampler->get()->desc();
    EXPECT_EQ(d.filter, 0x55u);
    EXPECT_EQ(d.address_u, 3u);  // clamp
    EXPECT_EQ(d.address_v, 3u);
    EXPECT_EQ(d.address_w, 1u);  // wrap
  }
  // A code of 3 or more names no address mode: the point-clamp sampler stays.
  for (uint8_t code : {3, 7, 255}) {
    q.address[0] = 0;
    q.address[1] = code;
    const std::vector<uint8_t> odd = formats::BuildQtexImage(q, BuildDdsImage(Rgba(4, 4, 1), 64));
    Texture t;
    CreateTextureFromImage(t, odd.data(), odd.size(), 0);
    EXPECT_EQ(t.sampler, &SamplerPointClamp) << int{code};
  }
  ReleaseRenderStates();
}

int32_t CreateFails(const std::vector<uint8_t>& image, uint64_t size) {
  Texture t;
  try {
    CreateTextureFromImage(t, image.data(), size, 0);
  } catch (int32_t code) {
    EXPECT_EQ(t.resource, nullptr);
    return code;
  }
  return 0;
}

TEST_F(TextureImages, MalformedHeadersAreInvalidData) {
  const std::vector<uint8_t> good = Qtex(16, 16, 1);
  auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> image = good;
    std::memcpy(image.data() + at, bytes.data(), bytes.size());
    return image;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> image;
    uint64_t size;
    int32_t result;
  };
  const uint64_t n = good.size();
  const Case cases[] = {
      {"well formed", good, n, 0},
      {"shorter than a header", good, 31, kResultInvalidData},
      {"offset inside the header", patched(18, {31, 0}), n, kResultInvalidData},
      {"offset beyond the total", patched(18, {0xFF, 0xFF}), n, kResultInvalidData},
      {"total beyond the file", patched(4, {0xFF, 0xFF, 0xFF, 0x7F}), n, kResultInvalidData},
      {"file shorter than the total", good, n - 1, kResultInvalidData},
      {"zero width", patched(12, {0, 0}), n, kResultInvalidData},
      {"zero height", patched(14, {0, 0}), n, kResultInvalidData},
      {"total cuts the texels", patched(4, {static_cast<uint8_t>(n - 1), static_cast<uint8_t>((n - 1) >> 8), 0, 0}), n, kResultHandleEof},
      {"nothing after the header", patched(4, {32, 0, 0, 0}), n, gpu::kFail},
  };
  for (const Case& c : cases) EXPECT_EQ(CreateFails(c.image, c.size), c.result) << c.name;
}

TEST_F(TextureImages, MutatedImagesNeverCrash) {
  const std::vector<uint8_t> good = Qtex(16, 8, 3);
  std::mt19937 random(12345);
  for (int round = 0; round < 1500; ++round) {
    std::vector<uint8_t> image = good;
    const int flips = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < flips; ++i) {
      // Most mutations hit the two headers, where the checks are.
      const size_t at = random() % 4 == 0 ? random() % image.size() : random() % std::min<size_t>(image.size(), 180);
      image[at] = static_cast<uint8_t>(random());
    }
    const uint64_t size = random() % 8 == 0 ? random() % image.size() : image.size();
    image.resize(size);  // the buffer is exactly as long as the size passed
    Texture t;
    try {
      CreateTextureFromImage(t, image.data(), image.size(), random() % 3);
      EXPECT_NE(t.shader_view, nullptr);
    } catch (int32_t) {
      EXPECT_EQ(t.resource, nullptr);
    }
  }
}

}  // namespace
}  // namespace qor::gfx
