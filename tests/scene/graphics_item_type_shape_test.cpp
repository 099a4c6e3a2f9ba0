#include "scene/display/graphics_item_type_shape.h"

#include <gtest/gtest.h>

#include "engine/items/graphics_item_list.h"
#include "graphics_device/render_state.h"
#include "host/gpu/testing.h"
#include "mesh_test_support.h"
#include "scene/display/quad_writers.h"

namespace zk {
namespace {

using namespace mesh_test;
namespace gpu = host::gpu;
using DGB = DynamicGeometryBuffer;

class ShapeItemTest : public MeshTest {
 protected:
  void SetUp() override {
    MeshTest::SetUp();
    qor::gfx::CreatePredefinedRenderStates();
    gpu::testing::SetCapture(true);
  }
  void TearDown() override {
    qor::gfx::ReleaseRenderStates();
    MeshTest::TearDown();
  }
  // Index counts of the draws the main context performed.
  std::vector<uint32_t> TakeDraws() {
    FlushMain();
    std::vector<uint32_t> out;
    for (const gpu::CapturedCall& c : immediate_->TakeCapture())
      if (c.kind == gpu::CallKind::kDrawIndexed) out.push_back(c.args[0]);
    return out;
  }
  static void AddQuads(GraphicsItemTypeShape& item, uint32_t n) {
    DGB& g = item.mesh().geometry();
    const float corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const float white[4] = {1, 1, 1, 1};
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t first = g.halves[g.write_half()].vertex_count;
      ASSERT_NE(g.AppendVertices(4), nullptr);
      ASSERT_TRUE(qor::gfxt::WriteQuadPositions(g, first, corners, white));
    }
  }
};

TEST_F(ShapeItemTest, PreparedShapesDrawTheirPublishedQuadsOncePerFrame) {
  GraphicsItemList list;
  GraphicsItemTypeShape shape(2, 1, false);
  shape.CreateItemLock();
  ASSERT_TRUE(shape.mesh().Create(kMeshSet, DGB::kQuads, 4, kPositionColour, 3, qor::memory::GlobalAllocator()));
  shape.SetEnabled(true);
  shape.view_mask = 1;
  AddToSceneList(&list, &shape);
  EXPECT_TRUE(shape.IsA(&GraphicsItem::kTypeTag));
  EXPECT_TRUE(shape.IsA(&GraphicsItemTypeShape::kTypeTag));

  AddQuads(shape, 2);
  PrepareGraphicsItems(&list, &main_);
  DrawGraphicsItemStage(&list, &main_, 2, 1);
  DrawGraphicsItemStage(&list, &main_, 2, 1);  // drawn once per frame only
  EXPECT_EQ(TakeDraws(), (std::vector<uint32_t>{12}));
  // A frame that writes nothing keeps what was published.
  PrepareGraphicsItems(&list, &main_);
  DrawGraphicsItemStage(&list, &main_, 2, 1);
  EXPECT_EQ(TakeDraws(), (std::vector<uint32_t>{12}));
  AddQuads(shape, 1);
  PrepareGraphicsItems(&list, &main_);
  DrawGraphicsItemStage(&list, &main_, 2, 1);
  EXPECT_EQ(TakeDraws(), (std::vector<uint32_t>{6}));
}

}  // namespace
}  // namespace zk
