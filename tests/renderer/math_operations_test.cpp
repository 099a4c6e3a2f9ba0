#include "renderer/math_operations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace mirra {
namespace {

TEST(MathOperations, NormalizeVector3) {
  float zero[3] = {0, 0, 0};
  EXPECT_FALSE(NormalizeVector3(zero));
  EXPECT_EQ(zero[0], 0.0f);
  float v[3] = {3, 0, 4};
  ASSERT_TRUE(NormalizeVector3(v));
  EXPECT_FLOAT_EQ(v[0], 0.6f);
  EXPECT_FLOAT_EQ(v[2], 0.8f);
  float out[3] = {7, 7, 7};
  EXPECT_FALSE(NormalizeVector3To(out, zero));
  EXPECT_EQ(out[0], 7.0f);  // untouched on failure
}

TEST(MathOperations, AffineCompositionAndInverse) {
  // a: scale 2 then translate (1, 2, 3); b: rotate 90 degrees about z.
  const float a[12] = {2, 0, 0, 1, 0, 2, 0, 2, 0, 0, 2, 3};
  const float b[12] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
  float ab[12];
  MultiplyAffine34(ab, a, b);
  const float p[3] = {1, 0, 0};
  float bp[3], abp[3], direct[3];
  TransformPoint34(bp, b, p);
  TransformPoint34(abp, a, bp);
  TransformPoint34(direct, ab, p);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(direct[i], abp[i]);

  float inv[12], back[3];
  ASSERT_TRUE(InvertAffineMatrix34(inv, ab));
  TransformPoint34(back, inv, direct);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], p[i], 1e-6f);

  const float translate[12] = {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3};
  ASSERT_TRUE(InvertAffineMatrix34(inv, translate));
  EXPECT_FLOAT_EQ(inv[3], -1.0f);
  EXPECT_FLOAT_EQ(inv[7], -2.0f);
  EXPECT_FLOAT_EQ(inv[11], -3.0f);

  float untouched[12] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  const float singular[12] = {1, 2, 3, 0, 2, 4, 6, 0, 0, 0, 1, 0};
  EXPECT_FALSE(InvertAffineMatrix34(untouched, singular));
  EXPECT_EQ(untouched[0], 9.0f);
  float m33[9];
  const float s33[9] = {1, 2, 3, 2, 4, 6, 0, 0, 1};
  EXPECT_FALSE(InvertMatrix33(m33, s33));
}

