// Clears against the per-texel encoding: for each format and clear kind, every stored byte
// after a clear (viewed texels, untouched subresources, row padding, other samples) equals
// what encoding the clear value into each viewed texel of the same starting memory gives.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device_fixture.h"
#include "host/gpu/format_info.h"

namespace host::gpu {
namespace {

struct FormatCase {
  const char* name;
  Format resource;
  Format view;
};

const FormatCase kColourFormats[] = {
    {"rgba8", Format::kR8G8B8A8Typeless, Format::kR8G8B8A8Unorm},
    {"rgba8 srgb", Format::kR8G8B8A8Typeless, Format::kR8G8B8A8UnormSrgb},
    {"bgra8 srgb", Format::kB8G8R8A8Typeless, Format::kB8G8R8A8UnormSrgb},
    {"rgb10a2", Format::kR10G10B10A2Unorm, Format::kR10G10B10A2Unorm},
    {"rg11b10 float", Format::kR11G11B10Float, Format::kR11G11B10Float},
    {"rgba16 float", Format::kR16G16B16A16Typeless, Format::kR16G16B16A16Float},
    {"r16 float", Format::kR16Float, Format::kR16Float},
    {"rgba32 float", Format::kR32G32B32A32Float, Format::kR32G32B32A32Float},
    {"rgb32 float", Format::kR32G32B32Float, Format::kR32G32B32Float},
    {"r8", Format::kR8Unorm, Format::kR8Unorm},
};

const FormatCase kDepthFormats[] = {
    {"d16", Format::kR16Typeless, Format::kD16Unorm},
    {"d24s8", Format::kR24G8Typeless, Format::kD24UnormS8Uint},
    {"d32", Format::kD32Float, Format::kD32Float},
    {"d32s8", Format::kR32G8X24Typeless, Format::kD32FloatS8X24Uint},
};

enum class Shape { k2D, k3D };

struct ViewCase {
  const char* name;
  Shape shape;
  uint32_t width, height, depth, mips, slices, samples;
  uint32_t row_alignment;  // 0: packed rows
  uint32_t first_mip, first_slice, slice_count;
};

const ViewCase kViews[] = {
    {"whole", Shape::k2D, 5, 3, 1, 1, 1, 1, 0, 0, 0, 1},
    {"one mip of an array", Shape::k2D, 8, 6, 1, 3, 2, 1, 0, 1, 0, 2},
    {"one array slice", Shape::k2D, 4, 4, 1, 2, 3, 1, 0, 0, 1, 1},
    {"padded rows", Shape::k2D, 5, 3, 1, 2, 1, 1, 64, 1, 0, 1},
    {"multisample", Shape::k2D, 4, 2, 1, 1, 1, 4, 0, 0, 0, 1},
    {"3-D slice range", Shape::k3D, 4, 3, 5, 2, 1, 1, 0, 0, 1, 3},
    {"3-D slice of a mip", Shape::k3D, 6, 4, 4, 2, 1, 1, 0, 1, 1, 1},
};

class ClearTable : public DeviceTest {
 protected:
  // A texture of the case's shape whose texels hold varied bytes (multisample textures
  // take no initial data: the tests clear them to other values first).
  Texture* MakeFilled(const ViewCase& v, Format format, uint32_t bind) {
    testing::SetRowPitchAlignment(v.row_alignment);
    TextureDesc d;
    d.width = v.width;
    d.height = v.height;
    d.depth = v.depth;
    d.mip_levels = v.mips;
    d.array_size = v.slices;
    d.sample.count = v.samples;
    d.format = format;
    d.bind_flags = bind;
    std::vector<std::vector<uint8_t>> bytes;
    std::vector<SubresourceData> initial;
    uint32_t seed = 12345;
    for (uint32_t i = 0; i < v.mips * v.slices; ++i) {
      const uint32_t mip = i % v.mips;
      Footprint fp = ComputeFootprint(format, std::max(v.width >> mip, 1u), std::max(v.height >> mip, 1u),
                                      std::max(v.depth >> mip, 1u));
      std::vector<uint8_t>& b = bytes.emplace_back(fp.bytes);
      for (uint8_t& x : b) {
        seed = seed * 1103515245u + 12345u;
        x = static_cast<uint8_t>(seed >> 16);
      }
    }
    for (auto& b : bytes) {
      const uint32_t mip = static_cast<uint32_t>(initial.size()) % v.mips;
      Footprint fp = ComputeFootprint(format, std::max(v.width >> mip, 1u), std::max(v.height >> mip, 1u),
                                      std::max(v.depth >> mip, 1u));
      initial.push_back({b.data(), fp.row_pitch, fp.depth_pitch});
    }
    Texture* t = nullptr;
    const SubresourceData* data = v.samples > 1 ? nullptr : initial.data();
    const Result r = v.shape == Shape::k3D ? device_->CreateTexture3D(d, data, v.mips, &t)
                                           : device_->CreateTexture2D(d, data, v.mips * v.slices, &t);
    testing::SetRowPitchAlignment(0);
    EXPECT_EQ(r, kOk);
    return t;
  }

  static ViewDesc MakeViewDesc(const ViewCase& v, Format format) {
    ViewDesc vd;
    vd.format = format;
    vd.first_mip = v.first_mip;
    vd.first_slice = v.first_slice;
    vd.slice_count = v.slice_count;
    if (v.shape == Shape::k3D) {
      vd.dimension = ViewDimension::kTexture3D;
    } else if (v.samples > 1) {
      vd.dimension = ViewDimension::kTexture2DMS;
    } else {
      vd.dimension = ViewDimension::kTexture2DArray;
    }
    return vd;
  }

