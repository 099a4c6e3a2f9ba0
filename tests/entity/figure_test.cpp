#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <cstring>
#include <memory>

#include "../engine/asset_test_disc.h"
#include "engine/commands/render_command_queue.h"
#include "engine/items/graphics_item.h"
#include "engine/items/graphics_item_list.h"
#include "entity/core/entity.h"
#include "entity/core/entity_figure.h"
#include "entity/core/entity_figure_mesh.h"
#include "entity/core/entity_operations.h"
#include "entity/core/entity_system.h"
#include "entity/core/figure_animation_player.h"
#include "formats/mesh_fixtures.h"
#include "formats/mesh_writer.h"
#include "formats/motion_writer.h"
#include "formats/shape_writer.h"
#include "graphics_device/gfx_fixture.h"
#include "runtime/math/quaternion.h"
#include "runtime/name_hash.h"
#include "scene/meshes/asset_shape_kind.h"
#include "scene/meshes/mesh.h"
#include "scene/meshes/skeletal_mesh.h"

namespace core {
namespace {

class PlainItem : public zk::GraphicsItem {
 public:
  PlainItem() : zk::GraphicsItem(0, 1, false) {}
  void Draw(qor::gfx::CommandContext**) override {}
};

// A figure over a plain item and a model tree of its own: model -> "Move" -> "Pivot".
class TestFigure : public EntityFigure {
 public:
  TestFigure() {
    move.id = qor::util::NameHash("Move");
    pivot_node.id = qor::util::NameHash("Pivot");
    pivot_node.position[1] = 0.75f;
    move.SetParent(&model);
    pivot_node.SetParent(&move);
  }
  ~TestFigure() override {
    pivot_node.SetParent(nullptr);
    move.SetParent(nullptr);
    model.SetParent(nullptr);
  }
  void CreateItem(qor::memory::AllocatorBase*) override { item = new PlainItem(); }
  qor::node::ControlNode* GetModelNode() override { return &model; }
  qor::node::ControlNode model, move, pivot_node;
};

class FigureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    system_ = new EntitySystem(nullptr);
    EntitySystem::SetInstance(system_);
  }
  void TearDown() override {
    EntitySystem::SetInstance(nullptr);
    delete system_;
  }
  bool Shown(const TestFigure& f) { return (f.item_flags & EntityFigure::kShown) != 0 && f.item->HasFlag(zk::GraphicsItem::kEnabled); }
  EntitySystem* system_ = nullptr;
  zk::GraphicsItemList list_;
};

TEST_F(FigureTest, FollowsTheHideWordAndItsOwner) {
  Entity entity("figure", true);
  TestFigure figure;
  figure.scene_list = &list_;
  entity.figure = &figure;
  entity.SetFigureParam(0x30);
  figure.Attach(&entity, entity.child_node, true);
  EXPECT_EQ(figure.item->list(), &list_);
  EXPECT_EQ(figure.model.parent, entity.child_node);
  EXPECT_EQ(figure.pivot, &figure.pivot_node);  // found below "Move"
  EXPECT_EQ(figure.item->group_mask, 0x30u);
  EXPECT_FALSE(Shown(figure));  // a new entity is hidden
  entity.RemoveDisableFlags(1);
  EXPECT_TRUE(Shown(figure));
  entity.AddHideFlags(0x10);
  EXPECT_FALSE(Shown(figure));
  entity.RemoveHideFlags(0x10);
  EXPECT_TRUE(Shown(figure));

  // The pivot keeps the body at its height and the model at the opposite one.
  entity.RefreshAll();
  EXPECT_FLOAT_EQ(entity.child_node->position[1], 0.75f);
  EXPECT_FLOAT_EQ(figure.model.position[1], -0.75f);

  figure.OnDetach();
  EXPECT_EQ(figure.owner, nullptr);
  EXPECT_EQ(figure.model.parent, nullptr);
  EXPECT_EQ(figure.item->list(), nullptr);
  EXPECT_EQ(figure.pivot, nullptr);
  figure.Show(0);  // without an owner Show hides
  EXPECT_FALSE(Shown(figure));
  entity.figure = nullptr;
}

