// Base control: motion slots and their fall-backs, delays, motion end, the world state
// its update computes (alpha, mirroring, visibility), inherited sizes, clones, and a
// written motion played on a cloned tree.
#include <gtest/gtest.h>

#include <cmath>

#include "ui/control_classes.h"
#include "ui/controls_test_support.h"

namespace {

using namespace ext::ui;
using namespace ui_test;
using MR = BaseControl::MotionResult;

class BaseControlTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (BaseControl* c : roots_) DestroyChildren(c);
    EXPECT_EQ(alloc_.live(), 0);
  }
  NullControl* Add(BaseControl* parent = nullptr) {
    auto* c = Make<NullControl>(&alloc_);
    if (parent != nullptr) {
      ScriptUIAppendChild(parent, c);
    } else {
      roots_.push_back(c);
    }
    return c;
  }
  BaseControl::MotionCallback Callback(bool ends = false) {
    // Ends on its second call when `ends`.
    return BaseControl::MotionCallback([ends](float& t, MR&) { return (t += 1) > 1 && ends; }, &alloc_);
  }
  // A clip on channel 2 (x) that the slot's player plays.
  void GiveMotion(BaseControl* c, uint32_t slot, bool loop = false) {
    ASSERT_TRUE(c->SetMotionImage(slot, clip_.data(), clip_.size(), loop));
  }
  CountingAllocator alloc_;
  std::vector<BaseControl*> roots_;
  const std::vector<uint8_t> clip_ = OneClip(10, false, {Linear(2, 10, 0, 1)});
  std::vector<uint8_t> image_;
};

TEST_F(BaseControlTest, PlayMotionFallsBackToNeighbourSlots) {
  struct Row {
    uint32_t filled, requested;
    int32_t current;
  };
  for (const Row& r : {Row{2, 3, 2}, Row{4, 5, 4}, Row{0, 1, -1}, Row{3, 3, 3}, Row{2, 5, -1}}) {
    NullControl* c = Add();
    c->SetMotionCallback(r.filled, Callback());
    c->PlayMotion(r.requested, 0);
    EXPECT_EQ(c->current_motion(), r.current) << r.filled << " " << r.requested;
  }
}

TEST_F(BaseControlTest, BaseMotionRunsBesideTheCurrentOne) {
  NullControl* c = Add();
  GiveMotion(c, 0);
  GiveMotion(c, 2);
  EXPECT_EQ(c->PlayMotion(2, 0), 0u);
  EXPECT_EQ(c->PlayMotion(0, 5), 5u);
  EXPECT_EQ(c->current_motion(), 2);
  EXPECT_TRUE(c->player(2)->playing());
  EXPECT_EQ(c->base_start_delay(), 5u);
  // The delayed base motion shows its first step, then waits five updates.
  c->Update(1.0f);
  EXPECT_FALSE(c->player(0)->playing());
  for (int i = 0; i < 4; ++i) c->Update(1.0f);
  EXPECT_TRUE(c->player(0)->playing());
  EXPECT_EQ(c->player(0)->time(), 0.0f);
}

TEST_F(BaseControlTest, RecursivePlaySkipsHiddenControls) {
  for (bool skip : {false, true}) {
    NullControl* parent = Add();
    NullControl* child = Add(parent);
    parent->SetMotionCallback(2, Callback());
    child->SetMotionCallback(2, Callback());
    parent->SetDraw(false);
    parent->SetSkipMotionEnd(skip);
    parent->PlayMotionRecursive(2, 0);
    EXPECT_EQ(parent->current_motion(), skip ? 2 : -1);
    EXPECT_EQ(child->current_motion(), skip ? 2 : -1);
  }
  // A pending hide stops the control and its sub-tree is left alone.
  NullControl* parent = Add();
  NullControl* child = Add(parent);
  child->SetMotionCallback(2, Callback());
  parent->RequestHideOnMotionEnd(false);
  parent->PlayMotionRecursive(2, 0);
  EXPECT_EQ(parent->draw(), 0);
  EXPECT_EQ(child->current_motion(), -1);
}

