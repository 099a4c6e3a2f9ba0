#include "scene/display/quad_writers.h"

#include <gtest/gtest.h>

#include <cstring>

#include "mesh_test_support.h"

namespace qor::gfxt {
namespace {

using namespace mesh_test;
using DGB = DynamicGeometryBuffer;
constexpr uint32_t kPositionColourUv = 0xD;  // position, colour, texture coordinates 0

class QuadWriterTest : public MeshTest {
 protected:
  static uint32_t ColourAt(const DGB& g, uint32_t vertex) {
    uint32_t c;
    std::memcpy(&c, g.Element(2, g.write_half(), vertex), 4);
    return c;
  }
  static float XAt(const DGB& g, uint32_t vertex) {
    float x;
    std::memcpy(&x, g.Element(0, g.write_half(), vertex), 4);
    return x;
  }
  static float UAt(const DGB& g, uint32_t vertex) {
    float u;
    std::memcpy(&u, g.Element(3, g.write_half(), vertex), 4);
    return u;
  }
  // Corner c is at x = c, has colour red = c / 4 and texture u = 10 + c, so a vertex
  // tells which corner it was given.
  static constexpr float kCorners[4][3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
  static constexpr float kCornerColours[4][4] = {{0, 0, 0, 1}, {0.25f, 0, 0, 1}, {0.5f, 0, 0, 1}, {0.75f, 0, 0, 1}};
  static constexpr float kCornerUvs[4][2] = {{10, 0}, {11, 0}, {12, 0}, {13, 0}};
};

TEST_F(QuadWriterTest, ColoursPackAsBytesRgbaWithEachChannelClamped) {
  struct Case {
    float colour[4];
    uint32_t packed;
  };
  const Case cases[] = {
      {{1, 0.5f, 0, 1}, 0xFF007FFFu},
      {{0, 0, 0, 0}, 0x00000000u},
      {{2.0f, -1.0f, 1.5f, 0.5f}, 0x7FFF00FFu},  // no channel spills into its neighbour
      {{__builtin_nanf(""), 1, 1, 1}, 0xFFFFFF00u},
  };
  for (const Case& c : cases) EXPECT_EQ(PackQuadColour(c.colour), c.packed) << std::hex << c.packed;
}

TEST_F(QuadWriterTest, EachWriterFollowsTheTopologysCornerOrder) {
  struct Case {
    uint32_t topology;
    uint32_t vertices;
    uint8_t corners[6];
  };
  const Case cases[] = {{DGB::kTriangles, 6, {0, 2, 1, 0, 3, 2}}, {DGB::kQuads, 4, {0, 3, 1, 2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.topology);
    DGB g;
    g.Create(c.topology, 4, kPositionColourUv, 1, memory::GlobalAllocator());  // room for two quads
    const uint32_t first = c.vertices;  // the second quad of the buffer
    g.Swap();
    ASSERT_FALSE(g.flags & DGB::kSwapPending);
    const float white[4] = {1, 1, 1, 1};
    ASSERT_TRUE(WriteQuadPositions(g, first, kCorners, white));
    EXPECT_TRUE(g.flags & DGB::kSwapPending);
    ASSERT_TRUE(WriteQuadAttribute(g, first, kCornerUvs, 0));
    for (uint32_t i = 0; i < c.vertices; ++i) {
      EXPECT_EQ(XAt(g, first + i), float(c.corners[i])) << i;
      EXPECT_EQ(UAt(g, first + i), 10.0f + c.corners[i]) << i;
      EXPECT_EQ(ColourAt(g, first + i), 0xFFFFFFFFu) << i;
    }
    ASSERT_TRUE(WriteQuadCornerColors(g, first, kCornerColours));
    for (uint32_t i = 0; i < c.vertices; ++i)
      EXPECT_EQ(ColourAt(g, first + i), PackQuadColour(kCornerColours[c.corners[i]])) << i;
    const float orange[4] = {1, 0.5f, 0, 1};
    ASSERT_TRUE(WriteQuadColor(g, first, orange));
    for (uint32_t i = 0; i < c.vertices; ++i) EXPECT_EQ(ColourAt(g, first + i), 0xFF007FFFu) << i;
    EXPECT_EQ(XAt(g, 0), 0.0f) << "the first quad is untouched";
    EXPECT_EQ(ColourAt(g, 0), 0u);
  }
}

TEST_F(QuadWriterTest, QuadsThatDoNotFitOrHaveNoStreamAreRefused) {
  DGB quads;
  quads.Create(DGB::kQuads, 2, kPositionColour, 1, memory::GlobalAllocator());  // 8 vertices
  DGB lines;
  lines.Create(DGB::kLines, 8, kPositionColourUv, 1, memory::GlobalAllocator());
  const float white[4] = {1, 1, 1, 1};
  EXPECT_TRUE(WriteQuadColor(quads, 4, white));
  quads.Swap();
  for (uint32_t first : {5u, 8u, 0xFFFFFFFEu}) {
    EXPECT_FALSE(WriteQuadPositions(quads, first, kCorners, white)) << first;
    EXPECT_FALSE(WriteQuadColor(quads, first, white)) << first;
    EXPECT_FALSE(WriteQuadCornerColors(quads, first, kCornerColours)) << first;
  }
  EXPECT_FALSE(WriteQuadAttribute(quads, 0, kCornerUvs, 0)) << "no texture coordinates in the format";
  EXPECT_FALSE(WriteQuadAttribute(quads, 0, kCornerUvs, 7));
  EXPECT_FALSE(quads.flags & DGB::kSwapPending) << "a refused write marks nothing";
  EXPECT_FALSE(WriteQuadPositions(lines, 0, kCorners, white));
  EXPECT_FALSE(WriteQuadAttribute(lines, 0, kCornerUvs, 0));
}

TEST_F(QuadWriterTest, WritesGoToTheWriteHalfOfADoubleBufferedBuffer) {
  DGB g;
  g.Create(DGB::kQuads, 1, kPositionColour, 3, memory::GlobalAllocator());
  g.AppendVertices(4);
  g.Swap();  // half 1 is now written
  ASSERT_EQ(g.write_half(), 1u);
  const float red[4] = {1, 0, 0, 1};
  ASSERT_TRUE(WriteQuadColor(g, 0, red));
  uint32_t c0, c1;
  std::memcpy(&c0, g.Element(2, 0, 0), 4);
  std::memcpy(&c1, g.Element(2, 1, 0), 4);
  EXPECT_EQ(c0, 0u);
  EXPECT_EQ(c1, 0xFF0000FFu);
}

}  // namespace
}  // namespace qor::gfxt
