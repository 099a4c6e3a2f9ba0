#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/gpu/format_info.h"

namespace host::gpu {
namespace {

struct ColorCase {
  const char* name;
  Format format;
  float rgba[4];
  std::vector<uint8_t> bytes;
};

TEST(FormatEncode, ClearColourPerFamily) {
  const ColorCase cases[] = {
      {"unorm8", Format::kR8G8B8A8Unorm, {1.0f, 0.5f, 0.0f, 0.25f}, {0xFF, 0x80, 0x00, 0x40}},
      {"unorm8 clamps", Format::kR8G8B8A8Unorm, {2.0f, -1.0f, 0.0f, 1.0f}, {0xFF, 0x00, 0x00, 0xFF}},
      {"bgra swaps red and blue", Format::kB8G8R8A8Unorm, {1.0f, 0.0f, 0.0f, 1.0f}, {0x00, 0x00, 0xFF, 0xFF}},
      {"snorm8", Format::kR8G8B8A8Snorm, {1.0f, -1.0f, 0.5f, 0.0f}, {0x7F, 0x81, 0x40, 0x00}},
      {"snorm16", Format::kR16G16Snorm, {-1.0f, 1.0f, 0, 0}, {0x01, 0x80, 0xFF, 0x7F}},
      {"half", Format::kR16G16B16A16Float, {1.0f, -2.0f, 0.5f, 65536.0f}, {0x00, 0x3C, 0x00, 0xC0, 0x00, 0x38, 0x00, 0x7C}},
      {"float32", Format::kR32Float, {1.0f, 0, 0, 0}, {0x00, 0x00, 0x80, 0x3F}},
      // 1.0 in the 6e5 and 5e5 floats is exponent 15: 0x3C0 and 0x1E0.
      {"r11g11b10", Format::kR11G11B10Float, {1.0f, 1.0f, 1.0f, 0}, {0xC0, 0x03, 0x1E, 0x78}},
      {"r11g11b10 negative is zero", Format::kR11G11B10Float, {-1.0f, 0, 0, 0}, {0, 0, 0, 0}},
      {"r10g10b10a2", Format::kR10G10B10A2Unorm, {1.0f, 0.0f, 1.0f, 1.0f}, {0xFF, 0x03, 0xF0, 0xFF}},
      {"srgb mid grey", Format::kR8G8B8A8UnormSrgb, {0.5f, 0.5f, 0.5f, 0.5f}, {0xBC, 0xBC, 0xBC, 0x80}},
      {"srgb dark is linear", Format::kR8G8B8A8UnormSrgb, {0.001f, 0, 0, 1.0f}, {0x03, 0x00, 0x00, 0xFF}},
      {"b5g6r5", Format::kB5G6R5Unorm, {1.0f, 0.0f, 0.0f, 0}, {0x00, 0xF8}},
      {"uint", Format::kR8G8B8A8Uint, {3.0f, 300.0f, -5.0f, 7.9f}, {3, 255, 0, 7}},
  };
  for (const ColorCase& c : cases) {
    std::vector<uint8_t> out(c.bytes.size() + 1, 0xEE);
    ASSERT_TRUE(EncodeColor(c.format, c.rgba, out.data())) << c.name;
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end() - 1), c.bytes) << c.name;
    EXPECT_EQ(out.back(), 0xEE) << c.name << ": wrote past the element";
  }
}

TEST(FormatEncode, FormatsWithoutColourEncoding) {
  const float c[4] = {1, 1, 1, 1};
  uint8_t out[16];
  for (Format f : {Format::kR8G8B8A8Typeless, Format::kD24UnormS8Uint, Format::kBC1Unorm, Format::kYuy2,
                   Format::kUnknown}) {
    EXPECT_FALSE(EncodeColor(f, c, out)) << static_cast<int>(f);
  }
}