TEST_F(BaseControlTest, ChainedStartOffsetsAddUpDownTheTree) {
  NullControl* parent = Add();
  NullControl* child = Add(parent);
  NullControl* grandchild = Add(child);
  for (NullControl* c : {parent, child, grandchild}) GiveMotion(c, 2);
  parent->SetChainMotionDelay(true);
  parent->SetStartOffset(2, 10);
  child->SetStartOffset(2, 3);
  parent->PlayMotionRecursive(2, 0);
  EXPECT_EQ(parent->current_start_delay(), 10u);
  EXPECT_EQ(child->current_start_delay(), 13u);
  EXPECT_EQ(grandchild->current_start_delay(), 10u);  // the child does not chain its own offset
}

TEST_F(BaseControlTest, MotionEnd) {
  NullControl* c = Add();
  c->Update(1.0f);
  EXPECT_TRUE(c->IsMotionFinished(true, true));  // no current motion
  c->SetMotionCallback(1, Callback());
  c->PlayMotion(1, 0);
  EXPECT_TRUE(c->IsMotionFinished(true, true));
  EXPECT_FALSE(c->IsMotionFinished(false, true));  // visible, callback running
  c->SetMotionCallback(2, Callback(true));
  c->PlayMotion(2, 0);
  c->Update(1.0f);
  EXPECT_FALSE(c->IsMotionFinished(true, true));
  c->Update(1.0f);
  EXPECT_TRUE(c->IsMotionFinished(true, true));  // the callback reported its end
  EXPECT_FLOAT_EQ(c->callback_time(), 2.0f);

  NullControl* looping = Add();
  image_ = OneClip(10, true, {Linear(2, 10, 0, 1)});
  ASSERT_TRUE(looping->SetMotionImage(3, image_.data(), image_.size(), true));
  looping->PlayMotion(3, 0);
  looping->Update(1.0f);
  EXPECT_TRUE(looping->IsMotionFinished(true, true));
  EXPECT_FALSE(looping->IsMotionFinished(true, false));
  for (int i = 0; i < 3; ++i) looping->Update(1.0f);
  EXPECT_FALSE(looping->AllMotionsFinished(true, false));

  NullControl* once = Add();
  GiveMotion(once, 2);
  once->PlayMotion(2, 0);
  for (int i = 0; i < 5; ++i) once->Update(1.0f);
  EXPECT_FALSE(once->IsMotionFinished(true, false));
  once->Update(1.0f);
  once->Update(1.0f);
  EXPECT_TRUE(once->IsMotionFinished(true, false));
  // FinishMotion jumps to the end.
  once->PlayMotion(2, 0);
  once->FinishMotion();
  EXPECT_EQ(once->player(2)->time(), 10.0f);
}

TEST_F(BaseControlTest, AlphaCombination) {
  struct Row {
    bool overwrite;
    bool alpha_set;
    float want;
  };
  for (const Row& r : {Row{false, true, 0.125f}, Row{true, true, 0.5f}, Row{true, false, 0.25f}}) {
    NullControl* root = Add();
    NullControl* c = Add(root);
    c->SetAlpha(0.5f);
    c->base_motion_result().alpha = 0.5f;
    c->SetOverwriteAlphaMotion(r.overwrite);
    c->motion_result().alpha = 0.5f;
    if (r.alpha_set) c->motion_result().flags |= MR::kAlphaSet;
    UpdateTree(root, 1.0f);
    EXPECT_FLOAT_EQ(root->world_alpha(), 1.0f);
    EXPECT_FLOAT_EQ(c->world_alpha(), r.want) << r.overwrite << r.alpha_set;
  }
  NullControl* root = Add();
  root->SetAlpha(0.5f);
  NullControl* c = Add(root);
  c->SetIgnoreParentAlpha(true);
  UpdateTree(root, 1.0f);
  EXPECT_FLOAT_EQ(c->world_alpha(), 1.0f);
}

