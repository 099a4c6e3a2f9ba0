#include "scene/meshes/dynamic_mesh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/gpu/testing.h"
#include "mesh_test_support.h"
#include "scene/display/shader_set.h"

namespace qor::gfxt {
namespace {

using namespace mesh_test;
namespace gpu = host::gpu;
using DGB = DynamicGeometryBuffer;

class DynamicGeometryTest : public MeshTest {
 protected:
  std::vector<uint8_t> Gpu(const gfx::ResourceBase& b) {
    FlushMain();
    return gpu::testing::ReadSubresource(b.resource, 0);
  }
  template <typename T>
  std::vector<T> Indices(const DGB& g) {
    const std::vector<uint8_t> bytes = gpu::testing::ReadSubresource(g.index_buffer.resource, 0);
    std::vector<T> out(bytes.size() / sizeof(T));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
    return out;
  }
  // Appends `n` vertices whose x is base + i.
  static void Write(DGB& g, uint32_t n, float base) {
    const float colour[4] = {1, 0, 0, 1};
    for (uint32_t i = 0; i < n; ++i) {
      const float p[3] = {base + float(i), 0, 0};
      ASSERT_TRUE(g.AppendColouredVertex(p, colour));
    }
  }
  static float X(const std::vector<uint8_t>& bytes, uint32_t vertex, uint32_t stride) {
    float x;
    std::memcpy(&x, bytes.data() + uint64_t{vertex} * stride, 4);
    return x;
  }
};

TEST_F(DynamicGeometryTest, QuadsGetThePrecomputedIndexPatternAndWideIndicesPast65535) {
  DGB g;
  EXPECT_EQ(g.topology, DGB::kUnset);
  EXPECT_EQ(g.flags, DGB::kSwapPending);
  g.Create(DGB::kQuads, 100, kPositionColour, 1, memory::GlobalAllocator());
  EXPECT_EQ(g.max_vertices, 400u);
  EXPECT_EQ(g.max_indices, 600u);
  EXPECT_EQ(g.half_size, 400u * 16);
  EXPECT_EQ(g.index_buffer.index_kind, 0u);
  const std::vector<uint16_t> small = Indices<uint16_t>(g);
  ASSERT_EQ(small.size(), 600u);
  const uint16_t first_two[12] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(small[i], first_two[i]) << i;
  EXPECT_EQ(small[599], 399);
  EXPECT_EQ(g.stream_pointers[0], g.halves[0].data);
  EXPECT_EQ(g.stream_pointers[2], g.halves[0].data + 12);
  EXPECT_EQ(g.stream_pointers[1], nullptr);

  g.Create(DGB::kQuads, 11000, kPositionColour, 1, memory::GlobalAllocator());
  EXPECT_EQ(g.index_buffer.index_kind, 1u);
  const std::vector<uint32_t> wide = Indices<uint32_t>(g);
  ASSERT_EQ(wide.size(), 66000u);
  EXPECT_EQ(wide[65999], 4u * 10999 + 3);
  g.Create(DGB::kLines, 5, kPosition, 0, memory::GlobalAllocator());
  EXPECT_EQ(g.primitive_kind, gfx::kPrimitiveLineList);
  EXPECT_EQ(Indices<uint16_t>(g)[9], 9);
  g.Create(7, 5, kPosition, 0, memory::GlobalAllocator());
  EXPECT_EQ(g.primitive_kind, gfx::kPrimitiveNone);
  EXPECT_EQ(g.max_vertices, 0u);
  EXPECT_EQ(g.AppendVertex(), DGB::kFull);
}

TEST_F(DynamicGeometryTest, CreationFlagsChooseTheHalves) {
  struct Case {
    uint32_t creation;
    uint32_t flags;  // bits 0-5
    bool two_halves;
  };
  const Case cases[] = {
      {0, 0, false},
      {1, DGB::kDynamic, false},
      {2, 0, false},  // double buffering needs a dynamic buffer
      {4, 0, false},
      {3, DGB::kDynamic | DGB::kDoubleBuffered, true},
      {5, DGB::kDynamic | DGB::kCopyMode | DGB::kReadHalfBit, true},
  };
  for (const Case& c : cases) {
    DGB g;
    g.Create(DGB::kTriangles, 4, kPosition, c.creation, memory::GlobalAllocator());
    EXPECT_EQ(g.flags & 0x3F, c.flags) << c.creation;
    EXPECT_EQ(g.flags & DGB::kSwapPending, DGB::kSwapPending);
    EXPECT_EQ(g.halves[1].data != g.halves[0].data, c.two_halves) << c.creation;
  }
}

TEST_F(DynamicGeometryTest, SwapRoundsOnlyToDecideAndUploadsThePublishedHalf) {
  struct Case {
    uint32_t topology;
    uint32_t draw;
    uint32_t vertices;
    uint32_t drawn;
  };
  const Case cases[] = {{DGB::kTriangles, 2, 6, 6}, {DGB::kTriangles, 4, 6, 4}, {DGB::kQuads, 3, 8, 8},
                        {DGB::kQuads, 5, 8, 5},     {DGB::kLines, 1, 4, 4}};
  for (const Case& c : cases) {
    DGB g;
    g.Create(c.topology, 4, kPositionColour, 1, memory::GlobalAllocator());
    Write(g, c.vertices, 0);
    g.SetDrawCount(c.draw);
    const uint32_t flags = g.Swap();
    EXPECT_EQ(flags & (DGB::kSwapPending | DGB::kUploadPending), DGB::kUploadPending);
    EXPECT_EQ(g.halves[0].draw_count, c.drawn) << c.topology << " " << c.draw;
  }
}

TEST_F(DynamicGeometryTest, DoubleBufferedHalvesTradePlacesAndAnUnwrittenFrameKeepsTheLastOne) {
  DGB g;
  g.Create(DGB::kQuads, 2, kPositionColour, 3, memory::GlobalAllocator());
  gfx::CommandContext* context = main_;
  Write(g, 4, 10);  // frame 1 into half 0
  g.Swap();
  EXPECT_EQ(g.read_half(), 0u);
  EXPECT_EQ(g.write_half(), 1u);
  g.Upload(&context);
  EXPECT_EQ(g.flags & DGB::kUploaded, DGB::kUploaded);
  EXPECT_EQ(X(Gpu(g.vertex_buffers[0]), 3, 16), 13.0f);
  // Frame 2 writes nothing: no swap, half 0 stays published.
  EXPECT_EQ(g.Swap() & DGB::kUploadPending, 0u);
  EXPECT_EQ(g.halves[g.read_half()].draw_count, 4u);
  Write(g, 8, 20);  // frame 3 into half 1
  g.Swap();
  EXPECT_EQ(g.read_half(), 1u);
  EXPECT_EQ(g.halves[0].vertex_count, 0u);  // the new write half starts empty
  g.Upload(&context);
  const std::vector<uint8_t> bytes = Gpu(g.vertex_buffers[0]);
  EXPECT_EQ(X(bytes, 0, 16), 20.0f);
  EXPECT_EQ(X(bytes, 7, 16), 27.0f);
  EXPECT_EQ(bytes[12], 255);  // colour red as bytes
  EXPECT_EQ(bytes[13], 0);
}

TEST_F(DynamicGeometryTest, CopyModeCopiesTheWrittenHalfForwardAndEmptyHalvesUploadNothing) {
  DGB g;
  g.Create(DGB::kTriangles, 2, kPositionColour, 5, memory::GlobalAllocator());
  gfx::CommandContext* context = main_;
  Write(g, 3, 5);
  g.Swap();
  EXPECT_EQ(g.halves[1].draw_count, 3u);
  EXPECT_EQ(X(std::vector<uint8_t>(g.halves[1].data, g.halves[1].data + g.half_size), 2, 16), 7.0f);
  EXPECT_EQ(g.halves[0].vertex_count, 3u);  // the written geometry persists

  DGB empty;
  empty.Create(DGB::kTriangles, 2, kPosition, 1, memory::GlobalAllocator());
  empty.SetDrawCount(0);
  empty.Swap();
  empty.Upload(&context);
  EXPECT_EQ(empty.flags & (DGB::kUploaded | DGB::kUploadPending), 0u);
}

TEST_F(DynamicGeometryTest, AppendsStopAtTheMaximumAndCountsAreClampedBeforeUse) {
  DGB g;
  g.Create(DGB::kTriangles, 2, kPositionColour, 1, memory::GlobalAllocator());
  gfx::CommandContext* context = main_;
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(g.AppendVertex(), i);
  EXPECT_EQ(g.AppendVertex(), DGB::kFull);
  const float p[3] = {0, 0, 0}, c[4] = {0, 0, 0, 0};
  EXPECT_FALSE(g.AppendColouredVertex(p, c));
  g.SetDrawCount(1000);
  EXPECT_EQ(g.halves[0].draw_count, 6u);
  // Counts a producer wrote directly are clamped by Swap, so Upload stays inside the half.
  g.halves[0].vertex_count = 0xFFFFFFF0u;
  g.halves[0].draw_count = 0xFFFFFFF0u;
  g.Swap();
  EXPECT_EQ(g.halves[0].draw_count, 6u);
  EXPECT_EQ(g.halves[0].vertex_count, 6u);
  g.Upload(&context);
  EXPECT_EQ(g.flags & DGB::kUploaded, DGB::kUploaded);
  // A primitive count whose sizes do not fit 32 bits creates nothing.
  DGB huge;
  huge.Create(DGB::kQuads, 0x40000000u, kPositionColour, 1, memory::GlobalAllocator());
  EXPECT_EQ(huge.max_vertices, 0u);
  EXPECT_TRUE(huge.vertex_buffers.empty());
}

class DynamicMeshTest : public DynamicGeometryTest {
 protected:
  void SetUp() override {
    DynamicGeometryTest::SetUp();
    gpu::testing::SetCapture(true);
  }
  // Index count and first index of each draw the main context performed.
  std::vector<std::pair<uint32_t, uint32_t>> TakeDraws() {
    FlushMain();
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const gpu::CapturedCall& c : immediate_->TakeCapture()) {
      if (c.kind == gpu::CallKind::kDrawIndexed) out.push_back({c.args[0], c.args[1]});
    }
    return out;
  }
};

TEST_F(DynamicMeshTest, DrawTurnsQuadVerticesIntoIndicesAndNeverDrawsAnEmptyRange) {
  DynamicMesh mesh;
  ASSERT_TRUE(mesh.Create(kMeshSet, DGB::kQuads, 8, kPositionColour, 1, memory::GlobalAllocator()));
  EXPECT_TRUE(mesh.single_buffered());
  EXPECT_EQ(mesh.material_data().values[0], 1.0f);
  EXPECT_EQ(mesh.material_data().values[15], 1.0f);
  EXPECT_EQ(mesh.material_data().values[23], 0.0f);
  gfx::CommandContext* context = main_;
  Write(mesh.geometry(), 16, 0);
  mesh.geometry().Swap();
  mesh.geometry().Upload(&context);
  mesh.Draw(&context, 4, 10);
  mesh.Draw(&context, 16, 0);  // the half holds exactly 16: nothing
  mesh.Draw(&context, 20, 0);  // past the written count: nothing, not a huge draw
  mesh.Draw(&context, 8, 0);
  const auto draws = TakeDraws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0], (std::pair<uint32_t, uint32_t>{15, 6}));
  EXPECT_EQ(draws[1], (std::pair<uint32_t, uint32_t>{12, 12}));
}

