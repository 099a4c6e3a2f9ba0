#include "renderer/environment/render_clock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics_device/frame_submission.h"
#include "host/gpu/testing.h"
#include "host/os/clock.h"
#include "host/os/testing.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/render_settings.h"
#include "renderer/support/renderer_fixture.h"

namespace mirra {
namespace {

namespace clock = host::os::testing;

class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRenderClock();
    ResetRenderSettings();
    AdvanceRenderClock();  // the first frame stamps the clock
  }
  void TearDown() override {
    ResetRenderClock();
    ResetRenderSettings();
  }
  RenderClockStep After(int64_t ms) {
    clock::AdvanceClockMs(ms);
    return AdvanceRenderClock();
  }
  clock::ScopedManualClock manual_{1000};
};

TEST_F(ClockTest, AStallCountsFiveSecondsAndTheFactorScalesWhatPassesSee) {
  EXPECT_FLOAT_EQ(After(7000).frame_seconds, 5.0f);
  EXPECT_FLOAT_EQ(RenderClock().render_time_us, 5000000u);
  struct Case {
    float factor;
    float frame, unscaled;
  } cases[] = {{0.5f, 0.05f, 0.1f}, {0.0f, 0.0f, 0.1f}, {-2.0f, 0.0f, 0.1f}, {1.0f, 0.1f, 0.1f}};
  for (const Case& c : cases) {
    SetRenderTimeFactorValue(c.factor);
    const uint64_t before = RenderClock().render_time_us;
    const RenderClockStep s = After(100);
    EXPECT_FLOAT_EQ(s.frame_seconds, c.frame) << c.factor;
    EXPECT_FLOAT_EQ(s.unscaled_frame_seconds, c.unscaled) << c.factor;
    EXPECT_EQ(RenderClock().render_time_us - before, static_cast<uint64_t>(c.frame * 1e6f + 0.5f)) << c.factor;
  }
}

TEST_F(ClockTest, AfterFiveHoursTheClockRestartsAndThatFrameCountsNoTime) {
  RenderClock().render_time_us = 18000000001ull;
  EXPECT_EQ(After(40).frame_seconds, 0.0f);
  EXPECT_EQ(RenderClock().render_time_us, 0u);

  // With a hold running, the time since the hold's phase change remains.
  RenderClock().render_time_us = 18000000001ull;
  ExecuteSetTimeHold(1);
  TimeHold().start_us = 18000000001ull - 2000000;
  EXPECT_EQ(After(40).frame_seconds, 0.0f);
  EXPECT_EQ(RenderClock().render_time_us, 2000000u);
  EXPECT_EQ(TimeHold().start_us, 0u);
  EXPECT_FLOAT_EQ(After(40).frame_seconds, 0.04f);
}

TEST_F(ClockTest, ResumingCountsNoTimeForTheFirstFrame) {
  clock::AdvanceClockMs(3000);
  ResumeRenderClock();
  EXPECT_EQ(AdvanceRenderClock().frame_seconds, 0.0f);
  EXPECT_FLOAT_EQ(After(16).frame_seconds, 0.016f);
}

TEST_F(ClockTest, TheHoldFadesInOverThreeQuartersOfASecondAndOutOverAFifth) {
  ExecuteSetTimeHold(1);
  StepTimeHold();
  EXPECT_EQ(TimeHold().phase, 0u);
  After(375);
  StepTimeHold();
  EXPECT_FLOAT_EQ(TimeHold().factor, 0.5f);
  EXPECT_EQ(Renderer().render_scene_enabled, 1);
  After(375);
  StepTimeHold();
  EXPECT_EQ(TimeHold().phase, 1u);
  EXPECT_EQ(TimeHold().factor, 1.0f);
  After(100);
  StepTimeHold();
  EXPECT_EQ(Renderer().render_scene_enabled, 0);  // held: no scene lighting

  ExecuteSetTimeHold(0);
  After(100);
  StepTimeHold();
  EXPECT_EQ(TimeHold().phase, 2u);
  EXPECT_FLOAT_EQ(TimeHold().factor, 0.5f);
  EXPECT_EQ(Renderer().render_scene_enabled, 1);
  After(150);
  StepTimeHold();
  EXPECT_EQ(TimeHold().active, 0);
  StepTimeHold();
  EXPECT_EQ(Renderer().render_scene_enabled, 1);
}

TEST_F(ClockTest, HoldCommandsDuringAFadeTurnItAround) {
  ExecuteSetTimeHold(1);
  After(300);
  ExecuteSetTimeHold(0);  // during phase 0: straight to phase 2
  StepTimeHold();
  EXPECT_EQ(TimeHold().phase, 2u);
  EXPECT_EQ(TimeHold().factor, 1.0f);
  After(100);
  ExecuteSetTimeHold(1);  // during phase 2: phase 0 again
  StepTimeHold();
  EXPECT_EQ(TimeHold().phase, 0u);
  EXPECT_EQ(TimeHold().factor, 0.0f);
  SetRenderTimeFactorValue(0.0f);  // a frozen clock never completes the fade
  for (int i = 0; i < 10; ++i) {
    After(500);
    StepTimeHold();
  }
  EXPECT_EQ(TimeHold().phase, 0u);
}

class StillConstantsTest : public renderer_testing::RendererFixture {
 protected:
  void ReleaseResources() override { StillImageConstants().Release(); }
};