TEST(EntityNames, HashesOfTheLookedUpNames) {
  EXPECT_EQ(qor::util::NameHash("core::Entity"), Entity::kTypeHash);
  EXPECT_EQ(qor::util::NameHash("Move"), EntityFigure::kMoveHash);
  EXPECT_EQ(qor::util::NameHash("Pivot"), EntityFigure::kPivotHash);
}

TEST_F(FigureTest, MeshFigureFadeAndNodes) {
  EntityFigureMesh figure(7, nullptr, 0, 0);  // an empty mesh: no model, no skeleton
  figure.SetFade(1.5f);
  EXPECT_FLOAT_EQ(figure.fade, 1.0f);
  figure.SetFade(0.25f);
  EXPECT_NE(figure.item_flags & EntityFigure::kFadeChanged, 0);
  EXPECT_FLOAT_EQ(figure.mesh()->parameter, 0.25f);
  figure.item_flags = 0;
  figure.SetFade(0.25f);
  EXPECT_EQ(figure.item_flags & EntityFigure::kFadeChanged, 0);
  float t[3], s[3];
  qor::math::Quaternion r{};
  EXPECT_EQ(figure.GetNode(0, t, &r, s), figure.mesh()->model_node());
  EXPECT_EQ(t[0], 0.0f);
  EXPECT_EQ(r.w, 1.0f);
  EXPECT_EQ(s[2], 1.0f);
  EXPECT_EQ(figure.GetNode(1, t, &r, s), nullptr);
  EXPECT_FALSE(figure.HasSkeleton());
  EXPECT_EQ(figure.GetNodeCount(), 1u);
  EXPECT_EQ(figure.GetMaterialCount(0), 0u);  // materials come only with a skeletal model
  EXPECT_EQ(figure.GetMaterial(0, 0), nullptr);
  EXPECT_EQ(figure.GetMaterialsChanged(0), nullptr);
}

// A skeletal mesh makes device buffers: these figures need the reference device.
class SkeletalFigureTest : public qor::gfx::GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    system_ = new EntitySystem(nullptr);
    EntitySystem::SetInstance(system_);
  }
  void TearDown() override {
    mirra::RenderCommandQueue::Instance().ExecuteAll();
    EntitySystem::SetInstance(nullptr);
    delete system_;
    GfxTest::TearDown();
  }
  EntitySystem* system_ = nullptr;
};

