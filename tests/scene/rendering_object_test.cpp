#include "scene/nodes/rendering_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "graphics_device/gfx_fixture.h"
#include "host/gpu/testing.h"
#include "runtime/math/matrix_ops.h"
#include "scene/display/constant_buffer_names.h"

namespace qor::gfxt {
namespace {

namespace gpu = host::gpu;

TEST(RenderingObjectGroup, ReadyMarkersBorrowTheNearestLoadedLod) {
  RenderingObjectGroup g;
  g.InitLods(4, nullptr, 0, false);
  struct Step {
    uint8_t loaded;
    uint8_t ready[4];
  };
  const Step steps[] = {
      {2, {2, 2, 2, 2}},
      {0, {0, 2, 2, 2}},  // slot 1 holds a marker above 0: the walk stops there
      {1, {0, 1, 2, 2}},
      {3, {0, 1, 2, 3}},
  };
  for (const Step& s : steps) {
    g.MarkLodReady(s.loaded);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g.ready[i], s.ready[i]) << "after LOD " << int(s.loaded) << " slot " << i;
  }
  EXPECT_EQ(g.ready[4], RenderingObjectGroup::kNoLod);  // past the LOD count
  // A group set up again forgets the LODs of its earlier data.
  g.InitLods(2, nullptr, 0, false);
  for (uint8_t r : g.ready) EXPECT_EQ(r, RenderingObjectGroup::kNoLod);
}

TEST(RenderingObjectGroup, LodDistancesLimitsAndDefaults) {
  RenderingObjectGroup g;
  EXPECT_EQ(g.fading_lod, 0xFF);
  EXPECT_EQ(g.flags, 0x05);
  EXPECT_EQ(g.lod_fade, 1.0f);
  EXPECT_EQ(g.GetCullDelay(), 700.0f);
  EXPECT_EQ(g.GetLodItems(0).items, nullptr);
  g.InitLods(3, nullptr, 0, true);
  EXPECT_EQ(g.max_lod, 2);
  EXPECT_EQ(g.lod_limit, 3);
  EXPECT_EQ(g.distance_count, 3);
  EXPECT_EQ(g.distances[0], 25.0f);
  EXPECT_EQ(g.distances[2], 80.0f);
  EXPECT_EQ(g.distances[3], 3.4028235e38f);
  const float own[2] = {10, 20};
  g.InitLods(2, own, 2, false);
  EXPECT_EQ(g.lod_limit, 1);
  EXPECT_EQ(g.distances[1], 20.0f);
  EXPECT_EQ(g.distances[2], 3.4028235e38f);
  EXPECT_EQ(GlobalDummyObjectGroup().GetCurrentItems().count, 0u);
}

TEST(MeshRenderingInfo, SingularWorldKeepsTheInverseAndZeroLengthAxesGetNoReciprocal) {
  MeshRenderingInfo info;
  math::Matrix34 m = math::IdentityMatrix34();
  m.m[0][0] = 2.0f;
  m.m[1][3] = 4.0f;
  info.SetWorld(m);
  EXPECT_FLOAT_EQ(info.data.inverse_world[0], 0.5f);
  EXPECT_FLOAT_EQ(info.data.inverse_world[7], -4.0f);
  EXPECT_EQ(info.data.inverse_world[15], 1.0f);
  EXPECT_EQ(info.prev_copies, 2);
  EXPECT_NE(info.moved & MeshRenderingInfo::kMovedBySetWorld, 0);
  float kept[16];
  std::memcpy(kept, info.data.inverse_world, sizeof kept);

  math::Matrix34 flat = m;
  flat.m[0][1] = flat.m[1][1] = flat.m[2][1] = 0.0f;  // the Y axis collapsed
  info.SetWorld(flat);
  EXPECT_EQ(std::memcmp(kept, info.data.inverse_world, sizeof kept), 0);
  EXPECT_EQ(info.data.world[5], 0.0f);
  EXPECT_FLOAT_EQ(info.data.axis_length[0], 2.0f);
  EXPECT_EQ(info.data.axis_length[1], 0.0f);
  EXPECT_EQ(info.data.inverse_axis_length[1], 0.0f);
  EXPECT_FLOAT_EQ(info.data.inverse_axis_length[0], 0.5f);
}

class RenderingObjectGpuTest : public gfx::GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    gpu::testing::SetCapture(true);
  }
  // Uploads the main context performed since the last call, by target buffer.
  std::vector<uint64_t> TakeUploads() {
    FlushMain();
    std::vector<uint64_t> out;
    for (const gpu::CapturedCall& c : immediate_->TakeCapture()) {
      if (c.kind == gpu::CallKind::kUpdateSubresource && !c.dropped) out.push_back(c.target);
    }
    return out;
  }
  static uint64_t Id(const gfx::ConstantBuffer& b) { return b.resource->serial(); }
  static std::vector<float> Gpu(const gfx::ConstantBuffer& b) {
    std::vector<uint8_t> bytes = gpu::testing::ReadSubresource(b.resource, 0);
    std::vector<float> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
  }
};

// Two LODs of one item each; LOD 0's material reads the material block, LOD 1's does not.
struct TwoLodGroup {
  MeshObjectGroup group;
  MeshRenderingInfo primitive;
  CallableRenderingObject items[2];
  Material materials[2];
  TwoLodGroup() {
    group.InitLods(2, nullptr, 0, false);
    group.lods.Reset(2, memory::GlobalAllocator());
    materials[0].pixel.constant_slots[Material::kMaterialSlot] = 2;
    const AABB box = {{-1, -1, -1}, {1, 1, 1}};
    for (int i = 0; i < 2; ++i) {
      items[i].Setup(nullptr, 0, 3, &primitive, nullptr, &materials[i], box, &group.lods[i].lod_parameters);
      group.lods[i].items = &items[i];
      group.lods[i].item_count = 1;
      group.lods[i].materials = &materials[i];
      group.lods[i].material_count = 1;
    }
    group.primitives = &primitive;
    group.primitive_count = 1;
    group.local_bounds = box;
  }
};

