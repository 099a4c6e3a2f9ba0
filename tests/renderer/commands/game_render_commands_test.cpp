#include "renderer/commands/game_render_commands.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/commands/render_command_queue.h"
#include "host/os/testing.h"
#include "renderer/environment/post_process_volume.h"
#include "renderer/environment/render_clock.h"
#include "renderer/fog/volumetric_fog.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/lighting/deferred_lighting.h"
#include "renderer/post/tone_mapping.h"
#include "renderer/render_settings.h"

namespace mirra {
namespace {

namespace clock = host::os::testing;

void Replay() { RenderCommandQueue::Instance().ExecuteAll(); }

class GameCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override {
    Replay();
    Reset();
  }
  static void Reset() {
    ResetGameRenderState();
    ResetRenderClock();
    ResetRenderSettings();
    Renderer().render_suspended = 0;
    Renderer().render_scale = 1.0f;
  }
};

TEST_F(GameCommandsTest, DynamicResolutionOffRendersTheNextFrameAtFullScale) {
  Renderer().render_scale = 0.7f;
  SetDynamicResolution(0, 30);
  UpdateDynamicResolution(10.0f, 33.0f);  // not replayed yet: the controller still runs
  EXPECT_FLOAT_EQ(Renderer().render_scale, 0.7f);
  Replay();
  UpdateDynamicResolution(10.0f, 33.0f);
  EXPECT_FLOAT_EQ(Renderer().render_scale, 1.0f);
}

TEST_F(GameCommandsTest, SuspendAndResumeInOneUpdateKeepRenderingAndCountNoTime) {
  clock::ScopedManualClock manual{1000};
  AdvanceRenderClock();
  clock::AdvanceClockMs(100);
  SuspendRendering();
  ResumeRendering();
  Replay();
  EXPECT_EQ(Renderer().render_suspended, 0);
  EXPECT_FLOAT_EQ(AdvanceRenderClock().frame_seconds, 0.0f);
  SuspendRendering();
  Replay();
  EXPECT_EQ(Renderer().render_suspended, 1);
}

TEST_F(GameCommandsTest, HoldOnThenOffEndsFadingOutWithTheHoldActive) {
  SetTimeHold(1);
  SetTimeHold(0);
  EXPECT_EQ(TimeHold().active, 0);
  Replay();
  EXPECT_EQ(TimeHold().active, 1);
  EXPECT_EQ(TimeHold().phase, 2u);
}

TEST_F(GameCommandsTest, ZoneEnvironmentReachesBaseHeightsAndOceanFlag) {
  const ZoneEnvironment zone{42.5f, 0};
  struct Case {
    const ZoneEnvironment* zone;
    float height;
    uint8_t ocean;
  } cases[] = {{nullptr, 0.0f, 1}, {&zone, 42.5f, 0}};
  for (const Case& c : cases) {
    GameRender().fog_base_height = GameRender().ocean_base_height = -7.0f;
    PostZoneEnvironment(c.zone);
    Replay();
    EXPECT_EQ(GameRender().fog_base_height, c.height);
    EXPECT_EQ(GameRender().ocean_base_height, c.height);
    EXPECT_EQ(GameRender().ocean_flag, c.ocean);
  }
}

TEST_F(GameCommandsTest, FlagsTakeEffectAtTheReplay) {
  EXPECT_EQ(GameRender().ocean_flag, 0);  // no sea until the stage says so
  SetOceanFlag(1);
  SetPhotoModeFrameFlag(1);
  SetRenderTimeFactor(0.25f);
  SetShadowMaskTextureFlag(0);
  SetSpecialScreenEffectActive(1);
  EXPECT_EQ(GameRender().ocean_flag, 0);
  EXPECT_EQ(GetDeferredLighting().shadow_mask_texture_flag, 1);
  EXPECT_EQ(GetToneMapping().effect.active, 0);
  EXPECT_EQ(GameRender().photo_mode_frame_flag, 0);
  PostProcessVolumes().reset_request = 0;
  Replay();
  EXPECT_EQ(GameRender().ocean_flag, 1);
  EXPECT_EQ(GameRender().photo_mode_frame_flag, 1);
  EXPECT_EQ(PostProcessVolumes().reset_request, 1);  // the photo flag restarts the blend
  PostProcessVolumes().reset_request = 0;
  EXPECT_FLOAT_EQ(RenderClock().render_time_factor, 0.25f);
  EXPECT_EQ(GetDeferredLighting().shadow_mask_texture_flag, 0);
  EXPECT_EQ(GetToneMapping().effect.active, 1);
  SetShadowMaskTextureFlag(1);
  SetSpecialScreenEffectActive(0);
  Replay();
  EXPECT_EQ(GetDeferredLighting().shadow_mask_texture_flag, 1);
}

// The list of the thread that registered later replays later, whatever the posting times.
TEST_F(GameCommandsTest, TimeFactorOfTheLaterRegisteredThreadWins) {
  std::mutex m;
  std::condition_variable cv;
  int step = 0;
  auto wait_for = [&](int s) {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return step >= s; });
  };
  auto advance = [&] {
    std::lock_guard<std::mutex> lock(m);
    ++step;
    cv.notify_all();
  };
  std::thread first([&] {
    SetRenderTimeFactor(2.0f);  // registers this thread's list
    advance();
    wait_for(2);
    SetRenderTimeFactor(5.0f);  // posted last in time
  });
  wait_for(1);
  std::thread second([&] {
    SetRenderTimeFactor(3.0f);
    advance();
  });
  second.join();
  first.join();
  Replay();
  EXPECT_FLOAT_EQ(RenderClock().render_time_factor, 3.0f);
}

TEST_F(GameCommandsTest, StageFogQueueReordersItsArguments) {
  const float a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
  QueueStageFogParams(7.0f, a, 8.0f, 9.0f, b);
  Replay();
  const StageFog& s = GetVolumetricFog().stage;
  const float expected[9] = {1, 2, 3, 4, 5, 6, 8, 9, 7};
  const float got[9] = {s.vector_a[0], s.vector_a[1], s.vector_a[2], s.vector_b[0], s.vector_b[1],
                        s.vector_b[2], s.values[0],   s.values[1],   s.values[2]};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(got[i], expected[i]) << i;
}

struct PhotoCall {
  int calls = 0;
  const qor::gfxt::ViewParameters* view = nullptr;
  qor::gfx::ColorBuffer* output = nullptr;
};
PhotoCall g_photo;

TEST_F(GameCommandsTest, PhotoFilterRunsOnlyWhileTheFrameFlagIsSet) {
  g_photo = {};
  SetPhotoFilterHook([](qor::gfx::CommandContext**, const qor::gfxt::ViewParameters& v, qor::gfx::ColorBuffer* o) {
    ++g_photo.calls;
    g_photo.view = &v;
    g_photo.output = o;
  });
  qor::gfx::ColorBuffer output;
  Renderer().output_target = &output;
  RunPhotoFilter(nullptr);
  EXPECT_EQ(g_photo.calls, 0);
  SetPhotoModeFrameFlag(1);
  Replay();
  RunPhotoFilter(nullptr);
  EXPECT_EQ(g_photo.calls, 1);
  EXPECT_EQ(g_photo.view, &Renderer().unjittered_view.constants.data());
  EXPECT_EQ(g_photo.output, &output);
  SetPhotoFilterHook(nullptr);
  RunPhotoFilter(nullptr);
  EXPECT_EQ(g_photo.calls, 1);
  Renderer().output_target = nullptr;
}

}  // namespace
}  // namespace mirra
