#include "scene/models/model_node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/commands/render_command_queue.h"
#include "formats/motion_writer.h"
#include "mesh_test_support.h"
#include "mkdisc/disc_builder.h"
#include "runtime/math/matrix_ops.h"
#include "runtime/math/quaternion.h"
#include "scene/meshes/material.h"
#include "scene/meshes/mesh_nodes.h"
#include "scene/meshes/skeletal_mesh.h"
#include "scene/motion/motion_player.h"

namespace qor::node {
namespace {

using namespace mesh_test;
using motion::kNodeTrackNames;

constexpr uint32_t kTx = kNodeTrackNames[0], kTy = kNodeTrackNames[1], kSx = kNodeTrackNames[3];
constexpr uint32_t kVisibility = kNodeTrackNames[7];

// Node 0 is drawn and hangs from node 2, which is listed after it; node 1 is the one
// bone, a child of node 0; node 2 hangs from the model and has no name.
formats::SkeletonDesc ThreeNodes() {
  formats::SkeletonDesc s;
  s.nodes.resize(3);
  s.nodes[0] = {10, 1, -1, 2, {0, 1, 0}, {0, 0, 0}, {1, 1, 1}};
  s.nodes[1] = {20, 1, 0, 0, {2, 0, 0}, {0, 0, 0}, {1, 1, 1}};
  s.nodes[2] = {30, 1, -1, -1, {0, 0, 5}, {0, 0, 0}, {1, 1, 1}};
  s.palettes = {{1}};
  s.drawn_nodes = 1;
  s.first_bone = 1;
  s.bone_count = 1;
  return s;
}

std::vector<uint8_t> ModelImage(const formats::SkeletonDesc& s) {
  formats::MeshImageDesc mesh = FixtureMesh();
  for (auto& p : mesh.primitives) p.node = 0;
  mesh.node_bounds = {{0, {0, 0, 0, 1, 1, 1}}};
  return formats::BuildModelImage(s, formats::BuildMeshImage(mesh));
}

struct Aligned {
  explicit Aligned(const std::vector<uint8_t>& b) : words(b.size() / 4 + 1), size(b.size()) {
    std::memcpy(words.data(), b.data(), b.size());
  }
  std::vector<uint32_t> words;
  uint64_t size;
};

// Root node 30 rises along y, node 10 turns about y, bone 20 slides along x.
std::vector<formats::MotionClipDesc> Clip() {
  const float s = std::sqrt(0.5f);
  return {{1, 1.0f,
           {{30, motion::kTransformChannel, {{kTy, 0, {0, 1}, {0, 3}}}},
            {10, motion::kTransformChannel, {{motion::kRotateTrack, 0, {0, 1}, {0, 0, 0, 1, 0, s, 0, s}}}},
            {20, motion::kTransformChannel, {{kTx, 0, {0, 1}, {2, 4}}}}}}};
}

class ModelNodeTest : public MeshTest {
 protected:
  void SetUp() override {
    MeshTest::SetUp();
    mirra::RenderCommandQueue::Instance().ExecuteAll();
  }
  void TearDown() override {
    mirra::RenderCommandQueue::Instance().ExecuteAll();
    model_.ReleaseModel();
    MeshTest::TearDown();
  }
  bool Load(const formats::SkeletonDesc& s = ThreeNodes()) {
    image_ = ModelImage(s);
    return model_.LoadModel(image_.data(), image_.size(), memory::GlobalAllocator());
  }
  static uint32_t Pending() { return mirra::RenderCommandQueue::Instance().GetThreadList().count(); }