TEST_F(RenderingObjectGpuTest, UpdateConstantsUploadsOnlyWhatIsDirty) {
  TwoLodGroup t;
  MeshObjectGroup& g = t.group;
  gfx::CommandContext** ctx = &main_;
  g.UpdateConstants(ctx);
  ASSERT_TRUE(t.materials[0].constants.created);
  EXPECT_FALSE(t.materials[1].constants.created);  // reads no material block
  EXPECT_FALSE(g.lods[1].lod_parameters.created);   // not drawn
  EXPECT_EQ(t.primitive.buffer.name_id, kPrimitiveParametersId);
  EXPECT_EQ(g.lods[0].lod_parameters.buffer.name_id, kLodParametersId);
  EXPECT_EQ(TakeUploads(), (std::vector<uint64_t>{Id(g.lods[0].lod_parameters.buffer),
                                                  Id(t.materials[0].constants.buffer), Id(t.primitive.buffer)}));

  g.UpdateConstants(ctx);
  EXPECT_TRUE(TakeUploads().empty()) << "nothing changed";

  g.lod_fade = 0.25f;
  g.UpdateConstants(ctx);
  EXPECT_EQ(TakeUploads(), std::vector<uint64_t>{Id(g.lods[0].lod_parameters.buffer)});
  EXPECT_FLOAT_EQ(Gpu(g.lods[0].lod_parameters.buffer)[0], 0.25f);

  // A fading LOD gets lodFade - 1 every frame.
  g.fading_lod = 1;
  for (int frame = 0; frame < 2; ++frame) {
    g.UpdateConstants(ctx);
    EXPECT_EQ(TakeUploads(), std::vector<uint64_t>{Id(g.lods[1].lod_parameters.buffer)}) << frame;
  }
  EXPECT_FLOAT_EQ(Gpu(g.lods[1].lod_parameters.buffer)[0], -0.75f);

  // A NaN fade counts as changed each time.
  g.fading_lod = RenderingObjectGroup::kNoLod;
  g.lod_fade = std::nanf("");
  g.UpdateConstants(ctx);
  g.UpdateConstants(ctx);
  EXPECT_EQ(TakeUploads().size(), 2u);

  // Current LOD past the last: nothing of the LODs is drawn or uploaded.
  g.current_lod = 2;
  EXPECT_EQ(g.GetCurrentItems().items, nullptr);
  g.UpdateConstants(ctx);
  EXPECT_TRUE(TakeUploads().empty());
}

TEST_F(RenderingObjectGpuTest, AMovedPrimitiveShowsItsOldMatrixAsPreviousForOneUpload) {
  MeshRenderingInfo info;
  gfx::CommandContext** ctx = &main_;
  info.Update(ctx);
  ASSERT_EQ(TakeUploads().size(), 1u);
  math::Matrix34 moved = math::IdentityMatrix34();
  moved.m[0][3] = 5.0f;
  info.SetWorld(moved);
  // Offsets of the translation x of the current and previous matrices, in floats.
  constexpr size_t kCurrent = 3, kPrevious = 160 / 4 + 3;
  const float expected_previous[] = {0.0f, 5.0f, 5.0f};
  for (float previous : expected_previous) {
    info.Update(ctx);
    ASSERT_EQ(TakeUploads().size(), 1u) << previous;
    const std::vector<float> gpu_data = Gpu(info.buffer);
    EXPECT_EQ(gpu_data[kCurrent], 5.0f);
    EXPECT_EQ(gpu_data[kPrevious], previous);
    EXPECT_EQ(info.moved, 0);
  }
  info.Update(ctx);
  EXPECT_TRUE(TakeUploads().empty()) << "at rest: no further upload";
}

TEST(MeshObjectGroup, WorldBoundsFollowThePrimitiveMatrix) {
  TwoLodGroup t;
  t.group.local_bounds = {{0, -1, -2}, {1, 1, 2}};
  t.group.flags |= RenderingObjectGroup::kWorldBoundsStale;
  math::Matrix34 m = math::IdentityMatrix34();
  // 90 degrees about Y: x -> -z, z -> x; then moved by (10, 0, 0).
  m.m[0][0] = 0;
  m.m[0][2] = 1;
  m.m[2][0] = -1;
  m.m[2][2] = 0;
  m.m[0][3] = 10;
  t.primitive.SetWorld(m);
  t.group.UpdateWorldBounds();
  const AABB& w = t.group.world_bounds;
  EXPECT_FLOAT_EQ(w.min[0], 8.0f);
  EXPECT_FLOAT_EQ(w.max[0], 12.0f);
  EXPECT_FLOAT_EQ(w.min[2], -1.0f);
  EXPECT_FLOAT_EQ(w.max[2], 0.0f);
  EXPECT_FLOAT_EQ(t.group.sphere_centre[0], 10.0f);
  EXPECT_FLOAT_EQ(t.group.sphere_radius, std::sqrt(4.0f + 1.0f + 0.25f));
  EXPECT_EQ(t.group.flags & RenderingObjectGroup::kWorldBoundsStale, 0);
  EXPECT_EQ(t.items[0].last_move_frame, t.primitive.frame_stamp - 1);
}

}  // namespace
}  // namespace qor::gfxt