TEST_F(StillConstantsTest, TheStillImageConstantsCarryThePhaseAndFactor) {
  clock::ScopedManualClock manual(host::os::PerfCounter());
  ResetRenderClock();
  AdvanceRenderClock();
  ExecuteSetTimeHold(1);
  clock::AdvanceClockMs(150);
  AdvanceRenderClock();
  StepTimeHold();
  StillImageConstants().Upload(Context());
  Submit();
  const std::vector<uint8_t> bytes = host::gpu::testing::ReadSubresource(StillImageConstants().buffer().resource, 0);
  ASSERT_EQ(bytes.size(), 16u);
  uint32_t phase;
  float values[3];
  std::memcpy(&phase, bytes.data(), 4);
  std::memcpy(values, bytes.data() + 4, 12);
  EXPECT_EQ(phase, 0u);
  EXPECT_FLOAT_EQ(values[0], 0.2f);
  EXPECT_EQ(values[1], 1.0f);
  EXPECT_EQ(values[2], 1.0f);
  ResetRenderClock();
}

TEST(StillTarget, ATinyDisplayStillGetsAOnePixelTarget) {
  uint32_t w = 0, h = 0;
  StillTargetSize(1920, 1080, &w, &h);
  EXPECT_EQ(w, 480u);
  EXPECT_EQ(h, 270u);
  StillTargetSize(3, 2, &w, &h);
  EXPECT_EQ(w, 1u);
  EXPECT_EQ(h, 1u);
}

class DynamicResolutionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRenderClock();
    ResetRenderSettings();
  }
  void TearDown() override { SetUp(); }
  // Scales after each frame of the given GPU time and interval.
  std::vector<float> Run(int frames, float gpu_ms, float interval_ms = 30.0f) {
    std::vector<float> out;
    for (int i = 0; i < frames; ++i) {
      UpdateDynamicResolution(gpu_ms, interval_ms);
      out.push_back(Renderer().render_scale);
    }
    return out;
  }
  static void ExpectScales(const std::vector<float>& got, const std::vector<float>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << "frame " << i + 1;
  }
};

TEST_F(DynamicResolutionTest, TheControllerFollowsTheLoadOfTheBudget) {
  // 36 ms at 30 fps (load 1.08): the drop of 0.1 comes on the third frame.
  ExpectScales(Run(3, 36.0f), {1.0f, 1.0f, 0.9f});
  // 33 ms (load 0.99): 0.05 every third frame down to 0.65.
  ResetRenderClock();
  std::vector<float> want;
  for (int i = 1; i <= 24; ++i) want.push_back(std::max(0.65f, 1.0f - 0.05f * static_cast<float>(i / 3)));
  ExpectScales(Run(24, 33.0f), want);

  // 20 ms (load 0.6) at 0.8: up by 0.05 on the ninth frame, then the count restarts.
  ResetRenderClock();
  Renderer().render_scale = 0.8f;
  want.assign(8, 0.8f);
  want.push_back(0.85f);
  want.insert(want.end(), 8, 0.85f);
  want.push_back(0.9f);
  ExpectScales(Run(18, 20.0f), want);
  // At 1.0 nothing changes, and a GPU time of 0 only ever raises the scale.
  ResetRenderClock();
  ExpectScales(Run(12, 0.0f), std::vector<float>(12, 1.0f));
  EXPECT_EQ(DynamicResolution().fast_frame_count, 0u);
}

TEST_F(DynamicResolutionTest, ASlowFrameIntervalRestartsTheCountAndOffSettingsGiveFullScale) {
  Renderer().render_scale = 0.8f;
  Run(5, 20.0f);
  EXPECT_EQ(DynamicResolution().fast_frame_count, 5u);
  ExpectScales(Run(3, 40.0f, 40.0f), {0.8f, 0.8f, 0.8f});  // limited elsewhere: no change
  EXPECT_EQ(DynamicResolution().fast_frame_count, 0u);

  struct Case {
    uint8_t enabled;
    uint32_t rate;
  } off[] = {{0, 30}, {1, 0}};  // disabled; a target rate of 0 has no budget
  for (const Case& c : off) {
    Renderer().render_scale = 0.7f;
    RenderSettings().dynamic_resolution_enabled = c.enabled;
    RenderSettings().target_frame_rate = c.rate;
    ExpectScales(Run(2, 50.0f), {1.0f, 1.0f});
  }
}

class DynamicResolutionFrames : public renderer_testing::RendererFixture {};

TEST_F(DynamicResolutionFrames, AScriptedRunOfGpuTimesGivesTheExpectedScales) {
  // The device already stamped queries with the real counter: the manual clock goes on
  // from there.
  clock::ScopedManualClock manual(host::os::PerfCounter());
  ResetRenderClock();
  ResetRenderSettings();
  // 12 frames of 36 ms, then 20 ms. Each frame's GPU time is read one frame later, and
  // the device reports the smallest of the recent ones. The clock stands still, so the
  // batch costs are the whole GPU times.
  std::vector<float> scales;
  for (int frame = 1; frame <= 30; ++frame) {
    host::gpu::testing::SetGpuCost(0, 0, frame <= 12 ? 36000000 : 20000000);
    qor::gfx::SubmitFrame(0, 0);
    qor::gfx::FlushAndWaitForDevice();
    UpdateDynamicResolution();
    scales.push_back(Renderer().render_scale);
  }
  host::gpu::testing::SetGpuCost(0, 0, 0);
  std::vector<float> want;
  for (int frame = 1; frame <= 30; ++frame) {
    want.push_back(frame < 3 ? 1.0f : frame < 6 ? 0.9f : frame < 9 ? 0.8f : frame < 12 ? 0.7f : frame < 22 ? 0.65f : 0.7f);
  }
  ASSERT_EQ(scales.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(scales[i], want[i], 1e-5f) << "frame " << i + 1;
  ResetRenderClock();
}

}  // namespace
}  // namespace mirra