// A skeletal figure's bind pose is the skeleton's record, not the node's current values.
TEST_F(SkeletalFigureTest, SkeletalMeshFigureAnswersTheSkeletonsBindPose) {
  formats::SkeletonDesc skeleton = formats::FixtureSkeleton();
  formats::SkeletonNodeDesc& n = skeleton.nodes[1];
  n.position[0] = 3.0f;
  n.rotation[1] = 0.5f;
  n.scale[2] = 2.0f;
  n.rest[3] = 7.0f;
  formats::MeshImageDesc mesh;
  mesh.materials.resize(1);
  mesh.materials[0].id = 1;
  mesh.materials[0].shader_set = formats::kFixtureMeshSet;
  mesh.geometries = {formats::PositionGeometry(0x1, 4, 6)};
  mesh.primitives = {{0, 0, 0, 0, 6, {0, 0, 0, 1, 1, 1}}};
  formats::ShapeDesc shape;
  shape.flags = formats::kShapeAllLevels;
  formats::ShapeLevelDesc level;
  level.distance = 10.0f;
  level.key = 0x700;
  level.geometry = formats::BuildMeshImage(mesh);
  shape.levels = {level};
  shape.skeleton = formats::BuildModelImage(skeleton, level.geometry);
  const std::vector<uint8_t> image = formats::BuildShapeArchive(shape);
  auto owned = std::make_unique<EntityFigureMesh>(7, image.data(), image.size(), 0);
  EntityFigureMesh& figure = *owned;
  ASSERT_TRUE(figure.HasSkeleton());
  ASSERT_EQ(figure.GetNodeCount(), 4u);
  qor::node::ControlNode* node = figure.GetNodeRecord(1);
  ASSERT_NE(node, nullptr);
  node->position[0] = -9.0f;  // the animation moved the node since
  node->scale[2] = 0.5f;
  node->rotation = qor::math::kIdentityQuaternion;

  float t[3], s[3], e[3], m[12];
  qor::math::Quaternion r{};
  EXPECT_EQ(figure.GetNode(1, t, &r, s), node);
  qor::math::Quaternion expected;
  qor::math::EulerToQuaternion(expected, 0.0f, 0.5f, 0.0f);
  EXPECT_EQ(t[0], 3.0f);
  EXPECT_EQ(s[2], 2.0f);
  EXPECT_FLOAT_EQ(r.y, expected.y);
  EXPECT_FLOAT_EQ(r.w, expected.w);
  figure.GetBindPoseEuler(t, e, s, node);
  EXPECT_EQ(e[1], 0.5f);
  EXPECT_EQ(t[0], 3.0f);
  figure.GetBindMatrix(m, node);
  EXPECT_EQ(m[3], 7.0f);
  EXPECT_EQ(m[0], 1.0f);

  // A node that is not the model's answers its own values.
  qor::node::ControlNode stranger;
  stranger.position[0] = 4.0f;
  figure.GetBindPose(t, &r, s, &stranger);
  EXPECT_EQ(t[0], 4.0f);
  figure.GetBindMatrix(m, nullptr);
  EXPECT_EQ(m[3], 0.0f);
  EXPECT_EQ(m[5], 1.0f);
  owned.reset();
}

