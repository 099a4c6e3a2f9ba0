// Model controls (plane placement, the singular matrix, scale, mirroring, motion slots) and
// movie controls on the movie kit stand-in (fit, scale, hidden driving, restarts).
#include <gtest/gtest.h>

#include <cmath>

#include "formats/movie_writer.h"
#include "host/kit/movie/movie_kit.h"
#include "host/kit/movie/testing.h"
#include "host/os/clock.h"
#include "host/os/testing.h"
#include "renderer/math_operations.h"
#include "runtime/io/asset_path.h"
#include "scene/models/model_node.h"
#include "support/scratch_folder.h"
#include "ui/controls_test_support.h"
#include "ui/drawn/model_control.h"
#include "ui/drawn/movie_control.h"
#include "ui/drawn_test_support.h"
#include "ui/movie/movie_player.h"

namespace ui_test {
namespace {

using ext::ui::BaseControl;
using ext::ui::ControlType;
using ext::ui::ModelControl;
using ext::ui::MovieControl;

class ModelControlTest : public DrawnTest {
 protected:
  void SetUp() override {
    DrawnTest::SetUp();
    MakeRenderer();
    root_ = Root();
    Camera(3, 2);
  }
  // A perspective camera at (cx, cy, 10) looking down -z.
  void Camera(float cx, float cy) {
    float p[16], v[16] = {1, 0, 0, -cx, 0, 1, 0, -cy, 0, 0, 1, -10, 0, 0, 0, 1};
    mirra::MakePerspectiveProjection(p, 1.0f, 16.0f / 9.0f, 0.1f, 100.0f);
    mirra::MultiplyMatrix44(view_projection_, p, v);
  }
  ModelControl* Model() {
    auto* m = Create<ModelControl>(ControlType::kModel, root_);
    m->SetModelView(view_projection_);
    m->ShareModel(&node_, nullptr);
    m->SetTrans({640, 360});
    m->SetSize({100, 100});
    return m;
  }