TEST_F(BaseControlTest, MirroredParentSwapsReferenceAlignAndOffsets) {
  for (bool flip : {false, true}) {
    NullControl* root = Add();
    root->SetSize({100, 50});
    root->SetFlipX(flip);
    NullControl* c = Add(root);
    c->SetReference(1, 1);
    c->SetAlign(1, 1);
    c->SetTrans({10, 5});
    c->SetSize({20, 10});
    NullControl* g = Add(c);
    UpdateTree(root, 1.0f);
    EXPECT_FLOAT_EQ(c->world_trans().x, flip ? 30.0f : -30.0f);
    EXPECT_FLOAT_EQ(c->world_trans().y, -25.0f + 5.0f + 5.0f);
    EXPECT_EQ((c->world_flags() & BaseControl::kMirrorX) != 0, flip);
    EXPECT_EQ((g->world_flags() & BaseControl::kMirrorX) != 0, flip);
    // The drawn root's clipping rectangle is the screen.
    EXPECT_EQ(c->clip_rect().x1, ScreenSize().x);
  }
}

TEST_F(BaseControlTest, ScaleAnchorRotationAndVisibility) {
  NullControl* root = Add();
  root->SetScale({2, 2});
  NullControl* c = Add(root);
  c->SetTrans({10, 0});
  c->SetScale({3, 1});
  c->SetScaleAnchor({1, 0});
  c->SetRotate(0.25f);
  c->base_motion_result().rotate = 0.5f;
  UpdateTree(root, 1.0f);
  EXPECT_FLOAT_EQ(c->world_scale().x, 6.0f);
  EXPECT_FLOAT_EQ(c->world_trans().x, 20.0f - 2.0f * 1.0f * 2.0f);
  EXPECT_FLOAT_EQ(c->world_rotate(), 0.75f);
  c->SetOverwriteRotateMotion(true);
  c->motion_result().rotate = 2.0f;
  c->motion_result().flags |= MR::kRotateSet;
  c->SetOverwriteScaleMotion(true);
  c->base_motion_result().scale_x = 4.0f;
  c->base_motion_result().flags |= MR::kScaleXSet;
  UpdateTree(root, 1.0f);
  EXPECT_FLOAT_EQ(c->world_rotate(), 2.0f);
  EXPECT_FLOAT_EQ(c->world_scale().x, 8.0f);
  // A motion that turns draw on cannot show a child of a hidden parent.
  c->motion_result().flags |= MR::kDrawSet | MR::kDraw;
  root->motion_result().flags = MR::kDrawSet;
  UpdateTree(root, 1.0f);
  EXPECT_FALSE(root->visible());
  EXPECT_FALSE(c->visible());
}

TEST_F(BaseControlTest, PendingHide) {
  NullControl* c = Add();
  c->SetMotionCallback(2, Callback());
  c->PlayMotion(2, 0);
  c->RequestHideOnMotionEnd(false);
  c->StopMotion();
  EXPECT_EQ(c->draw(), 0);
  EXPECT_EQ(c->motion_flags() & BaseControl::kHideOnMotionEnd, 0);
  // Hidden by the update once the motion has ended.
  NullControl* d = Add();
  d->SetMotionCallback(2, Callback(true));
  d->PlayMotion(2, 0);
  d->RequestHideOnMotionEnd(true);
  d->Update(1.0f);
  EXPECT_EQ(d->draw(), 1);
  d->Update(1.0f);
  EXPECT_EQ(d->draw(), 0);
}