  // Every subresource's bytes with `encode` applied to each texel the view covers.
  static std::vector<std::vector<uint8_t>> Expected(const Texture* t, const ViewCase& v, uint32_t element_bytes,
                                                    const std::function<void(uint8_t*)>& encode) {
    std::vector<std::vector<uint8_t>> out;
    for (uint32_t i = 0; i < t->subresource_count(); ++i) {
      std::vector<uint8_t> b = testing::ReadSubresource(t, i);
      const Subresource& s = t->subresource(i);
      const uint32_t mip = i % v.mips, slice = i / v.mips;
      const bool viewed = mip == v.first_mip && (v.shape == Shape::k3D || v.samples > 1 ||
                                                 (slice >= v.first_slice && slice < v.first_slice + v.slice_count));
      if (viewed) {
        const uint32_t z0 = v.shape == Shape::k3D ? v.first_slice : 0;
        const uint32_t z1 = v.shape == Shape::k3D ? v.first_slice + v.slice_count : s.depth * v.samples;
        for (uint32_t z = z0; z < z1; ++z) {
          for (uint32_t y = 0; y < s.footprint.rows; ++y) {
            for (uint32_t x = 0; x < s.width; ++x) {
              encode(b.data() + size_t{z} * s.footprint.depth_pitch + size_t{y} * s.footprint.row_pitch +
                     size_t{x} * element_bytes);
            }
          }
        }
      }
      out.push_back(std::move(b));
    }
    return out;
  }

  static void ExpectBytes(const Texture* t, const std::vector<std::vector<uint8_t>>& want, const std::string& what) {
    for (uint32_t i = 0; i < t->subresource_count(); ++i) {
      EXPECT_EQ(testing::ReadSubresource(t, i), want[i]) << what << ", subresource " << i;
    }
  }
};

TEST_F(ClearTable, ColourClearsEqualThePerTexelEncoding) {
  // A colour with distinct channels, one whose every byte is alike, and one out of range.
  const float colours[][4] = {{0.25f, 0.5f, 0.75f, 0.125f}, {0.0f, 0.0f, 0.0f, 0.0f}, {3.0f, -2.0f, 0.6f, 1.0f}};
  for (const FormatCase& f : kColourFormats) {
    for (const ViewCase& v : kViews) {
      for (const auto& colour : colours) {
        const std::string what = std::string(f.name) + ", " + v.name + ", colour " + std::to_string(colour[0]);
        Texture* t = MakeFilled(v, f.resource, kBindRenderTarget);
        ASSERT_NE(t, nullptr) << what;
        ViewDesc vd = MakeViewDesc(v, f.view);
        RenderTargetView* rtv = nullptr;
        ASSERT_EQ(device_->CreateRenderTargetView(t, &vd, &rtv), kOk) << what;
        const float other[4] = {0.9f, 0.1f, 0.3f, 0.7f};
        if (v.samples > 1) context_->ClearRenderTargetView(rtv, other);
        uint8_t element[16];
        ASSERT_TRUE(EncodeColor(f.view, colour, element)) << what;
        const uint32_t n = ElementBytes(f.view);
        auto want = Expected(t, v, n, [&](uint8_t* at) { std::memcpy(at, element, n); });
        context_->ClearRenderTargetView(rtv, colour);
        ExpectBytes(t, want, what);
        rtv->Release();
        t->Release();
      }
    }
  }
}

TEST_F(ClearTable, DepthStencilClearsEqualThePerTexelEncoding) {
  struct Kind {
    const char* name;
    uint32_t flags;
    float depth;
    uint8_t stencil;
  };
  const Kind kinds[] = {{"depth", kClearDepth, 0.4f, 0xA5},
                        {"stencil", kClearStencil, 0.4f, 0xA5},
                        {"both", kClearDepth | kClearStencil, 0.4f, 0xA5},
                        {"both to zero", kClearDepth | kClearStencil, 0.0f, 0},
                        {"both to one", kClearDepth | kClearStencil, 1.0f, 0xFF}};
  for (const FormatCase& f : kDepthFormats) {
    for (const ViewCase& v : kViews) {
      if (v.shape == Shape::k3D) continue;  // depth views are of 1-D and 2-D textures
      for (const Kind& k : kinds) {
        const std::string what = std::string(f.name) + ", " + v.name + ", " + k.name;
        Texture* t = MakeFilled(v, f.resource, kBindDepthStencil);
        ASSERT_NE(t, nullptr) << what;
        ViewDesc vd = MakeViewDesc(v, f.view);
        DepthStencilView* dsv = nullptr;
        ASSERT_EQ(device_->CreateDepthStencilView(t, &vd, &dsv), kOk) << what;
        if (v.samples > 1) context_->ClearDepthStencilView(dsv, kClearDepth | kClearStencil, 0.7f, 0x3C);
        auto want = Expected(t, v, ElementBytes(f.view),
                             [&](uint8_t* at) { EncodeDepthStencil(f.view, k.flags, k.depth, k.stencil, at); });
        context_->ClearDepthStencilView(dsv, k.flags, k.depth, k.stencil);
        ExpectBytes(t, want, what);
        dsv->Release();
        t->Release();
      }
    }
  }
}

}  // namespace
}  // namespace host::gpu
