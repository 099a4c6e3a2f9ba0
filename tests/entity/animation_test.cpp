#include <gtest/gtest.h>

#include <cmath>

#include "animation_fixture.h"
#include "engine/commands/render_command_queue.h"
#include "entity/core/entity_operations.h"
#include "entity/move/entity_move.h"

namespace core::testing {
namespace {

using Layer = EntityAnimation::AnimationLayer;

constexpr uint32_t kLow = 1, kHigh = 2, kHidden = 3, kShownClip = 4, kWalk = 5, kTurn = 6, kGlow = 7;
constexpr uint32_t kTurnAlone = 8, kTurnTwice = 9;
constexpr float kTwoPi = 6.2831853f;

formats::MotionTrackDesc Step(const char* name, float v) { return {qor::util::NameHash(name), 1, {0.0f}, {v}}; }

std::vector<formats::MotionClipDesc> Clips() {
  const float s = std::sin(1.5f), c = std::cos(1.5f);
  return {{kLow, 1.0f, {NodeChannel(kArmId, {Constant("tx", 2.0f)})}},
          {kHigh, 1.0f, {NodeChannel(kArmId, {Constant("tx", 10.0f)})}},
          {kHidden, 1.0f, {NodeChannel(kArmId, {Step("visibility", 0.0f)})}},
          {kShownClip, 1.0f, {NodeChannel(kArmId, {Step("visibility", 1.0f)})}},
          {kWalk, 1.0f, {NodeChannel(EntityFigure::kMoveHash, {Ramp("tx", 1.0f, 0.0f, 2.0f)})}},
          {kTurn, 1.0f,
           {NodeChannel(EntityFigure::kMoveHash,
                        {{qor::util::NameHash("rotate"), 0, {0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, s, 0.0f, c}}})}},
          {kGlow, 1.0f, {MaterialChannel(0x700, {Constant("param1x", 100.0f), Constant("param1y", 200.0f)})}}};
}

formats::MotionPack Pack() {
  formats::MotionPack pack;
  std::vector<formats::MotionPackMotion> motions;
  for (uint32_t id = kLow; id <= kGlow; ++id) motions.push_back(Simple(id, id, id != kWalk));
  // The turn without root motion, alone and as two players of the same clip.
  motions.push_back(Simple(kTurnAlone, kTurn, true, 0));
  formats::MotionPackMotion twin = Simple(kTurnTwice, kTurn, true, 0);
  twin.clips.push_back({kTurn, {}});
  motions.push_back(twin);
  pack.variants = {motions};
  return pack;
}

std::vector<std::pair<uint32_t, float>> g_notified;
void Notify(Entity*, uint32_t layer, float weight) { g_notified.push_back({layer, weight}); }

class AnimationTest : public AnimationFixture {
 protected:
  void SetUp() override {
    AnimationFixture::SetUp();
    g_notified.clear();
    Build(Clips(), Pack(), 3, 2, 2, 1);
    animation_->layer_notification = &Notify;
  }
  void Play(uint32_t layer_index, uint32_t id, float weight = 1.0f) {
    ASSERT_TRUE(animation_->PlayLayer(layer_index, id, true, 0, 0, 0.0f, 0.0f));
    layer(layer_index)->weight = weight;
  }
  void Update() { system_->animation_manager.group.Run(0); }
};

TEST_F(AnimationTest, LayersBlendByPriorityWithTheBaseFillingTheRest) {
  struct Case {
    float low, high, expected;
  } cases[] = {
      {0.6f, 0.7f, 0.7f * 10.0f + 0.3f * 2.0f},  // the higher layer first, the lower fills up to 1
      {0.0f, 0.5f, 0.5f * 10.0f},                 // the base (0) fills the other half
      {1.0f, 1.0f, 10.0f},                        // a full layer hides the ones below
      {0.25f, 0.25f, 0.25f * 10.0f + 0.25f * 2.0f},
  };
  for (const Case& c : cases) {
    Play(0, kLow, c.low);
    Play(1, kHigh, c.high);
    Frame();
    EXPECT_NEAR(node(kArm).position[0], c.expected, 1e-5f) << c.low << " " << c.high;
    EXPECT_NE(node(kArm).dirty & 0xE00u, 0u);  // the animation owns the translation
  }
}

// A lone full-weight player is sampled without the node blender; a second player of the
// same clip sends the layer through the blender, which must give the very same pose.
TEST_F(AnimationTest, ALonePlayerPoseMatchesTheBlendersPose) {
  qor::math::Quaternion poses[2];
  for (uint32_t id : {kTurnAlone, kTurnTwice}) {
    Play(0, id);
    Start();
    Frames(45);
    poses[id - kTurnAlone] = node(kRoot).rotation;
  }
  EXPECT_EQ(layer(0)->node_blender.weights[1], 1.0f);  // two players: the blender's path
  EXPECT_EQ(poses[0].x, poses[1].x);
  EXPECT_EQ(poses[0].y, poses[1].y);
  EXPECT_EQ(poses[0].z, poses[1].z);
  EXPECT_EQ(poses[0].w, poses[1].w);
  EXPECT_NEAR(poses[0].y, std::sin(1.5f * 0.75f), 1e-3f);
}

TEST_F(AnimationTest, UnanimatedNodesReturnToTheBaseOnce) {
  Play(0, kLow);
  node(0).position[2] = 3.0f;
  Frame();
  EXPECT_EQ(node(0).position[2], 0.0f);
  EXPECT_EQ(node(0).dirty & 0x7u, 0x7u);
  node(0).dirty = 0;
  Frame();
  EXPECT_EQ(node(0).dirty, 0u);
}

TEST_F(AnimationTest, TheHeavierVisibilityWins) {
  struct Case {
    float hidden_weight, shown_weight;
    bool visible;
  } cases[] = {{0.3f, 0.2f, false}, {0.2f, 0.3f, true}, {0.0f, 0.0f, true}};
  for (const Case& c : cases) {
    Play(0, kShownClip, c.shown_weight);
    Play(1, kHidden, c.hidden_weight);
    Frame();
    EXPECT_EQ(node(kArm).IsVisible(), c.visible) << c.hidden_weight;
  }
  Play(0, kHidden, 0.3f);
  Play(1, kShownClip, 0.2f);
  Frame();
  EXPECT_FALSE(node(kArm).IsVisible());  // regardless of the layer order
}

TEST_F(AnimationTest, AStartEvaluationStepsOnlyTheLayersJustPlayed) {
  Play(0, kLow);
  Frame();
  g_notified.clear();
  Play(2, kHigh, 0.5f);
  Start();
  ASSERT_EQ(g_notified.size(), 1u);
  EXPECT_EQ(g_notified[0].first, 2u);
  EXPECT_EQ(g_notified[0].second, 0.5f);
  EXPECT_EQ(animation_->start_requested, 0);
  EXPECT_EQ(animation_->in_start_group, 0);
  EXPECT_EQ(layer(2)->position, 0.0f);  // step 0
}

TEST_F(AnimationTest, PlaysAfterTheStartGroupWaitForTheNextFrame) {
  Play(0, kLow);
  Play(1, kHigh);  // a second play requests nothing more
  EXPECT_EQ(animation_->start_requested, 1);
  Update();  // the next frame's update steps every layer (first steps notify) and clears the active bits
  EXPECT_EQ(g_notified.size(), 3u);
  EXPECT_EQ(set()->active_bits[0], 0u);
  EXPECT_EQ(animation_->in_start_group, 1);
  Start();  // then evaluates once more without stepping a layer
  EXPECT_EQ(g_notified.size(), 3u);
  EXPECT_EQ(layer(0)->position, 1.0f / 60.0f);
  EXPECT_EQ(animation_->start_requested, 0);
}

TEST_F(AnimationTest, APlayWhileDisabledStartsWhenEnabled) {
  animation_->Disable();
  Play(0, kLow);
  EXPECT_EQ(animation_->start_requested, 1);
  EXPECT_EQ(animation_->in_start_group, 0);
  Start();
  EXPECT_TRUE(g_notified.empty());
  animation_->Enable();
  EXPECT_EQ(animation_->in_start_group, 1);
  Start();
  EXPECT_EQ(g_notified.size(), 1u);
  EXPECT_EQ(animation_->start_requested, 0);
}

TEST_F(AnimationTest, WalkRootMotionMovesTheEntityByItsDistance) {
  Play(0, kWalk);
  Start();
  Frames(60);
  EXPECT_NEAR(entity_->control_node.position[0], 2.0f, 1e-4f);
  EXPECT_EQ(node(kRoot).position[0], 0.0f);
  ASSERT_NE(entity_->hierarchy_ticker, nullptr);
  EXPECT_EQ(entity_->hierarchy_ticker->queued, 1);
}

TEST_F(AnimationTest, RootMotionGoesToTheMoveWhenThereIsOne) {
  EntityMove* move = EntityMoveFactory::Instance().CreateMove();
  entity_->move = move;
  entity_->flags.fetch_or(Entity::kMoveOwned);
  move->OnAttach(entity_.get());
  Play(0, kWalk);
  Start();
  Update();
  EXPECT_NEAR(move->root_motion[0], 2.0f / 60.0f, 1e-5f);
  EXPECT_EQ(entity_->control_node.position[0], 0.0f);
}

TEST_F(AnimationTest, HeadingDeltasTurnTheEntityAndWrap) {
  SetActorEulerAngles(entity_.get(), 0.0f, 1.0f, 0.0f);
  Play(0, kLow);  // no rotation: the angles stay
  Start();
  Frames(3);
  EXPECT_EQ(entity_->root_angles[1], 1.0f);
  SetActorEulerAngles(entity_.get(), 0.0f, kTwoPi - 0.01f, 0.0f);
  Play(0, kTurn);
  Start();
  Frame();  // 3 rad over 60 frames: 0.05 a frame
  EXPECT_NEAR(entity_->root_angles[1], 0.04f, 1e-3f);
  EXPECT_EQ(entity_->root_angles[0], 0.0f);
}

TEST_F(AnimationTest, MaterialParametersArriveThroughRenderCommands) {
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  Frame();  // binds the materials: the figure is ready
  ASSERT_EQ(set()->material_count, 2u);
  Play(0, kGlow, 0.5f);
  Frame();
  const float* values = figure_->materials[0].constants.data.values;
  EXPECT_EQ(values[4], 4.0f);  // not before the hand-over
  EXPECT_EQ(mirra::RenderCommandQueue::Instance().ExecuteAll() > 0, true);
  EXPECT_NEAR(values[4], 0.5f * 100.0f + 0.5f * 4.0f, 1e-4f);
  EXPECT_NEAR(values[5], 0.5f * 200.0f + 0.5f * 5.0f, 1e-4f);
  EXPECT_EQ(values[6], 6.0f);  // the rest of parameter 1 keeps its base
  EXPECT_EQ(values[0], 0.0f);  // other parameters are not posted
  EXPECT_EQ(figure_->changed, 1);
}

// A motion that began before the figure was ready animates its materials from the frame
// they are bound on, with the weights its players already have.
TEST_F(AnimationTest, MaterialsWaitForAReadyFigure) {
  figure_->ready = false;
  Play(0, kGlow);
  Frames(2);
  EXPECT_EQ(animation_->materials_bound, 0);
  EXPECT_EQ(set()->material_count, 0u);
  figure_->ready = true;
  Frame();
  EXPECT_EQ(animation_->materials_bound, 1);
  EXPECT_EQ(set()->material_count, 2u);
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  EXPECT_NEAR(figure_->materials[0].constants.data.values[4], 100.0f, 1e-4f);
  EXPECT_NEAR(figure_->materials[0].constants.data.values[5], 200.0f, 1e-4f);
}

TEST_F(AnimationTest, SelectingASetCapturesThePoseAndZeroesMissingMaterials) {
  Frame();
  figure_->drop_second = true;
  auto* second = animation_->CreateAnimationSet(1, 1, 1, pack_.data(), pack_.size(), motion_.data(), motion_.size());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(animation_->CreateAnimationSet(1, 1, 1, pack_.data(), pack_.size(), nullptr, 0), nullptr);  // occupied
  EXPECT_EQ(animation_->CreateAnimationSet(2, 1, 1, pack_.data(), pack_.size(), nullptr, 0), nullptr);  // beyond
  EXPECT_EQ(second->material_count, 2u);
  node(kArm).position[0] = 4.0f;
  EXPECT_TRUE(animation_->SelectAnimationSet(1));
  EXPECT_FALSE(animation_->SelectAnimationSet(1));
  const Layer& l = *second->layers[0];
  EXPECT_EQ(l.node_samples[kArm].pose.translation[0], 4.0f);
  for (float v : l.material_samples[1].values) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(l.material_samples[0].values[3], 3.0f);
}

TEST_F(AnimationTest, FigureChangesAndMissingParts) {
  // Without a figure, StopAll leaves the sets bound.
  EntityFigure* figure = entity_->figure;
  entity_->figure = nullptr;
  animation_->StopAll();
  EXPECT_TRUE(set()->nodes_bound());
  entity_->figure = figure;
  animation_->StopAll();
  EXPECT_FALSE(set()->nodes_bound());
  // A figure without the root node turns root motion off.
  node(kRoot).id = 0x222;
  animation_->BindFigure(entity_.get());
  EXPECT_EQ(set()->root_index, set()->node_count);
  Play(0, kWalk);
  Frames(10);
  EXPECT_EQ(entity_->control_node.position[0], 0.0f);

  // A component without sets evaluates and binds nothing.
  EntityAnimation* empty = EntityAnimationFactory::Instance().Create(nullptr, 0, false);
  empty->OnAttach(entity_.get());
  EXPECT_FALSE(empty->PlayLayer(0, kLow, true, 0, 0, 0.0f, 0.0f));
  EXPECT_EQ(empty->CreateAnimationSet(0, 1, 1, pack_.data(), pack_.size(), nullptr, 0), nullptr);
  empty->Update(0);
  empty->OnDetach();
  EntityAnimationFactory::Instance().Destroy(empty);
}

}  // namespace
}  // namespace core::testing