TEST_F(BaseControlTest, InheritedSize) {
  struct Row {
    bool w, h, keep;
    Vec2 own, want;
  };
  const Row rows[] = {
      {true, false, false, {10, 20}, {95, 20}}, {false, true, false, {10, 20}, {10, 45}},
      {true, false, true, {10, 20}, {95, 190}}, {false, true, true, {10, 20}, {22.5f, 45}},
      {true, false, true, {0, 20}, {95, 20}},  // no width to keep the ratio by: the own height stays
      {false, true, true, {10, 0}, {10, 45}},   {true, true, true, {10, 20}, {95, 45}},
  };
  for (const Row& r : rows) {
    NullControl* root = Add();
    root->SetSize({200, 100});
    NullControl* c = Add(root);
    c->SetSize(r.own);
    c->SetSucceedWidth(r.w);
    c->SetSucceedHeight(r.h);
    c->SetKeepRatio(r.keep);
    c->SetSucceedSizeScale({0.5f, 0.5f});
    c->SetSucceedSizeOffset({-5, -5});
    UpdateTree(root, 1.0f);
    EXPECT_FLOAT_EQ(c->size().x, r.want.x);
    EXPECT_FLOAT_EQ(c->size().y, r.want.y);
  }
  NullControl* c = Add();
  c->SetSucceedWidth(true);
  c->SetSucceedSizeScale({-1, 1});
  EXPECT_EQ(c->GetInheritedSize({50, 50}).size.x, 0.0f);
}

TEST_F(BaseControlTest, LayoutWithoutMotionAndBaking) {
  NullControl* root = Add();
  root->SetSize({200, 100});
  NullControl* c = Add(root);
  c->SetReference(2, 1);
  c->SetAlign(2, 0);
  c->SetTrans({-10, 4});
  c->SetSize({40, 20});
  c->SetScale({2, 2});
  const BaseControl::Layout l = c->ComputeLayoutRect({0, 0}, {200, 100}, {1, 1}, false, false);
  EXPECT_FLOAT_EQ(l.centre.x, 100 - 10 - 40);
  EXPECT_FLOAT_EQ(l.centre.y, -50 + 4);
  EXPECT_FLOAT_EQ(l.scale.x, 2.0f);
  UpdateTree(root, 1.0f);
  EXPECT_FLOAT_EQ(c->world_trans().x, l.centre.x);
  c->BakeLayout();
  EXPECT_FLOAT_EQ(c->trans().x, 100 - 10 - 40);
  UpdateTree(root, 1.0f);
  EXPECT_FLOAT_EQ(c->world_trans().x, l.centre.x);
  // Without motion and at scale 1 the base position is the world position.
  NullControl* d = Add(root);
  d->SetReference(2, 1);
  d->SetAlign(2, 1);
  d->SetTrans({-10, 4});
  d->SetSize({40, 20});
  UpdateTree(root, 1.0f);
  EXPECT_FLOAT_EQ(d->GetBasePosition().x, d->world_trans().x);
  EXPECT_FLOAT_EQ(d->GetBasePosition().y, d->world_trans().y);
}

TEST_F(BaseControlTest, StatusWalksAndOwnerList) {
  NullControl* root = Add();
  auto* list = Make<ListLike>(&alloc_);
  ScriptUIAppendChild(root, list);
  NullControl* item = Add(list);
  NullControl* leaf = Add(item);
  item->SetId(2);
  leaf->SetId(2);
  root->SetStatusRecursive(3);
  root->SetEventStatusRecursive(7);
  EXPECT_EQ(leaf->status(), 3u);
  EXPECT_EQ(leaf->event_status(), 7u);
  EXPECT_EQ(leaf->GetOwnerList(), list);
  EXPECT_EQ(root->GetOwnerList(), nullptr);
}

TEST_F(BaseControlTest, CloneHasNoCallbacksAndStoppedPlayers) {
  NullControl* parent = Add();
  NullControl* c = Add(parent);
  c->SetName("tmpl");
  c->SetTrans({3, 4});
  c->SetStatus(9);
  c->SetMotionCallback(1, Callback());
  GiveMotion(c, 2, true);
  c->SetStartOffset(2, 6);
  c->PlayMotion(2, 0);
  BaseControl* copy = c->Clone();
  ASSERT_NE(copy, nullptr);
  roots_.push_back(copy);
  EXPECT_EQ(copy->parent(), nullptr);
  EXPECT_FALSE(copy->has_callback(1));
  EXPECT_EQ(copy->status(), 0u);
  EXPECT_EQ(copy->name_hash(), c->name_hash());
  EXPECT_EQ(copy->trans().x, 3.0f);
  ASSERT_NE(copy->player(2), nullptr);
  EXPECT_NE(copy->player(2), c->player(2));
  EXPECT_FALSE(copy->player(2)->playing());
  EXPECT_TRUE(copy->player(2)->loops());
  EXPECT_EQ(copy->player(2)->speed(), 2.0f);
  EXPECT_EQ(copy->start_offset(2), 6u);
  EXPECT_EQ(copy->start_offset(1), 0u);
  EXPECT_EQ(copy->player(1), nullptr);
}