  std::vector<uint8_t> image_;
  ModelNode model_;
};

TEST_F(ModelNodeTest, BuildsTheTreeAtRestWithParentsListedAfterChildren) {
  ASSERT_TRUE(Load());
  ASSERT_EQ(model_.nodes.size(), 3u);
  EXPECT_EQ(model_.nodes[0].parent, &model_.nodes[2]);
  EXPECT_EQ(model_.nodes[1].parent, &model_.nodes[0]);
  EXPECT_EQ(model_.nodes[2].parent, &model_);
  EXPECT_EQ(model_.FindNode(20), &model_.nodes[1]);
  EXPECT_EQ(model_.FindNode(99), nullptr);
  EXPECT_STREQ(model_.name, "ModelNode");
  EXPECT_EQ(model_.nodes[1].kind, 2u);
  EXPECT_EQ(model_.bone_node_count, 1u);
  // The bone's rest world is (2, 1, 5); its inverse rest undoes that.
  const float* inv = model_.holder->component.bones()[0].inverse_rest;
  EXPECT_FLOAT_EQ(inv[3], -2.0f);
  EXPECT_FLOAT_EQ(inv[7], -1.0f);
  EXPECT_FLOAT_EQ(inv[11], -5.0f);
}

TEST(MeshNodes, PlaceTheirComponentAndHideOnlyThemselves) {
  StaticMeshNode node(nullptr, &node);
  ControlNode child;
  child.SetParent(&node);
  EXPECT_STREQ(node.name, "StaticMeshNode");
  UpdateNodeMaskRecursive(&node, false, 1);  // kind 0: the mask stops at the node
  EXPECT_FALSE(node.IsVisible());
  EXPECT_TRUE(child.IsVisible());
  ClusterInstanceStaticMeshNode instanced(nullptr, 42);
  EXPECT_STREQ(instanced.name, "ClusterInstanceStaticMeshNode");
  EXPECT_EQ(instanced.word, 42u);
}

TEST_F(ModelNodeTest, RefusedModelImagesLeaveTheModelEmpty) {
  formats::SkeletonDesc cycle = ThreeNodes();
  cycle.nodes[2].parent = 1;  // 0 -> 2 -> 1 -> 0
  EXPECT_FALSE(Load(cycle));
  EXPECT_EQ(model_.nodes.size(), 0u);
  formats::SkeletonDesc bad_parent = ThreeNodes();
  bad_parent.nodes[0].parent = 7;
  EXPECT_FALSE(Load(bad_parent));
  EXPECT_EQ(model_.holder, nullptr);
  const char not_a_model[] = "qmdX....";
  EXPECT_FALSE(model_.LoadModel(not_a_model, sizeof not_a_model, memory::GlobalAllocator()));
  EXPECT_TRUE(Load());  // the model can still be given a good image
}

TEST_F(ModelNodeTest, SixtyFramesMatchTheAnalyticTransformsAndSkin) {
  ASSERT_TRUE(Load());
  Aligned motion(formats::WriteMotionImage(Clip()));
  ASSERT_TRUE(model_.SetMotion(motion.words.data(), motion.size));
  ASSERT_EQ(model_.players.size(), 1u);
  for (int frame = 1; frame <= 60; ++frame) {
    model_.Update(1.0f / 60.0f);
    const double t = model_.node_player->clock.time;
    // root (0, 3t, 5); node 0 at root + (0, 1, 0) turned by a = t pi/2 about y; the
    // bone at (2 + 2t, 0, 0) in node 0's frame.
    const double a = t * M_PI / 2, bx = 2 + 2 * t;
    const double expected[3] = {bx * std::cos(a), 3 * t + 1, 5 - bx * std::sin(a)};
    const math::Matrix34& w = *model_.nodes[1].world;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(w.m[k][3], expected[k], 2e-6) << frame << " axis " << k;
    EXPECT_NEAR(w.m[0][0], std::cos(a), 1e-6);
    EXPECT_NEAR(w.m[0][2], std::sin(a), 1e-6);
    // skin = model inverse (identity) x world x inverse rest, the rest being (2, 1, 5).
    const float* skin = model_.holder->component.bones()[0].skin;
    const double c = std::cos(a), s = std::sin(a);
    EXPECT_NEAR(skin[3], expected[0] - 2 * c - 5 * s, 1e-5) << frame;
    EXPECT_NEAR(skin[7], expected[1] - 1, 1e-5);
    EXPECT_NEAR(skin[11], expected[2] + 2 * s - 5 * c, 1e-5);
    EXPECT_NEAR(skin[0], c, 1e-6);
  }
}

TEST_F(ModelNodeTest, RenderCommandsOnlyForChangedNodesAndReplayed) {
  ASSERT_TRUE(Load());
  auto& block = model_.holder->component.blocks()[0];
  model_.Update(0.0f);  // rest: the built tree posts the drawn node's world once
  const uint32_t first = Pending();
  EXPECT_GE(first, 1u);
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  model_.Update(0.0f);
  EXPECT_EQ(Pending(), 0u);  // nothing moved: no command at all

  model_.nodes[2].position[1] = 4.0f;
  model_.nodes[2].dirty |= TransformNode::kDirtyPosition;
  model_.Update(0.0f);
  EXPECT_EQ(Pending(), 2u);  // node 0's world and the bones' box
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  EXPECT_FLOAT_EQ(block.data.world[7], 5.0f);
  EXPECT_FLOAT_EQ(model_.holder->component.bones_box.max[1], 6.0f);  // bone at y 5, grown by 1

  UpdateNodeMaskRecursive(&model_.nodes[0], false, 4);
  model_.Update(0.0f);
  EXPECT_EQ(Pending(), 1u);
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  EXPECT_EQ(block.visibility & 1u, 0u);
  EXPECT_TRUE(block.moved & 0x2);
}

TEST_F(ModelNodeTest, NodePlayerRaisesOnlyTheBitsItTouchesAndVisibilityTruncates) {
  ASSERT_TRUE(Load());
  Aligned motion(formats::WriteMotionImage(
      {{1, 1.0f,
        {{30, motion::kTransformChannel, {{kTy, 0, {0, 1}, {0, 3}}}},
         {10, motion::kTransformChannel, {{kVisibility, 1, {0, 0.5f}, {1.0f, 0.7f}}}},
         {20, motion::kTransformChannel, {{kSx, 0, {0, 1}, {1, 1}}, {kNodeTrackNames[4], 0, {0}, {1}}}}}}}));
  ASSERT_TRUE(model_.SetMotion(motion.words.data(), motion.size));
  model_.UpdateHierarchy();
  for (ControlNode& n : model_.nodes) n.dirty = 0;
  model_.model_flags |= ModelNode::kSkipHierarchy;
  model_.Update(0.25f);
  EXPECT_EQ(model_.nodes[2].dirty, 0x2u);
  EXPECT_EQ(model_.nodes[0].dirty, 0u);
  EXPECT_TRUE(model_.nodes[0].IsVisible());
  EXPECT_EQ(model_.nodes[1].dirty, 0u);  // the scale keys equal the node's scale
  model_.Update(0.5f);                   // 0.75: visibility key 0.7 truncates to 0
  EXPECT_FALSE(model_.nodes[0].IsVisible());
  EXPECT_EQ(*model_.nodes[0].hide_mask & 0x4u, 0x4u);
  // Dropping the motion puts the nodes back to rest.
  model_.ClearMotion();
  EXPECT_EQ(model_.nodes[2].position[1], 0.0f);
  EXPECT_TRUE(model_.nodes[0].IsVisible());
}

TEST_F(ModelNodeTest, MaterialOnlyMotionsMakeOnlyAMaterialPlayerAndTaggedImagesNone) {
  ASSERT_TRUE(Load());
  // FixtureMesh's materials have ids 1 and 2; the clip animates param1y of material 2.
  Aligned material(formats::WriteMotionImage(
      {{1, 1.0f, {{2, motion::kMaterialChannel, {{util::NameHashConst("param1y"), 0, {0, 1}, {0, 8}}}}}}}));
  ASSERT_TRUE(model_.SetMotion(material.words.data(), material.size));
  ASSERT_EQ(model_.players.size(), 1u);
  EXPECT_EQ(model_.node_player, nullptr);
  EXPECT_EQ(model_.players[0], model_.material_player);
  gfxt::Material& m2 = model_.holder->component.lod_data(0).materials[1];
  const float before = m2.constants.data.values[4];
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  model_.Update(0.5f);
  EXPECT_EQ(m2.constants.data.values[5], 0.0f);  // reaches the material only at the replay
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  EXPECT_FLOAT_EQ(m2.constants.data.values[5], 4.0f);
  EXPECT_EQ(m2.constants.data.values[4], before);  // the other components keep their rest values
  EXPECT_EQ(m2.constants.dirty, 1);

  // A clip naming no material of the model is dropped on the first update.
  Aligned stranger(formats::WriteMotionImage({{1, 1.0f, {{77, motion::kMaterialChannel, {}}}}}));
  ASSERT_TRUE(model_.SetMotion(stranger.words.data(), stranger.size));
  model_.Update(0.1f);
  EXPECT_EQ(model_.material_player->clip, nullptr);
  EXPECT_EQ(model_.material_player->clock.ended, 1);

  std::vector<uint8_t> tagged = formats::WriteMotionImage(Clip());
  std::memcpy(tagged.data(), "qMOT", 4);
  Aligned t(tagged);
  EXPECT_FALSE(model_.SetMotion(t.words.data(), t.size));
  EXPECT_EQ(model_.players.size(), 0u);
  EXPECT_EQ(model_.node_player, nullptr);
  EXPECT_EQ(model_.material_player, nullptr);
}

// The command always writes the vector and marks the block; the group's change byte
// goes up only for a material that reads its block in one of its two stages.
TEST(SetMaterialParameterCommand, RaisesTheChangeFlagOnlyForMaterialsReadingTheirBlock) {
  struct Case {
    uint8_t vertex_slot, pixel_slot;
    bool with_flag;
    uint8_t expect;
  } cases[] = {
      {gfxt::Material::kUnbound, gfxt::Material::kUnbound, true, 0},
      {2, gfxt::Material::kUnbound, true, 1},
      {gfxt::Material::kUnbound, 0, true, 1},
      {1, 1, false, 0},
  };
  for (const Case& c : cases) {
    gfxt::Material m;
    m.vertex.constant_slots[gfxt::Material::kMaterialSlot] = c.vertex_slot;
    m.pixel.constant_slots[gfxt::Material::kMaterialSlot] = c.pixel_slot;
    m.constants.dirty = 0;
    uint8_t changed = 0;
    motion::SetMaterialParameterCommand command{&m, 3, {1, 2, 3, 4}, c.with_flag ? &changed : nullptr};
    command.Run();
    EXPECT_EQ(std::vector<float>(m.constants.data.values + 12, m.constants.data.values + 16),
              (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(m.constants.dirty, 1);
    EXPECT_EQ(changed, c.expect) << int(c.vertex_slot) << " " << int(c.pixel_slot);
  }
}

// A model that goes drops its players without resetting them: a material player's reset
// would post the rest values into a holder that is already gone (or goes before the
// hand-over runs them).
TEST_F(ModelNodeTest, AnAnimatedModelThatGoesPostsNothingForItsHolder) {
  image_ = ModelImage(ThreeNodes());
  Aligned material(formats::WriteMotionImage(
      {{1, 1.0f, {{2, motion::kMaterialChannel, {{util::NameHashConst("param1y"), 0, {0, 1}, {0, 8}}}}}}}));
  for (bool destroy : {false, true}) {
    auto model = std::make_unique<ModelNode>();
    ASSERT_TRUE(model->LoadModel(image_.data(), image_.size(), memory::GlobalAllocator()));
    ASSERT_TRUE(model->SetMotion(material.words.data(), material.size));
    model->Update(0.5f);  // binds material 2 and posts its animated vector
    mirra::RenderCommandQueue::Instance().ExecuteAll();
    if (destroy) {
      model.reset();
    } else {
      model->ReleaseModel();
      EXPECT_EQ(model->players.size(), 0u);
      EXPECT_EQ(model->material_player, nullptr);
    }
    EXPECT_EQ(Pending(), 0u) << (destroy ? "destroyed" : "released");
    mirra::RenderCommandQueue::Instance().ExecuteAll();
  }
}

}  // namespace
}  // namespace qor::node

namespace qor::node {
namespace {

// The sample disc's model played with the sample disc's motion.
TEST_F(ModelNodeTest, SampleModelPlaysTheSampleMotion) {
  std::vector<mkdisc::DiscFile> files;
  std::string error;
  ASSERT_TRUE(mkdisc::ReadManifest(std::string(VELDRAKE_SOURCE_DIR) + "/data/sample/disc.txt", &files, &error))
      << error;
  auto file = [&](const char* path) -> const std::vector<uint8_t>* {
    for (const mkdisc::DiscFile& f : files)
      if (f.path == path) return &f.bytes;
    return nullptr;
  };
  const std::vector<uint8_t>* model = file("shape/sample_model.qmdl");
  const std::vector<uint8_t>* motion = file("shape/sample_model.motion");
  ASSERT_NE(model, nullptr);
  ASSERT_NE(motion, nullptr);
  image_ = *model;
  ASSERT_TRUE(model_.LoadModel(image_.data(), image_.size(), memory::GlobalAllocator()));
  Aligned clip(*motion);
  ASSERT_TRUE(model_.SetMotion(clip.words.data(), clip.size));
  ControlNode* tip = model_.FindNode(0x1004);
  ASSERT_NE(tip, nullptr);
  for (int frame = 1; frame <= 60; ++frame) {
    model_.Update(1.0f / 60.0f);
    const double t = model_.node_player->clock.time, a = t * M_PI / 2;
    // The sample nodes sit at their parents' origins: T(0, t, 0) Ry(a) T(2t, 0, 0).
    const double expected[3] = {2 * t * std::cos(a), t, -2 * t * std::sin(a)};
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(tip->world->m[k][3], expected[k], 1e-6) << frame << " axis " << k;
  }
  mirra::RenderCommandQueue::Instance().ExecuteAll();
}

}  // namespace
}  // namespace qor::node
