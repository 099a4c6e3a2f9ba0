#include "scene/meshes/skeletal_mesh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <set>

#include "host/gpu/testing.h"
#include "mesh_test_support.h"
#include "runtime/math/matrix_ops.h"

namespace qor::gfxt {
namespace {

using namespace mesh_test;
namespace gpu = host::gpu;

// The fixture skeleton: nodes 0 and 1 drawn (0 skinned with palette 0, 1 rigid), nodes 2
// and 3 the bones; bone 0 (node 2) is in all three palettes.
using formats::FixtureSkeleton;

std::vector<uint8_t> FixtureModel() {
  formats::MeshImageDesc mesh = FixtureMesh();
  mesh.primitives[1].node = 1;
  mesh.node_bounds = {{0, {0, 0, 0, 1, 1, 1}}, {1, {-1, 0, 0, 0, 1, 1}}, {9, {-50, -50, -50, 50, 50, 50}}};
  return formats::BuildModelImage(FixtureSkeleton(), formats::BuildMeshImage(mesh));
}

class SkeletalMeshTest : public MeshTest {
 protected:
  void SetUp() override {
    MeshTest::SetUp();
    gpu::testing::SetCapture(true);
  }
  // Maps the main context performed, per target resource serial.
  std::multiset<uint64_t> TakeMaps() {
    FlushMain();
    std::multiset<uint64_t> out;
    for (const gpu::CapturedCall& c : immediate_->TakeCapture()) {
      if (c.kind == gpu::CallKind::kMap && !c.dropped) out.insert(c.target);
    }
    return out;
  }
};

TEST_F(SkeletalMeshTest, BonesRecordTheirPalettesAndItemsTakeTheirNodesBlockAndPalette) {
  const std::vector<uint8_t> image = FixtureModel();
  SkeletalMeshHolder holder;
  ASSERT_TRUE(holder.Load(image.data(), image.size(), memory::GlobalAllocator()));
  SkeletalMeshComponent& c = holder.component;
  ASSERT_EQ(c.bones().size(), 2u);
  const BoneOne& bone = c.bones()[0];
  EXPECT_EQ(bone.palette_count, 3);
  EXPECT_EQ(bone.palettes[0], 0);
  EXPECT_EQ(bone.palettes[1], 1);
  EXPECT_EQ(bone.palettes[2], 2);
  EXPECT_EQ(c.bones()[1].palette_count, 2);
  EXPECT_EQ(c.bones()[1].inverse_rest[3], -5.0f);
  ASSERT_EQ(c.palettes().size(), 3u);
  EXPECT_EQ(c.palettes()[2].matrices[1], c.bones()[0].skin);
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  EXPECT_EQ(c.ready[0], 0);
  const MeshLod& lod = c.lods[0];
  ASSERT_EQ(lod.item_count, 3u);
  EXPECT_EQ(lod.items[0].primitive, &c.blocks()[0]);
  EXPECT_EQ(lod.items[0].palette, &c.palettes()[0]);
  EXPECT_EQ(lod.items[1].primitive, &c.blocks()[1]);
  EXPECT_EQ(lod.items[1].palette, nullptr);  // palette byte -1: rigid
  // The record of node 9 lies past the drawn nodes and is ignored.
  EXPECT_EQ(c.node_bounds()[1].local.min[0], -1.0f);
  EXPECT_EQ(c.node_bounds()[0].local.max[0], 1.0f);

  SkeletalMeshHolder copy;
  ASSERT_TRUE(copy.Clone(holder, memory::GlobalAllocator()));
  EXPECT_EQ(copy.component.skeleton().get(), c.skeleton().get());
  EXPECT_EQ(c.skeleton().use_count(), 2u);
  EXPECT_EQ(copy.component.lods[0].item_count, 3u);
  mirra::RenderCommandQueue::Instance().ExecuteAll();
}

TEST_F(SkeletalMeshTest, PalettesFillBothBuffersFirstThenOnePerFrameAfterAChange) {
  const std::vector<uint8_t> image = FixtureModel();
  SkeletalMeshHolder holder;
  ASSERT_TRUE(holder.Load(image.data(), image.size(), memory::GlobalAllocator()));
  SkeletalMeshComponent& c = holder.component;
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  holder.OnNodeUpdate();  // packs the rest pose
  gfx::CommandContext* context = main_;
  const SkeletalBonePalette& p = c.palettes()[0];
  auto maps_of_palette = [&](const std::multiset<uint64_t>& maps) {
    return maps.count(p.buffers[0].resource->serial()) + maps.count(p.buffers[1].resource->serial());
  };
  TakeMaps();
  c.UpdateConstants(&context);
  EXPECT_EQ(maps_of_palette(TakeMaps()), 2u);
  c.UpdateConstants(&context);
  EXPECT_EQ(maps_of_palette(TakeMaps()), 1u);
  c.UpdateConstants(&context);
  EXPECT_EQ(maps_of_palette(TakeMaps()), 0u);
  // A change mark: one upload in each of the next two frames, alternating buffers.
  c.bones()[1].skin[3] = 7.0f;
  c.palettes()[0].changed = 1;
  holder.OnNodeUpdate();
  EXPECT_EQ(p.packed[12 + 3], 7.0f);
  EXPECT_NE(c.flags & SkeletalMeshComponent::kConstantsChanged, 0);
  const uint8_t before = p.current;
  c.UpdateConstants(&context);
  EXPECT_EQ(maps_of_palette(TakeMaps()), 1u);
  EXPECT_NE(p.current, before);
  std::vector<uint8_t> gpu_bytes = gpu::testing::ReadSubresource(p.buffers[p.current].resource, 0);
  float x;
  std::memcpy(&x, gpu_bytes.data() + 48 + 12, 4);
  EXPECT_EQ(x, 7.0f);
  c.UpdateConstants(&context);
  EXPECT_EQ(maps_of_palette(TakeMaps()), 1u);
  EXPECT_EQ(p.current, before);
}

TEST_F(SkeletalMeshTest, WorldBoundsAreTheUnionOfTheMovedNodesBoxes) {
  const std::vector<uint8_t> image = FixtureModel();
  SkeletalMeshHolder holder;
  ASSERT_TRUE(holder.Load(image.data(), image.size(), memory::GlobalAllocator()));
  SkeletalMeshComponent& c = holder.component;
  holder.OnNodeUpdate();
  EXPECT_NE(c.flags & RenderingObjectGroup::kWorldBoundsStale, 0);
  math::Matrix34 moved = math::IdentityMatrix34();
  moved.m[1][3] = 10.0f;
  c.blocks()[1].SetWorld(moved);
  c.UpdateWorldBounds();
  EXPECT_EQ(c.world_bounds.min[0], -1.0f);
  EXPECT_EQ(c.world_bounds.max[0], 1.0f);
  EXPECT_EQ(c.world_bounds.max[1], 11.0f);  // node 1's box moved up by 10
  EXPECT_EQ(c.world_bounds.min[1], 0.0f);
  EXPECT_EQ(c.flags & RenderingObjectGroup::kWorldBoundsStale, 0);
  c.bones_box = {{-3, -3, -3}, {0, 0, 0}};
  c.mesh_flags |= SkeletalMeshComponent::kBonesBoxValid;
  c.UpdateWorldBounds();
  EXPECT_EQ(c.local_bounds.min[2], -3.0f);

  // No drawn nodes and no bones box: the empty box.
  formats::SkeletonDesc bare = FixtureSkeleton();
  bare.drawn_nodes = 0;
  const std::vector<uint8_t> bare_image = formats::BuildModelImage(bare, formats::BuildMeshImage(FixtureMesh()));
  SkeletalMeshHolder empty;
  ASSERT_TRUE(empty.Load(bare_image.data(), bare_image.size(), memory::GlobalAllocator()));
  EXPECT_EQ(empty.component.lods[0].item_count, 0u);  // no block for any primitive's node
  empty.component.UpdateWorldBounds();
  EXPECT_EQ(empty.component.world_bounds.min[0], kEmptyBox.min[0]);
  EXPECT_EQ(empty.component.world_bounds.max[0], kEmptyBox.max[0]);
  mirra::RenderCommandQueue::Instance().ExecuteAll();
}

TEST_F(SkeletalMeshTest, MalformedModelsAreRefused) {
  struct Case {
    const char* what;
    void (*edit)(formats::SkeletonDesc&);
  };
  const Case cases[] = {
      {"the fixture", [](formats::SkeletonDesc&) {}},
      {"a parent cycle", [](formats::SkeletonDesc& s) { s.nodes[1].parent = 3; }},
      {"a node its own parent", [](formats::SkeletonDesc& s) { s.nodes[0].parent = 0; }},
      {"a parent past the nodes", [](formats::SkeletonDesc& s) { s.nodes[2].parent = 4; }},
      {"a parent below -1", [](formats::SkeletonDesc& s) { s.nodes[2].parent = -2; }},
      {"a bone in four palettes", [](formats::SkeletonDesc& s) { s.palettes.push_back({2}); }},
      {"a palette bone that is no bone node", [](formats::SkeletonDesc& s) { s.palettes[1] = {1}; }},
      {"a palette bone past the bone count", [](formats::SkeletonDesc& s) { s.bone_count = 1; }},
      {"bone nodes past the nodes", [](formats::SkeletonDesc& s) { s.first_bone = 3; }},
      {"a drawn node's palette past the palettes", [](formats::SkeletonDesc& s) { s.nodes[1].palette = 3; }},
      {"more drawn nodes than nodes", [](formats::SkeletonDesc& s) { s.drawn_nodes = 5; }},
      {"a palette of 257 bones", [](formats::SkeletonDesc& s) { s.palettes[0].assign(257, 2); }},
  };
  const std::vector<uint8_t> mesh = formats::BuildMeshImage(FixtureMesh());
  for (const Case& c : cases) {
    formats::SkeletonDesc s = FixtureSkeleton();
    c.edit(s);
    const std::vector<uint8_t> image = formats::BuildModelImage(s, mesh);
    const bool fixture = std::string(c.what) == "the fixture";
    EXPECT_EQ(ModelImage(image.data(), image.size()).Valid(), fixture) << c.what;
    SkeletalMeshHolder holder;
    EXPECT_EQ(holder.Load(image.data(), image.size(), memory::GlobalAllocator()), fixture) << c.what;
    mirra::RenderCommandQueue::Instance().ExecuteAll();  // the ready mark names the holder
  }
  struct Patch {
    const char* what;
    size_t offset;
    uint32_t value;
  };
  const std::vector<uint8_t> good = FixtureModel();
  const Patch patches[] = {
      {"bad magic", 0, 0x6C646D71 + 1},
      {"mesh past the image", 0x0C, 0x7FFFFFFF},
      {"skeleton smaller than its header", 0x08, 0x20},
      {"node table past the skeleton", 0x10 + 0x18, 0x7FFFFFF0},
      {"palette table past the skeleton", 0x10 + 0x1C, 0x7FFFFFF0},
      {"name strings past the skeleton", 0x10 + 0x20, 0x7FFFFFF0},
      // Bone and palette counts: three bones from node 2 of four (palettes unchanged).
      {"bone count past the nodes", 0x10 + 0x14, 0x00030003},
  };
  for (const Patch& p : patches) {
    std::vector<uint8_t> image = good;
    std::memcpy(image.data() + p.offset, &p.value, 4);
    EXPECT_FALSE(ModelImage(image.data(), image.size()).Valid()) << p.what;
  }
  // Names in the last palette record's reserved bytes, terminated by the padding.
  std::vector<uint8_t> named = good;
  const uint32_t skeleton = 0x10, names_at = 0x30 + 4 * 100 + 3 * 516 - 2;
  std::memcpy(named.data() + skeleton + 0x20, &names_at, 4);
  for (uint32_t n = 0; n < 4; ++n) {
    const uint32_t zero = 0;
    std::memcpy(named.data() + skeleton + 0x30 + 100 * n + 12, &zero, 4);
  }
  named[skeleton + names_at] = 'a';
  EXPECT_TRUE(ModelImage(named.data(), named.size()).Valid());
  EXPECT_EQ(std::string(ModelImage(named.data(), named.size()).NodeName(2)), "a");
  for (size_t cut : {size_t{0}, size_t{0x0F}, size_t{0x3F}, good.size() - 1}) {
    EXPECT_FALSE(ModelImage(good.data(), cut).Valid()) << cut;
  }
}

TEST_F(SkeletalMeshTest, MutatedModelsNeverReadOutsideTheirBytes) {
  const std::vector<uint8_t> good = FixtureModel();
  std::mt19937 random(4321);
  int accepted = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<uint8_t> image = good;
    const int edits = 1 + static_cast<int>(random() % 6);
    // Most edits land in the skeleton, the part this reader owns.
    for (int e = 0; e < edits; ++e) image[random() % std::min<size_t>(image.size(), 0x10 + 0x30 + 4 * 100 + 3 * 516)] = static_cast<uint8_t>(random());
    if (random() % 4 == 0) image.resize(random() % image.size());
    std::unique_ptr<uint8_t[]> exact(new uint8_t[image.size() + 1]);
    std::memcpy(exact.get(), image.data(), image.size());
    SkeletalMeshHolder holder;
    if (holder.Load(exact.get(), image.size(), memory::GlobalAllocator())) {
      ++accepted;
      holder.OnNodeUpdate();
      holder.component.UpdateWorldBounds();
    }
    mirra::RenderCommandQueue::Instance().ExecuteAll();
  }
  // A reader refusing every damaged model fails here.
  EXPECT_GT(accepted, 120) << accepted;
}

}  // namespace
}  // namespace qor::gfxt