// A written motion on slot 1 of a template, cloned 200 times under one root, played for
// 60 frames: every clone's world values follow the curves at time 2 x frame.
TEST_F(BaseControlTest, WrittenMotionPlaysOnClonedTree) {
  using formats::UiMotionKey;
  formats::UiMotionImage image;
  image.node_count = 2;
  image.colour_node_count = 1;
  image.colour_first_node = 1;
  formats::UiMotionClip clip;
  clip.length = 60;
  clip.nodes = {{Linear(2, 60, 0, 1.2), Linear(3, 60, 0, -0.6),
                 Track(8, UiKeyCode(UiKeyEncoding::kF32, UiKeyInterp::kHermite), {{0, 1, 0, 0.5}, {60, 2, 0, 0}}),
                 Track(9, UiKeyCode(UiKeyEncoding::kF32, UiKeyInterp::kConstant), {{0, 0.5}}),
                 Track(7, UiKeyCode(UiKeyEncoding::kS16, UiKeyInterp::kLinear), {{0, 0}, {30, 90}, {60, 0}}, 1)},
                {Track(15, UiKeyCode(UiKeyEncoding::kF32, UiKeyInterp::kLinear), {{0, 1}, {60, 0}})}};
  clip.params = {{0, 0, 1}, {0, 0, 0.1f}};
  image.clips = {clip};
  image_ = formats::BuildUiMotionImage(image);

  NullControl* tmpl = Add();
  ASSERT_TRUE(tmpl->SetMotionImage(1, image_.data(), image_.size(), false));
  NullControl* root = Add();
  for (int i = 0; i < 200; ++i) {
    BaseControl* copy = CloneTree(tmpl, i);
    ASSERT_NE(copy, nullptr);
    copy->SetTrans({float(i), 0});
    ScriptUIAppendChild(root, copy);
  }
  root->PlayMotionRecursive(1, 0);
  for (int frame = 0; frame < 60; ++frame) {
    UpdateTree(root, 1.0f);
    const double t = std::min(2.0 * frame, 60.0), s = t / 60.0;
    const double x = 120 * s, y = 60 * s;
    const double scale_x =
        (2 * s * s * s - 3 * s * s + 1) * 1 + (s * s * s - 2 * s * s + s) * 0.5 + (-2 * s * s * s + 3 * s * s) * 2;
    const double rotate = -(t <= 30 ? 9 * t / 30 : 9 * (60 - t) / 30);
    const double alpha = 1 - s;
    int i = 0;
    for (BaseControl* c = root->first_child(); c != nullptr; c = c->next_sibling(), ++i) {
      ASSERT_NEAR(c->world_trans().x, i + x, 1e-3) << frame;
      ASSERT_NEAR(c->world_trans().y, y, 1e-3) << frame;
      ASSERT_NEAR(c->world_scale().x, scale_x, 1e-4) << frame;
      ASSERT_NEAR(c->world_scale().y, 0.5, 1e-6) << frame;
      ASSERT_NEAR(c->world_rotate(), rotate, 1e-4) << frame;
      ASSERT_NEAR(c->world_alpha(), alpha, 1e-5) << frame;
    }
  }
  for (int k = 0; k < 3; ++k) UpdateTree(root, 1.0f);
  EXPECT_TRUE(root->AllMotionsFinished(false, false));
  EXPECT_NEAR(root->first_child()->world_trans().x, 120, 1e-3);
}

}  // namespace