TEST_F(DynamicMeshTest, AMissingSetLeavesTheMeshAndComponentInert) {
  DynamicMesh mesh;
  EXPECT_FALSE(mesh.Create(0xDEAD, DGB::kQuads, 8, kPositionColour, 3, memory::GlobalAllocator()));
  EXPECT_TRUE(mesh.geometry().vertex_buffers.empty());
  gfx::CommandContext* context = main_;
  mesh.Draw(&context, 0, 4);
  EXPECT_TRUE(TakeDraws().empty());

  DynamicMeshComponent component;
  component.Create(0xDEAD, DGB::kQuads, 8, kPositionColour, 3, memory::GlobalAllocator());
  EXPECT_EQ(component.material().shader_set, nullptr);
  EXPECT_EQ(component.material().pixel.constant_slots[Material::kMaterialSlot], Material::kUnbound);
  EXPECT_EQ(component.GetCurrentItems().count, 1u);

  DynamicMeshComponent good;
  EXPECT_EQ(good.creation_allocator, nullptr);
  good.Create(kMeshSet, DGB::kQuads, 8, kPositionColour, 3, memory::GlobalAllocator());
  EXPECT_EQ(good.creation_allocator, memory::GlobalAllocator());
  EXPECT_NE(good.geometry().input_layouts[0], nullptr);
  EXPECT_NE(good.geometry().input_layouts[1], nullptr);
  EXPECT_EQ(good.flags & RenderingObjectGroup::kSharedWorldBounds, RenderingObjectGroup::kSharedWorldBounds);
  EXPECT_EQ(good.item().geometry, &good.geometry());
  Write(good.geometry(), 4, 1);
  good.geometry().Swap();
  good.UpdateConstants(&context);
  EXPECT_EQ(good.geometry().flags & DGB::kUploaded, DGB::kUploaded);
}

}  // namespace
}  // namespace qor::gfxt