TEST(FormatEncode, DepthStencilKeepsTheUnclearedPart) {
  struct Case {
    Format format;
    uint32_t flags;
    std::vector<uint8_t> before, after;
  };
  const Case cases[] = {
      {Format::kD24UnormS8Uint, kClearDepth | kClearStencil, {0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0x42}},
      {Format::kD24UnormS8Uint, kClearDepth, {0, 0, 0, 0x11}, {0xFF, 0xFF, 0xFF, 0x11}},
      {Format::kD24UnormS8Uint, kClearStencil, {1, 2, 3, 0}, {1, 2, 3, 0x42}},
      {Format::kD32FloatS8X24Uint, kClearDepth | kClearStencil, std::vector<uint8_t>(8, 0),
       {0x00, 0x00, 0x80, 0x3F, 0x42, 0, 0, 0}},
      {Format::kD32Float, kClearDepth, {0, 0, 0, 0}, {0x00, 0x00, 0x80, 0x3F}},
      {Format::kD16Unorm, kClearDepth, {0, 0}, {0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> e = c.before;
    ASSERT_TRUE(EncodeDepthStencil(c.format, c.flags, 1.0f, 0x42, e.data()));
    EXPECT_EQ(e, c.after) << static_cast<int>(c.format) << " flags " << c.flags;
  }
}

TEST(FormatEncode, HalfFloatRounding) {
  EXPECT_EQ(FloatToHalf(0.0f), 0x0000);
  EXPECT_EQ(FloatToHalf(-0.0f), 0x8000);
  EXPECT_EQ(FloatToHalf(65504.0f), 0x7BFF);
  EXPECT_EQ(FloatToHalf(1.0f + 1.0f / 2048), 0x3C00);  // halfway rounds to even
  EXPECT_EQ(FloatToHalf(5.96046448e-8f), 0x0001);      // smallest denormal
  EXPECT_EQ(FloatToSmallFloat(1e30f, 6), 0x7BFu);      // small floats clamp to their largest value
}

TEST(FormatFootprint, BlockAndPlainRows) {
  struct Case {
    Format format;
    uint32_t w, h;
    uint32_t row_pitch, rows;
  };
  const Case cases[] = {
      {Format::kR8G8B8A8Unorm, 7, 3, 28, 3}, {Format::kBC1Unorm, 256, 128, 512, 32},
      {Format::kBC1Unorm, 2, 2, 8, 1},       {Format::kBC3Unorm, 10, 6, 48, 2},
      {Format::kBC7Unorm, 4, 4, 16, 1},      {Format::kYuy2, 3, 2, 8, 2},
      {Format::kR16Float, 5, 1, 10, 1},
  };
  for (const Case& c : cases) {
    Footprint fp = ComputeFootprint(c.format, c.w, c.h, 1);
    EXPECT_EQ(fp.row_pitch, c.row_pitch) << static_cast<int>(c.format);
    EXPECT_EQ(fp.rows, c.rows) << static_cast<int>(c.format);
    EXPECT_EQ(fp.bytes, uint64_t{c.row_pitch} * c.rows);
  }
}

TEST(FormatFamily, ViewAndCopyCompatibility) {
  EXPECT_TRUE(ViewFormatCompatible(Format::kR24G8Typeless, Format::kD24UnormS8Uint));
  EXPECT_TRUE(ViewFormatCompatible(Format::kR24G8Typeless, Format::kR24UnormX8Typeless));
  EXPECT_FALSE(ViewFormatCompatible(Format::kR24G8Typeless, Format::kR32Float));
  EXPECT_FALSE(ViewFormatCompatible(Format::kR8G8B8A8Unorm, Format::kR8G8B8A8UnormSrgb));
  EXPECT_TRUE(CopyCompatible(Format::kR8G8B8A8Unorm, Format::kR8G8B8A8UnormSrgb));
  EXPECT_FALSE(CopyCompatible(Format::kR8G8B8A8Unorm, Format::kB8G8R8A8Unorm));
  EXPECT_TRUE(IsDepthFormat(Format::kD32FloatS8X24Uint));
  EXPECT_FALSE(IsDepthFormat(Format::kR32FloatX8X24Typeless));
}

}  // namespace
}  // namespace host::gpu