// Once its level has loaded, a skeletal figure answers the level's material records,
// which the animations' material binding reads.
TEST_F(SkeletalFigureTest, SkeletalMeshFigureAnswersItsModelsMaterialsOnceLoaded) {
  zk::InstallShapeKinds();
  asset_test::TestDisc disc;
  asset_test::FakeAddonSource addons;
  asset_test::FileSystemScope fs(disc.root());
  ASSERT_TRUE(fs.ok());
  auto assets = std::make_unique<zk::AssetManager>(3, qor::memory::StaticAllocator(), &addons);

  formats::MeshImageDesc mesh;
  mesh.materials.resize(2);
  mesh.materials[0].id = 0x51;
  mesh.materials[1].id = 0x52;
  for (auto& m : mesh.materials) m.shader_set = formats::kFixtureMeshSet;
  mesh.geometries = {formats::PositionGeometry(0x1, 4, 6)};
  mesh.primitives = {{0, 0, 0, 0, 6, {0, 0, 0, 1, 1, 1}}};
  formats::ShapeDesc shape;
  shape.flags = formats::kShapeAllLevels;
  formats::ShapeLevelDesc level;
  level.distance = 10.0f;
  level.key = 0x701;
  level.geometry = formats::BuildMeshImage(mesh);
  shape.levels = {level};
  shape.skeleton = formats::BuildModelImage(formats::FixtureSkeleton(), level.geometry);
  const std::vector<uint8_t> image = formats::BuildShapeArchive(shape);
  {
    EntityFigureMesh figure(7, image.data(), image.size(), 0);
    ASSERT_TRUE(figure.HasSkeleton());
    EXPECT_EQ(figure.GetMaterialCount(0), 0u) << "nothing loaded yet";
    zk::Mesh& m = *figure.mesh();
    m.target_level = 0;
    m.mesh_flags |= zk::Mesh::kLoading;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!figure.IsReady() && std::chrono::steady_clock::now() < deadline) {
      m.Update(0.0f);
      assets->manager()->Update();
      qor::async::Sleep(0);
    }
    ASSERT_TRUE(figure.IsReady());
    ASSERT_EQ(figure.GetMaterialCount(0), 2u);
    EXPECT_EQ(figure.GetMaterialId(0, 0), 0x51u);
    EXPECT_EQ(figure.GetMaterialId(0, 1), 0x52u);
    EXPECT_EQ(figure.GetMaterial(0, 2), nullptr);
    EXPECT_EQ(figure.GetMaterialCount(1), 0u) << "the figure has one mesh";
    auto* holder = static_cast<qor::gfxt::SkeletalMeshHolder*>(m.shape()->mesh_object);
    EXPECT_EQ(figure.GetMaterialsChanged(0), &holder->component.constants_changed);

    // An override block: records naming another material or a vector beyond 7, and a
    // short tail, change nothing; the rest reaches the material at the hand-over.
    struct Record {
      uint32_t material, vector;
      float value[4];
    };
    const Record records[] = {{0x52, 1, {1, 2, 3, 4}}, {0x99, 0, {9, 9, 9, 9}}, {0x51, 8, {9, 9, 9, 9}}};
    std::vector<uint8_t> block(sizeof records + 10, 0xEE);
    std::memcpy(block.data(), records, sizeof records);
    mirra::RenderCommandQueue::Instance().ExecuteAll();
    holder->component.constants_changed = 0;
    // The fixture's materials have no shader set; this one reads its block as a set's would.
    figure.GetMaterial(0, 1)->pixel.constant_slots[qor::gfxt::Material::kMaterialSlot] = 2;
    EXPECT_EQ(ApplyMaterialOverride(&figure, block.data(), block.size()), 1u);
    EXPECT_EQ(figure.GetMaterial(0, 1)->constants.data.values[4], 0.0f) << "nothing before the hand-over";
    mirra::RenderCommandQueue::Instance().ExecuteAll();
    const float* values = figure.GetMaterial(0, 1)->constants.data.values;
    EXPECT_EQ(std::vector<float>(values + 4, values + 8), (std::vector<float>{1, 2, 3, 4}));
    const float* first = figure.GetMaterial(0, 0)->constants.data.values;
    EXPECT_TRUE(std::all_of(first, first + 32, [](float v) { return v != 9.0f; }));
    EXPECT_EQ(holder->component.constants_changed, 1);
    EXPECT_EQ(ApplyMaterialOverride(&figure, block.data(), 23), 0u) << "shorter than one record";
  }
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  assets->manager()->Update();
  assets->manager()->StopArchives();
  assets.reset();
}

TEST_F(FigureTest, PlayerBindsTheChannelsTheMotionHas) {
  using formats::MotionTrackDesc;
  const uint32_t tx = qor::util::NameHash("tx"), rotate = qor::util::NameHash("rotate"),
                 visibility = qor::util::NameHash("visibility");
  struct Case {
    std::vector<MotionTrackDesc> tracks;
    uint8_t mask;
  };
  const std::vector<Case> cases = {
      {{{tx, 0, {0, 1}, {0, 2}}, {rotate, 0, {0}, {0, 0, 0, 1}}}, 0x41},  // no "visibility": bit 7 clear
      {{{visibility, 1, {0}, {1}}}, 0x80},
      {{}, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image = formats::WriteMotionImage(
        {{5, 1.0f, {{qor::motion::kTransformChannel, qor::motion::kTransformChannel, c.tracks}}}});
    qor::motion::MotionData motion;
    ASSERT_TRUE(motion.Attach(image.data(), image.size()));
    TestFigure figure;
    EntityFigure::AnimationPlayer player;
    player.BindNodes(&motion, &figure, nullptr);
    ASSERT_TRUE(player.SetClipById(5, true));
    player.Update(0.0f);
    ASSERT_EQ(player.node_count, 1u);
    EXPECT_EQ(player.node_masks[0], c.mask);
    EXPECT_EQ(player.active_nodes.size(), 1u);  // the channel exists, tracks or not
    player.Release();
  }
}

}  // namespace
}  // namespace core
