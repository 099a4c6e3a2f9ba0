#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "runtime/util/bits.h"
#include "runtime/util/handle_helpers.h"
#include "runtime/util/morton_code.h"
#include "runtime/util/string_utils.h"
#include "runtime/util/vertex_format.h"

namespace qor::util {
namespace {

TEST(ReplaceAll, Cases) {
  struct Case {
    const char* text;
    const char* find;
    const char* replacement;
    const char* expected;
  };
  const Case cases[] = {
      {"a-b-c", "-", "+", "a+b+c"},
      {"a-b-c", "-", "--", "a--b--c"},   // grows; the replacement is not rescanned
      {"aaaa", "aa", "a", "aa"},         // shrinks
      {"abcabc", "abc", "", ""},
      {"xyz", "q", "long text", "xyz"},  // no match
      {"%s/%s", "%s", "%s%s", "%s%s/%s%s"},
      {"aaa", "aa", "b", "ba"},          // non-overlapping, left to right
      {"abc", "", "x", "abc"},           // empty find changes nothing
  };
  for (const auto& c : cases) {
    char buffer[64];
    std::strcpy(buffer, c.text);
    EXPECT_TRUE(ReplaceAll(buffer, sizeof buffer, c.find, c.replacement)) << c.text;
    EXPECT_STREQ(buffer, c.expected) << c.text << " / " << c.find;
  }
}

TEST(ReplaceAll, RefusesResultThatDoesNotFitAndLeavesTextUnchanged) {
  // "a-b-c" grows to "a---b---c": 9 characters and the terminator.
  char exact[10] = "a-b-c";
  EXPECT_TRUE(ReplaceAll(exact, sizeof exact, "-", "---"));
  EXPECT_STREQ(exact, "a---b---c");

  char guard[16];
  std::memset(guard, '#', sizeof guard);
  std::strcpy(guard, "a-b-c");
  EXPECT_FALSE(ReplaceAll(guard, 9, "-", "---"));
  EXPECT_STREQ(guard, "a-b-c");
  for (size_t i = 9; i < sizeof guard; ++i) EXPECT_EQ(guard[i], '#') << i;

  // Shrinking never needs room.
  char tight[6] = "a--bc";
  EXPECT_TRUE(ReplaceAll(tight, sizeof tight, "--", "-"));
  EXPECT_STREQ(tight, "a-bc");
}

TEST(ReplaceAll, WideTextAndBounds) {
  char16_t text[12] = u"ab.ab";
  EXPECT_TRUE(ReplaceAllWide(text, 12, u"ab", u"xyz"));
  EXPECT_EQ(std::u16string(text), u"xyz.xyz");
  EXPECT_FALSE(ReplaceAllWide(text, 9, u"x", u"12"));  // "12yz.12yz" needs 10 units
  EXPECT_EQ(std::u16string(text), u"xyz.xyz");
}

TEST(ParseNumberOrHash, NumbersInEveryBaseElseTheHash) {
  struct Case {
    const char* text;
    uint32_t expected;
  };
  const Case cases[] = {
      {"12abc", 12},
      {"0x1F", 31},
      {"0xcbf43926", 0xCBF43926u},  // ids written in hexadecimal keep all 32 bits
      {"017", 15},
      {"-1", 0xFFFFFFFFu},
      {"0", 0},
      {"abc", 0x352441C2u},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseNumberOrHash(c.text), c.expected) << c.text;
  EXPECT_FLOAT_EQ(ParseFloat("2.5x"), 2.5f);
  EXPECT_FLOAT_EQ(ParseFloat("x"), 0.0f);
}

TEST(StringUtils, LowerNarrowSwapPowerOfTwo) {
  char out[16];
  ToLowerAscii(out, "AbC-Z\xC4");
  EXPECT_STREQ(out, "abc-z\xC4");  // only A-Z change
  NarrowCopy(out, u"Hi\u0141!");
  EXPECT_STREQ(out, "Hi\x41!");  // low byte of U+0141
  uint32_t v = 0x11223344u;
  ByteSwap32(v);
  EXPECT_EQ(v, 0x44332211u);

  struct Case {
    uint32_t n, expected;
  };
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, 4}, Case{5, 8}, Case{128, 128},
                       Case{129, 256}, Case{0x80000000u, 0x80000000u}, Case{0x80000001u, 0}}) {
    EXPECT_EQ(NextPowerOfTwo(c.n), c.expected) << c.n;
  }
}