  float view_projection_[16];
  qor::node::ModelNode node_;
  BaseControl* root_ = nullptr;
};

TEST_F(ModelControlTest, ScreenPositionsMeetThePlaneOfTheModelView) {
  ModelControl* m = Model();
  ext::ui::UpdateTree(root_, 1.0f);
  EXPECT_TRUE(m->registered());
  EXPECT_NEAR(node_.position[0], 3.0f, 1e-3);  // the centre ray of the camera at (3, 2)
  EXPECT_NEAR(node_.position[1], 2.0f, 1e-3);
  EXPECT_NEAR(node_.position[2], 0.0f, 1e-6);
  // The cache: an unchanged position keeps the plane point even when the view moved.
  Camera(-5, 0);
  ext::ui::UpdateTree(root_, 1.0f);
  EXPECT_NEAR(node_.position[0], 3.0f, 1e-3);
  m->SetTrans({641, 360});
  ext::ui::UpdateTree(root_, 1.0f);
  EXPECT_NEAR(node_.position[0], -5.0f, 0.05f);
  // A singular matrix places the node at the origin.
  for (float& f : view_projection_) f = 0;
  m->SetTrans({700, 300});
  m->SetOffset({1, 2, 3});
  ext::ui::UpdateTree(root_, 1.0f);
  EXPECT_EQ(node_.position[0], 1.0f);
  EXPECT_EQ(node_.position[1], 2.0f);
  EXPECT_EQ(node_.position[2], 3.0f);
  Frame();
  ASSERT_EQ(renderer_->command_count(), 1u);
  EXPECT_EQ(renderer_->command(0).kind, ext::ui::DrawCommandKind::kModel);
  EXPECT_EQ(renderer_->command(0).model, &node_);
}

TEST_F(ModelControlTest, ScaleIsUniformOrMirroredOnRequest) {
  ModelControl* m = Model();
  m->SetScale({2, 3});
  m->SetUnit(4);
  ext::ui::UpdateTree(root_, 1.0f);
  EXPECT_FLOAT_EQ(node_.scale[0], 0.5f);
  EXPECT_FLOAT_EQ(node_.scale[1], 0.75f);
  EXPECT_FLOAT_EQ(node_.scale[2], 1.0f);
  m->SetUniformScale(true);
  m->SetFlipX(true);
  ext::ui::UpdateTree(root_, 1.0f);
  EXPECT_FLOAT_EQ(node_.scale[0], -0.5f);
  EXPECT_FLOAT_EQ(node_.scale[1], 0.5f);
  EXPECT_FLOAT_EQ(node_.scale[2], 0.5f);
  m->SetRotate(0.25f);
  ext::ui::UpdateTree(root_, 1.0f);
  EXPECT_NEAR(node_.rotation.z, std::sin(0.125f), 1e-5);
  m->SetDraw(false);
  ext::ui::UpdateTree(root_, 1.0f);
  EXPECT_FALSE(m->registered());
}

TEST_F(ModelControlTest, MotionSlotsFallBackAndWaitForTheirDelay) {
  ModelControl* m = Model();
  const std::vector<uint8_t> image = OneClip(30, false, {Linear(2, 30, 0, 1)});
  ext::ui::UiMotionPlayer source;
  ASSERT_TRUE(source.SetMotion(image.data(), image.size(), qor::memory::GlobalAllocator()));
  m->SetMotionSlot(4, &source, false, 0);
  m->SetMotionSlot(2, &source, true, 3);
  ext::ui::UpdateTree(root_, 1.0f);
  m->PlayModelMotion(5, 0);
  EXPECT_EQ(m->current_model_slot(), 4);
  EXPECT_TRUE(m->model_player(4)->playing());
  EXPECT_FALSE(m->IsModelMotionFinished(false, false));
  m->FinishModelMotion();
  EXPECT_EQ(m->model_player(4)->time(), m->model_player(4)->length());
  m->PlayModelMotion(3, 1);  // 3 falls back to 2; 1 + the slot's 3 frames of delay
  EXPECT_EQ(m->current_model_slot(), 2);
  EXPECT_EQ(m->current_delay(), 4u);
  EXPECT_TRUE(m->IsModelMotionFinished(false, true));  // loops count as finished with b
  ext::ui::UpdateTree(root_, 1.0f);
  EXPECT_FALSE(m->model_player(2)->playing());  // stopped until the delay runs out
  for (int i = 0; i < 2; ++i) ext::ui::UpdateTree(root_, 1.0f);
  EXPECT_FALSE(m->model_player(2)->playing());
  ext::ui::UpdateTree(root_, 1.0f);
  EXPECT_TRUE(m->model_player(2)->playing());
  m->StopMotion();
  EXPECT_EQ(m->current_model_slot(), -1);
  EXPECT_TRUE(m->IsModelMotionFinished(false, false));
  auto* copy = static_cast<ModelControl*>(m->Clone());
  ASSERT_NE(copy, nullptr);
  Own(copy);
  EXPECT_EQ(copy->node(), &node_);  // shared, not owned
  EXPECT_NE(copy->model_player(2), nullptr);
  EXPECT_FALSE(copy->model_flags() & ModelControl::kOwnsModel);
}

class MovieControlTest : public DrawnTest {
 protected:
  void SetUp() override {
    DrawnTest::SetUp();
    ASSERT_TRUE(qor::io::SetAssetRoot(dir_.path().c_str()));
    host::os::testing::SetClockTicks(0);
    host::os::testing::SetManualClock(true);
    formats::MovieWriter writer(128, 72, 30000);
    writer.AddPatternFrames(3, formats::MovieWriter::kRaw, 0);
    ASSERT_TRUE(test_support::ScratchFolder::Write(dir_ / "clip.usm", writer.Build()));
    MakeRenderer();
    root_ = Root();
  }
  void TearDown() override {
    destroy_.clear();
    renderer_->BeginFrame();  // the deferred release
    renderer_.reset();
    host::os::testing::SetManualClock(false);
    qor::io::SetAssetRoot(nullptr);
    DrawnTest::TearDown();
  }
  void Step() {
    host::os::testing::AdvanceClockTicks(host::os::PerfFrequency() / 30 + 1);
    ext::ui::UpdateTree(root_, 1.0f);
    Frame();
  }
  template <typename F>
  bool StepUntil(F done, int limit = 200) {
    for (int i = 0; i < limit && !done(); ++i) Step();
    return done();
  }