TEST(MathOperations, InvertMatrix44) {
  const float permutation[16] = {0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1};
  float inv[16];
  ASSERT_TRUE(InvertMatrix44(inv, permutation));
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(inv[r * 4 + c], permutation[c * 4 + r]);

  const float zero_column[16] = {1, 0, 2, 3, 4, 0, 5, 6, 7, 0, 8, 9, 1, 0, 1, 1};
  float untouched[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  EXPECT_FALSE(InvertMatrix44(untouched, zero_column));
  EXPECT_EQ(untouched[0], 9.0f);

  // Elimination inverts at any scale, also where a determinant (1e-48, 1e48) would leave
  // the float range.
  for (const float s : {1e-12f, 1e12f}) {
    const float diagonal[16] = {s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, 0, 0, 0, s};
    ASSERT_TRUE(InvertMatrix44(inv, diagonal)) << s;
    EXPECT_FLOAT_EQ(inv[0], 1.0f / s);
    EXPECT_FLOAT_EQ(inv[15], 1.0f / s);
  }

  const float m[16] = {2, 1, 0, 0, 0, 3, 1, 0, 1, 0, 4, 2, 0, 0, 0, 1};
  float product[16];
  ASSERT_TRUE(InvertMatrix44(inv, m));
  MultiplyMatrix44(product, m, inv);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(product[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-6f);
}

TEST(MathOperations, PerspectiveMapsNearAndFar) {
  float p[16];
  MakePerspectiveProjection(p, 1.0f, 16.0f / 9.0f, 0.5f, 100.0f);
  auto depth = [&](float z) { return (p[10] * z + p[11]) / (p[14] * z); };
  EXPECT_NEAR(depth(-0.5f), 0.0f, 1e-6f);
  EXPECT_NEAR(depth(-100.0f), 1.0f, 1e-5f);
}

TEST(MathOperations, IsInsideCube) {
  const float on_face[3] = {2, 0, -2};
  const float outside[3] = {2.001f, 0, 0};
  const float nan[3] = {std::numeric_limits<float>::quiet_NaN(), 0, 0};
  EXPECT_TRUE(IsInsideCube(on_face, 2.0f));
  EXPECT_FALSE(IsInsideCube(outside, 2.0f));
  EXPECT_FALSE(IsInsideCube(nan, 2.0f));
}

TEST(MathOperations, Rounding) {
  EXPECT_EQ(RoundHalfAwayFromZero(2.5f), 3.0f);
  EXPECT_EQ(RoundHalfAwayFromZero(-2.5f), -3.0f);
  const float r = RoundHalfAwayFromZero(-0.4f);
  EXPECT_EQ(r, 0.0f);
  EXPECT_TRUE(std::signbit(r));
}

TEST(MathOperations, SlerpDirection) {
  const float a[3] = {2, 0, 0};
  float out[3];
  SlerpDirection(out, a, a, 0.5f);
  EXPECT_EQ(out[0], 2.0f);  // equal inputs: the second, not renormalised
  const float x[3] = {1, 0, 0}, y[3] = {0, 3, 0};
  SlerpDirection(out, x, y, 0.5f);
  EXPECT_NEAR(out[0], std::sqrt(0.5f), 1e-6f);
  EXPECT_NEAR(out[1], std::sqrt(0.5f), 1e-6f);
  SlerpDirection(out, x, y, 1.0f);
  EXPECT_NEAR(out[1], 1.0f, 1e-6f);
  // Unequal inputs along one line (a direction stored unnormalised, or one that
  // normalises to exactly the other) have no rotation axis; opposite inputs turn about
  // some perpendicular one. Every result is a unit direction.
  const float down2[3] = {0, -2, 0}, down[3] = {0, -1, 0}, up[3] = {0, 1, 0};
  const float nearly_down[3] = {0, -0.99999994f, 0};
  const float* pairs[][2] = {{down2, down}, {down, nearly_down}, {down, up}};
  for (const auto& p : pairs) {
    for (const float t : {0.0f, 0.5f, 1.0f}) {
      SlerpDirection(out, p[0], p[1], t);
      const float length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
      EXPECT_NEAR(length, 1.0f, 1e-5f) << "from y " << p[0][1] << " to y " << p[1][1] << " at t " << t;
    }
  }
  SlerpDirection(out, down2, down, 0.5f);
  EXPECT_NEAR(out[1], -1.0f, 1e-6f);
  SlerpDirection(out, down, up, 1.0f);
  EXPECT_NEAR(out[1], 1.0f, 1e-5f);
  // A zero input has no direction to turn from or to: the result is the other one.
  const float none[3] = {0, 0, 0};
  SlerpDirection(out, none, down2, 0.5f);
  EXPECT_EQ(out[1], -1.0f);
  SlerpDirection(out, down2, none, 0.5f);
  EXPECT_EQ(out[1], -1.0f);
  float q[4];
  const float axis[3] = {0, 0, 2};
  QuaternionFromAxisAngle(q, axis, 3.14159265f);
  EXPECT_NEAR(q[2], 1.0f, 1e-6f);
  EXPECT_NEAR(q[3], 0.0f, 1e-6f);
}

uint16_t Half(float f) {
  uint16_t h = 0;
  FloatToHalf(&h, f);
  return h;
}

float FromBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

TEST(MathOperations, FloatToHalf) {
  struct Case {
    float in;
    uint16_t out;
  };
  const Case cases[] = {
      {1.0f, 0x3C00},     {-2.0f, 0xC000},  {65520.0f, 0x7BFF},  // truncation, no rounding up
      {1.0e-9f, 0x0000},  {70000.0f, 0x7C00}, {-0.0f, 0x8000},
      {std::numeric_limits<float>::infinity(), 0x7C00},
      {6.103515625e-05f, 0x0400},  // smallest normal half
      {3.0517578125e-05f, 0x0200},  // a denormal half
  };
  for (const Case& c : cases) EXPECT_EQ(Half(c.in), c.out) << c.in;
}

TEST(MathOperations, FloatToHalfKeepsNanANan) {
  // Payloads only in the low 13 bits used to come out as infinity.
  for (uint32_t bits : {0x7F800001u, 0xFF800FFFu, 0x7FC00000u, 0x7F801000u}) {
    const uint16_t h = Half(FromBits(bits));
    EXPECT_EQ(h & 0x7C00, 0x7C00) << std::hex << bits;
    EXPECT_NE(h & 0x03FF, 0) << std::hex << bits;
    EXPECT_EQ(h >> 15, bits >> 31);
  }
}

TEST(MathOperations, TimeStampDifference) {
  const uint64_t a = 5, b = 7;
  uint64_t out = 0;
  EXPECT_EQ(TimeStampDifference(&a, &out, &b), &out);
  EXPECT_EQ(out, uint64_t(0) - 2);
}

}  // namespace
}  // namespace mirra