TEST(MortonCode3D, InterleavesAndClamps) {
  const MortonGrid grid{-10, 0, 0, 4, 1, 2, 0.5f};
  struct Case {
    float p[3];
    uint32_t expected;
  };
  const Case cases[] = {
      {{-10, 0, 0}, 0},
      {{-9, 0, 0}, 0b001},                // x cell 1
      {{-10, 2, 0}, 0b010},               // y cell 1
      {{-10, 0, 0.5f}, 0b100},            // z cell 1
      {{-7, 6, 1.5f}, 0b111111},          // cells 3, 3, 3
      {{1000, 1e30f, 7.9f}, 0xFFF},       // each clamped to 15
      {{-1e30f, -5, -1}, 0},              // below the origin clamps to 0
      {{-8.5f, 0, 0}, 0b001},             // truncation
  };
  for (const auto& c : cases) EXPECT_EQ(MortonCode3D(grid, c.p), c.expected) << c.p[0] << "," << c.p[1];
  // Only the low 8 bits of each cell are interleaved: 24 bits at most.
  const MortonGrid wide{0, 0, 0, 12, 1, 1, 1};
  const float far_point[3] = {300, 300, 300};
  const float wrapped_point[3] = {44, 44, 44};  // 300 = 0x12C keeps 0x2C
  EXPECT_EQ(MortonCode3D(wide, far_point), MortonCode3D(wide, wrapped_point));
  const float nan_point[3] = {std::numeric_limits<float>::quiet_NaN(), 1, 1};
  EXPECT_EQ(MortonCode3D(wide, nan_point) & 0x249249u, 0u);  // the NaN axis gives cell 0
}

// Cells are the f32 quotient: points on a cell boundary fall into the cell single
// precision rounds them to, where a double quotient would land one cell lower.
TEST(MortonCode3D, BoundaryPointsTakeTheSinglePrecisionCell) {
  struct Case {
    float origin, p, cell;
    uint32_t expected_cell;
  };
  const Case cases[] = {
      {0, 0.5f, 0.1f, 5},
      {0, 0.7f, 0.1f, 7},
      {0, 0.3f, 0.1f, 3},
      {-1, 0.5f, 0.1f, 15},  // the difference is formed in f32 too
      {0, 0.6f, 0.1f, 6},
  };
  for (const Case& c : cases) {
    const MortonGrid grid{c.origin, 0, 0, 8, c.cell, 1, 1};
    const float point[3] = {c.p, 0, 0};
    uint32_t x = 0;
    const uint32_t code = MortonCode3D(grid, point);
    for (uint32_t n = 0; n < 8; ++n) x |= ((code >> (3 * n)) & 1u) << n;
    EXPECT_EQ(x, c.expected_cell) << c.p << " from " << c.origin << " over " << c.cell;
  }
}

TEST(VertexFormat, StreamSizesAndStride) {
  struct Case {
    uint32_t format, stride;
  };
  const Case cases[] = {
      {0x1, 12},
      {0x1 | 0x80000, 8},
      {0x1 | 0x2 | 0x4 | 0x8, 28},            // position, normal, colour, uv0
      {0x8 | 0x10 | 0x20 | 0x40, 32},          // four texture coordinates
      {0x8 | 0x10 | 0x20 | 0x40 | 0x10000, 16},
      {0x180, 8},                             // tangent, bitangent
      {0x600, 20},                            // blend weights and indices
      {0x7FF | 0x10000 | 0x80000, 8 + 4 + 4 + 16 + 4 + 4 + 16 + 4},
      {0x0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(VertexStrideFromFormat(c.format), c.stride) << std::hex << c.format;
  EXPECT_EQ(VertexStreamElementSize(0, 0), 12u);
  EXPECT_EQ(VertexStreamElementSize(11, 0), 0u);
}

TEST(SmallHelpers, NullHandleAndTimeStampDifference) {
  int x = 0;
  int* handle = &x;
  EXPECT_EQ(NullHandle(&handle), &handle);
  EXPECT_EQ(handle, nullptr);

  const int64_t later = 1000, earlier = 250;
  int64_t out = 0;
  EXPECT_EQ(TimeStampDifference(&later, &out, &earlier), &out);
  EXPECT_EQ(out, 750);
  TimeStampDifference(&earlier, &out, &later);
  EXPECT_EQ(out, -750);
  const int64_t lowest = INT64_MIN, one = 1;
  TimeStampDifference(&lowest, &out, &one);  // wraps instead of overflowing
  EXPECT_EQ(out, INT64_MAX);
}

}  // namespace
}  // namespace qor::util