  test_support::ScratchFolder dir_;
  BaseControl* root_ = nullptr;
};

TEST_F(MovieControlTest, FitsItselfAndHandsThePlayerItsRectangle) {
  auto* m = Create<MovieControl>(ControlType::kMovie, root_);
  ASSERT_NE(m->player(), nullptr);
  EXPECT_EQ(renderer_->movie_player(), m->player());
  m->SetTrans({400, 300});
  m->SetScale({0.5f, 0.5f});
  m->SetFile("clip.usm", true);
  m->Play();
  ASSERT_TRUE(StepUntil([&] { return (m->movie_flags() & MovieControl::kShowing) != 0; }));
  EXPECT_EQ(m->size().x, 128.0f);
  EXPECT_EQ(m->size().y, 72.0f);
  Step();
  EXPECT_FLOAT_EQ(m->player()->scale_x(), 0.5f);
  EXPECT_FLOAT_EQ(m->player()->offset_x(), 400 - 32);
  EXPECT_FLOAT_EQ(m->player()->offset_y(), 300 - 18);
  ASSERT_EQ(renderer_->command_count(), 1u);
  EXPECT_EQ(renderer_->command(0).kind, ext::ui::DrawCommandKind::kMovie);
  // Hidden, it still drives the player but is not drawn.
  m->SetDraw(false);
  const uint32_t calls = host::kit::movie::testing::GetPlayerProbe(m->player()->kit_player()).service_calls;
  Step();
  EXPECT_FALSE(m->registered());
  EXPECT_GT(host::kit::movie::testing::GetPlayerProbe(m->player()->kit_player()).service_calls, calls);
  EXPECT_EQ(renderer_->command_count(), 0u);
  ASSERT_TRUE(StepUntil([&] { return (m->movie_flags() & MovieControl::kShowing) == 0; }));
  auto* copy = static_cast<MovieControl*>(m->Clone());
  Own(copy);
  EXPECT_EQ(copy->player(), m->player());  // shared: the release waits for both
  destroy_.pop_back();  // destroys the copy
  renderer_->BeginFrame();
  EXPECT_FALSE(renderer_->movie_release_requested());
  EXPECT_EQ(renderer_->movie_player(), m->player());
}

TEST_F(MovieControlTest, PlayWhilePlayingRestartsAtEveryEnd) {
  auto* m = Create<MovieControl>(ControlType::kMovie, root_);
  m->SetFile("clip.usm", false);
  m->Play();
  ASSERT_TRUE(StepUntil([&] { return m->player()->last_status() == host::kit::movie::kStatusPlaying; }));
  m->Play();
  EXPECT_TRUE(m->movie_flags() & MovieControl::kStartPending);
  ASSERT_TRUE(StepUntil([&] { return m->player()->reached_end(); }));
  // Restarted once the old movie has stopped, and again after the next end.
  ASSERT_TRUE(StepUntil([&] { return m->player()->started() && !m->player()->reached_end(); }));
  ASSERT_TRUE(StepUntil([&] { return m->player()->reached_end(); }));
  ASSERT_TRUE(StepUntil([&] { return m->player()->started() && !m->player()->reached_end(); }));
  m->Pause();
  EXPECT_FALSE(m->movie_flags() & MovieControl::kPlayRequested);
}

TEST_F(MovieControlTest, AHiddenControlsStopCompletes) {
  auto* m = Create<MovieControl>(ControlType::kMovie, root_);
  m->SetFile("clip.usm", false);
  m->Play();
  ASSERT_TRUE(StepUntil([&] { return m->player()->last_frame_id() >= 0; }));
  Step();  // the replay holds a frame now
  m->SetDraw(false);
  Step();
  m->Pause();
  // The stop waits for the replay's answer; the hidden control asks the renderer to queue it.
  ASSERT_TRUE(StepUntil([&] { return !m->player()->started(); }, 10));
  EXPECT_FALSE(m->registered());
}

}  // namespace
}  // namespace ui_test
