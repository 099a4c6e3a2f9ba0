#include <gtest/gtest.h>

#include "engine/items/graphics_item.h"
#include "engine/items/graphics_item_list.h"
#include "entity/core/entity.h"
#include "entity/core/entity_figure.h"
#include "entity/core/entity_figure_mesh.h"
#include "entity/core/entity_operations.h"
#include "entity/core/entity_system.h"
#include "entity/core/figure_animation_player.h"
#include "formats/motion_writer.h"
#include "runtime/name_hash.h"
#include "scene/meshes/mesh.h"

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
