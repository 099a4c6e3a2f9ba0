#include "renderer/post/motion_blur.h"

#include <gtest/gtest.h>

#include "renderer/environment/environment_application.h"
#include "renderer/environment/post_process_volume.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/post/post_fixture.h"
#include "renderer/render_settings.h"

namespace mirra {
namespace {

namespace gpu = host::gpu;
using post_testing::OfProgram;
using post_testing::Read;
using post_testing::Work;

TEST(MotionBlurSizes, TilesFollowTheMainTargetAndKeepOnePixel) {
  struct Case {
    uint32_t w, h;
    uint32_t sizes[kMotionBlurTargets][2];
  };
  const Case cases[] = {{1920, 1080, {{480, 1080}, {480, 270}, {120, 270}, {120, 67}, {120, 67}}},
                        {8, 8, {{2, 8}, {2, 2}, {1, 2}, {1, 1}, {1, 1}}},
                        {3, 1, {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}}};
  for (const Case& k : cases) {
    uint32_t sizes[kMotionBlurTargets][2];
    MotionBlurTargetSizes(k.w, k.h, sizes);
    for (uint32_t i = 0; i < kMotionBlurTargets; ++i) {
      EXPECT_EQ(sizes[i][0], k.sizes[i][0]) << k.w << "x" << k.h << " T" << i;
      EXPECT_EQ(sizes[i][1], k.sizes[i][1]) << k.w << "x" << k.h << " T" << i;
    }
  }
}

TEST(MotionBlurShutter, NormalisesToA30FpsShutterWithinItsLimits) {
  const struct {
    float seconds, factor;
  } cases[] = {{1.0f / 60, 2.0f}, {1.0f / 20, 0.6666667f}, {1.0f, 0.5f}, {1.0f / 240, 3.0f}, {0.0f, 1.0f}, {-1.0f, 1.0f}};
  for (const auto& k : cases) EXPECT_FLOAT_EQ(MotionBlurShutterFactor(k.seconds), k.factor) << k.seconds;
}

class MotionBlurTest : public post_testing::PostFixture {
 protected:
  void SetUp() override {
    PostFixture::SetUp();
    Create(64, 32);
  }
  // The pass's targets for buffers of w x h; `second` is the output.
  void Targets(uint32_t w, uint32_t h) {
    MakeBuffers(w, h);
    ResizeMotionBlur(w, h);
    Submit();
  }
};

TEST_F(MotionBlurTest, FiveReductionsAndTheFinalBlurRunWithTheirSizesAndInputs) {
  Targets(1920, 1080);
  qor::gfxt::SceneView& view = Renderer().view;
  view.scale = 1.0f;
  view.scaled_size[0] = 1920;
  view.scaled_size[1] = 1080;
  EXPECT_EQ(RenderMotionBlur(Context(), 1.0f / 60, colour, velocity, depth, second), &second);
  const std::vector<gpu::CapturedCall> work = Work(Submit());
  const MotionBlurState& m = GetMotionBlur();
  struct Step {
    uint32_t program;
    const qor::gfx::ColorBuffer* target;
    const qor::gfx::GPUResource* input;
    float destination[2], source[2];
  };
  const Step steps[] = {{kMotionBlurFirstReduction, &m.tiles[0], &velocity, {480, 1080}, {1920, 1080}},
                        {kMotionBlurAxisReduction, &m.tiles[1], &m.tiles[0], {480, 270}, {480, 1080}},
                        {kMotionBlurThirdReduction, &m.tiles[2], &m.tiles[1], {120, 270}, {480, 270}},
                        {kMotionBlurAxisReduction, &m.tiles[3], &m.tiles[2], {120, 67}, {120, 270}},
                        {kMotionBlurNeighbourhood, &m.tiles[4], &m.tiles[3], {120, 67}, {120, 67}}};
  ASSERT_EQ(work.size(), 6u);
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const gpu::BoundState& s = *work[i].state;
    EXPECT_EQ(s.shader_container[1], steps[i].program);
    EXPECT_EQ(s.render_targets[0], steps[i].target->render_target_view->serial());
    EXPECT_EQ(s.shader_resources[1][0], steps[i].input->shader_view->serial());
    EXPECT_EQ(s.viewport.width, steps[i].destination[0]);
    EXPECT_EQ(s.viewport.height, steps[i].destination[1]);
    const std::vector<uint8_t>& tiled = s.constant_bytes[1][0];
    ASSERT_EQ(tiled.size(), 16u);
    for (int j = 0; j < 2; ++j) {
      EXPECT_EQ(Read<float>(tiled, 4 * j), steps[i].destination[j]);
      EXPECT_EQ(Read<float>(tiled, 8 + 4 * j), steps[i].source[j]);
    }
  }
  const gpu::BoundState& f = *work[5].state;
  EXPECT_EQ(f.shader_container[1], kMotionBlurFinal);
  EXPECT_EQ(f.render_targets[0], second.render_target_view->serial());
  const qor::gfx::GPUResource* inputs[4] = {&colour, &depth, &velocity, &m.tiles[4]};
  for (int j = 0; j < 4; ++j) EXPECT_EQ(f.shader_resources[1][j], inputs[j]->shader_view->serial()) << j;
  const std::vector<uint8_t>& p = f.constant_bytes[1][0];
  ASSERT_EQ(p.size(), 48u);
  EXPECT_EQ(Read<float>(p, 0), 1920.0f);
  EXPECT_FLOAT_EQ(Read<float>(p, 12), 1.0f / 1080);
  EXPECT_FLOAT_EQ(Read<float>(p, 16), 0.3f);  // the default 0.15 at twice the 30 fps shutter
  for (size_t off = 20; off < 32; off += 4) EXPECT_EQ(Read<uint32_t>(p, off), 0u) << off;
  EXPECT_EQ(Read<float>(p, 32), 1.0f);
  EXPECT_FLOAT_EQ(Read<float>(p, 40), 119.5f / 120);
  EXPECT_FLOAT_EQ(Read<float>(p, 44), 66.5f / 67);
}

TEST_F(MotionBlurTest, TheBlurFollowsTheFrameTimeAndTheEnvironmentsGroup) {
  Targets(64, 32);
  MotionBlurState& m = GetMotionBlur();
  const struct {
    float seconds, blur;
  } cases[] = {{1.0f / 60, 0.3f}, {1.0f / 20, 0.1f}, {1.0f, 0.075f}};
  for (const auto& k : cases) {
    UpdateMotionBlurParam(Context(), k.seconds);
    EXPECT_FLOAT_EQ(m.params.data().blur, k.blur) << k.seconds;
  }
  PostProcessVolumes().current.motion_blur = {1, 0.5f};
  ApplyEnvironmentChanges(kGroupMotionBlur);
  UpdateMotionBlurParam(Context(), 1.0f / 30);
  EXPECT_FLOAT_EQ(m.params.data().blur, 0.5f);
  // Switched off, the frame keeps its colour.
  PostProcessVolumes().current.motion_blur.enabled = 0;
  ApplyEnvironmentChanges(kGroupMotionBlur);
  Submit();
  EXPECT_EQ(RenderMotionBlur(Context(), 1.0f / 30, colour, velocity, depth, second), &colour);
  EXPECT_TRUE(Work(Submit()).empty());
}

TEST_F(MotionBlurTest, QualityZeroHasNoTargetsAndTheCameraMayForbidTheBlur) {
  const auto blurred = [this] { return OfProgram(RunFrame(), kMotionBlurFinal).size(); };
  EXPECT_EQ(blurred(), 1u);
  camera.motion_blur_skip = 1;
  EXPECT_EQ(blurred(), 0u);
  camera.motion_blur_skip = 0;
  GraphicsSettingsBlock settings = kDefaultGraphicsSettings;
  settings.motionBlurQuality = 0;
  SetGraphicsSettings(settings);
  for (const qor::gfx::ColorBuffer& t : GetMotionBlur().tiles) EXPECT_EQ(t.resource, nullptr);
  EXPECT_EQ(blurred(), 0u);
  settings.motionBlurQuality = 1;
  SetGraphicsSettings(settings);
  EXPECT_EQ(GetMotionBlur().tiles[3].width, 4u);  // 64 / 16
  EXPECT_EQ(blurred(), 1u);
}

}  // namespace
}  // namespace mirra