namespace core::testing {
namespace {

// Components of many entities bind their figures through parallel loops and update in
// the parallel groups at once (the tsan preset runs this).
TEST_F(AnimationTest, ManyEntitiesAnimateInParallel) {
  struct Rig {
    Entity entity{"rig", false};
    AnimFigure figure;
    EntityAnimation* animation = nullptr;
  };
  std::vector<std::unique_ptr<Rig>> rigs;
  for (int r = 0; r < 16; ++r) {
    auto rig = std::make_unique<Rig>();
    rig->entity.figure = &rig->figure;
    rig->figure.Attach(&rig->entity, &rig->entity.control_node, false);
    rig->animation = EntityAnimationFactory::Instance().Create(nullptr, 1, true);
    rig->entity.animation = rig->animation;
    rig->entity.flags.fetch_or(Entity::kAnimationOwned);
    rig->animation->CreateAnimationSet(0, 2, 2, pack_.data(), pack_.size(), motion_.data(), motion_.size(), 1);
    rig->animation->OnAttach(&rig->entity);
    rig->entity.RemoveDisableFlags(kReasonNotActivated);
    rig->entity.control_node.UpdateHierarchy();
    ASSERT_TRUE(rig->animation->PlayLayer(0, r % 2 ? kWalk : kLow, true, 0, 0, 0.0f, 0.0f));
    rigs.push_back(std::move(rig));
  }
  Frames(30);
  for (size_t r = 0; r < rigs.size(); ++r) {
    const Rig& rig = *rigs[r];
    if (r % 2) {
      EXPECT_NEAR(rig.entity.control_node.position[0], 2.0f * 29.0f / 60.0f, 1e-4f) << r;
    } else {
      EXPECT_EQ(rig.figure.node[kArm].position[0], 2.0f) << r;
    }
  }
  for (auto& rig : rigs) {
    rig->entity.Detach();
    rig->figure.OnDetach();
  }
  mirra::RenderCommandQueue::Instance().ExecuteAll();
}

}  // namespace
}  // namespace core::testing
