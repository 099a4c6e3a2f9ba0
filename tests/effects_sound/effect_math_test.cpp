#include "effects_sound/effects/effect_math.h"

#include <gtest/gtest.h>

#include <cmath>

#include "effect_fixture.h"
#include "effects_sound/effects/effect_vertex_writers.h"
#include "scene/meshes/dynamic_geometry_buffer.h"

namespace app::system::test {
namespace {

namespace em = effect_math;
constexpr float kHalfPi = 1.5707964f;

TEST(EffectMathTest, DirectionToYawPitch) {
  const struct {
    float d[3];
    float yaw, pitch;
  } cases[] = {
      {{0, 1, 0}, 0, 0},
      {{1, 0, 0}, kHalfPi, kHalfPi},
      {{0, 0, 1}, 0, kHalfPi},
      {{0, -1, 0}, 0, 3.1415927f},
      {{0, 0, 0}, 0, 0},
  };
  for (const auto& c : cases) {
    float pitch = -9, yaw = -9;
    em::DirectionToYawPitch(c.d, &pitch, &yaw);
    EXPECT_NEAR(yaw, c.yaw, 1e-6f) << c.d[0] << " " << c.d[1] << " " << c.d[2];
    EXPECT_NEAR(pitch, c.pitch, 1e-6f) << c.d[0] << " " << c.d[1] << " " << c.d[2];
  }
}

TEST(EffectMathTest, MotionAnglesTurnTheDirectionOntoY) {
  float a1, a2;
  const float d[3] = {0, 0, -1};
  em::MotionAngles(d, &a1, &a2);
  EXPECT_NEAR(a2, kHalfPi, 1e-6f);
  EXPECT_NEAR(a1, -kHalfPi, 1e-6f);
}

TEST(EffectMathTest, ScreenPointOnTheCameraPlaneIsTheOrigin) {
  qor::math::Matrix44 vp{};
  vp.m[0][0] = 1;
  vp.m[1][1] = 1;
  vp.m[3][2] = -1;  // w = -z
  float out[2] = {5, 5};
  const float on_plane[3] = {3, 4, 0};
  em::ScreenPoint(vp, on_plane, out);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[1], 0.0f);
  const float p[3] = {1, 1, -2};
  em::ScreenPoint(vp, p, out);
  EXPECT_FLOAT_EQ(out[0], 0.5f * 1.7777777f);
  EXPECT_FLOAT_EQ(out[1], -0.5f);
}

TEST(EffectMathTest, ScaleSafeKeepsEpsilonOfEachFactor) {
  float v[3] = {2, 3, 4};
  const float s[3] = {0, 2, 1};
  em::ScaleSafe(v, s);
  EXPECT_FLOAT_EQ(v[0], 2 * 1.1920929e-7f);
  EXPECT_FLOAT_EQ(v[1], 6);
  EXPECT_FLOAT_EQ(v[2], 4);
  em::UnscaleSafe(v, s);
  EXPECT_FLOAT_EQ(v[0], 2);
  EXPECT_FLOAT_EQ(v[1], 3);
  const float neg[3] = {-0.0f, 1, 1};
  float w[3] = {1, 1, 1};
  em::ScaleSafe(w, neg);  // -0 counts as non-negative
  EXPECT_GT(w[0], 0.0f);
  const float unit[3] = {1, 1, 1 + 5e-8f};
  float u[3] = {7, 8, 9};
  em::UnscaleSafe(u, unit);
  EXPECT_EQ(u[2], 9.0f);
}

TEST(EffectMathTest, RotationsAndMatrices) {
  float v[3] = {0, 1, 0};
  em::RotateXThenY(v, 1, 0, 0, 1);  // 90 degrees about x, then nothing about y
  EXPECT_NEAR(v[1], 0, 1e-6f);
  EXPECT_NEAR(v[2], 1, 1e-6f);
  em::RotateZThenY(v, 0, 1, 1, 0);  // nothing about z, 90 degrees about y
  EXPECT_NEAR(v[0], 1, 1e-6f);
  EXPECT_NEAR(v[2], 0, 1e-6f);
  qor::math::Matrix34 m;
  const float axis[3] = {0, 0, 1};
  em::AxisAngleToMatrix(m, axis, kHalfPi);
  float x[3] = {1, 0, 0};
  const float m33[9] = {m.m[0][0], m.m[0][1], m.m[0][2], m.m[1][0], m.m[1][1],
                        m.m[1][2], m.m[2][0], m.m[2][1], m.m[2][2]};
  em::RotateBy33(x, m33);
  EXPECT_NEAR(x[0], 0, 1e-6f);
  EXPECT_NEAR(x[1], 1, 1e-6f);
  const float near_one[3] = {0.99f, 1.0f, 1.01f};
  EXPECT_TRUE(em::IsNearlyOne(near_one, 0.011f));
  EXPECT_FALSE(em::IsNearlyOne(near_one, 0.009f));
  float out[4];
  const float a[4] = {0, 1, 2, 3}, b[4] = {4, 5, 6, 7};
  em::Lerp4(out, a, b, 0.25f);
  EXPECT_FLOAT_EQ(out[3], 4.0f);
}

class EffectWriterTest : public EffectTest {
 protected:
  // Positions, colour and first texture coordinates.
  static constexpr uint32_t kFormat = 0x1 | 0x4 | 0x8;
  static const float* Position(DynamicGeometryBuffer& b, uint32_t v) {
    return reinterpret_cast<const float*>(b.Element(0, b.write_half(), v));
  }
  static const uint8_t* Colour(DynamicGeometryBuffer& b, uint32_t v) { return b.Element(2, b.write_half(), v); }
  static const float* Texcoord(DynamicGeometryBuffer& b, uint32_t v) {
    return reinterpret_cast<const float*>(b.Element(3, b.write_half(), v));
  }
  static constexpr float kCorners[4][3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
};

TEST_F(EffectWriterTest, QuadFollowsTheTopologysCornerOrder) {
  const struct {
    uint32_t topology;
    std::vector<int> corners;
  } cases[] = {{DynamicGeometryBuffer::kTriangles, {0, 2, 1, 0, 3, 2}}, {DynamicGeometryBuffer::kQuads, {0, 3, 1, 2}}};
  for (const auto& c : cases) {
    DynamicGeometryBuffer b;
    b.Create(c.topology, 8, kFormat, 0, nullptr);
    b.flags &= ~DynamicGeometryBuffer::kSwapPending;
    const float colour[4] = {1, 0.5f, 0, 2};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    ASSERT_TRUE(WriteEffectQuad(b, 6, kCorners, colour, uv));
    EXPECT_NE(b.flags & DynamicGeometryBuffer::kSwapPending, 0u);
    for (size_t i = 0; i < c.corners.size(); ++i) {
      const uint32_t v = 6 + static_cast<uint32_t>(i);
      EXPECT_EQ(Position(b, v)[0], static_cast<float>(c.corners[i])) << c.topology << " vertex " << v;
      EXPECT_EQ(Texcoord(b, v)[0], uv[c.corners[i]][0]);
      EXPECT_EQ(Colour(b, v)[0], 255);
      EXPECT_EQ(Colour(b, v)[1], 127);
      EXPECT_EQ(Colour(b, v)[3], 255);  // clamped
    }
    EXPECT_EQ(Position(b, 5)[0], 0.0f);  // nothing before the first vertex
  }
  DynamicGeometryBuffer lines;
  lines.Create(DynamicGeometryBuffer::kLines, 8, kFormat, 0, nullptr);
  const float colour[4] = {1, 1, 1, 1};
  const float uv[4][2] = {};
  EXPECT_FALSE(WriteEffectQuad(lines, 0, kCorners, colour, uv));
}

TEST_F(EffectWriterTest, CornerColoursAndTriangles) {
  DynamicGeometryBuffer b;
  b.Create(DynamicGeometryBuffer::kTriangles, 4, kFormat, 0, nullptr);
  const float colours[4][4] = {{0, 0, 0, 1}, {0.2f, 0, 0, 1}, {0.4f, 0, 0, 1}, {0.6f, 0, 0, 1}};
  ASSERT_TRUE(WriteEffectQuadCornerColors(b, 0, kCorners, colours));
  EXPECT_EQ(Colour(b, 1)[0], static_cast<uint8_t>(0.4f * 255));  // vertex 1 is corner 2
  EXPECT_EQ(Colour(b, 4)[0], static_cast<uint8_t>(0.6f * 255));  // vertex 4 is corner 3

  const float colour[4] = {0, 1, 0, 0.5f};
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  WriteTriangleTextured(b, 9, kCorners, colour, uv);
  const int order[3] = {0, 2, 1};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Position(b, 9 + i)[0], static_cast<float>(order[i]));
    EXPECT_EQ(Texcoord(b, 9 + i)[1], uv[order[i]][1]);
    EXPECT_EQ(Colour(b, 9 + i)[1], 255);
    EXPECT_EQ(Colour(b, 9 + i)[3], 127);
  }
  // A triangle past the buffer's end writes only what fits.
  WriteTriangle(b, b.max_vertices - 1, kCorners, colour);
  EXPECT_EQ(Position(b, b.max_vertices - 1)[0], 0.0f);
}

}  // namespace
}  // namespace app::system::test
