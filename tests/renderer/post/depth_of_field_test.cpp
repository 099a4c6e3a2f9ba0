#include "renderer/post/depth_of_field.h"

#include <gtest/gtest.h>

#include "renderer/environment/environment_application.h"
#include "renderer/environment/post_process_volume.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/post/post_fixture.h"
#include "renderer/resources/screen_quad.h"

namespace mirra {
namespace {

namespace gpu = host::gpu;
using post_testing::Work;

TEST(DOFParamTest, BandSizesAndUvWindowsFollowTheSettingsAndTheRenderScale) {
  const DOFParam p = BuildDOFParam(DOFSettings(), 1920, 1080, 1920, 1080, 0.8f);
  const float band[6] = {15.0f, 20.0f, 0.2f, 40.0f, 45.0f, 0.2f};
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(p.band[i], band[i]) << i;
  EXPECT_EQ(p.scaled_size[0], 1536.0f);
  EXPECT_EQ(p.scaled_size[1], 864.0f);
  EXPECT_FLOAT_EQ(p.inverse_scaled_size[0], 1.0f / 1536);
  EXPECT_FLOAT_EQ(p.size_ratio[0], 0.8f);
  EXPECT_FLOAT_EQ(p.size_ratio[1], 0.8f);
  const float full[4] = {0.8f, 0.8f, 1535.5f / 1920, 863.5f / 1080};
  const float half[4] = {0.8f, 0.8f, 767.5f / 960, 431.5f / 540};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(p.full_uv[i], full[i]) << i;
    EXPECT_FLOAT_EQ(p.half_uv[i], half[i]) << i;
  }
  // A tiny target keeps at least one pixel: no zero size, no division by zero.
  const DOFParam tiny = BuildDOFParam(DOFSettings{2, 8, 1, 4}, 1, 1, 1, 1, 0.65f);
  EXPECT_EQ(tiny.scaled_size[0], 1.0f);
  EXPECT_EQ(tiny.half_uv[0], 1.0f);
  EXPECT_FLOAT_EQ(tiny.band[4], 14.0f);
  EXPECT_FLOAT_EQ(tiny.band[5], 0.25f);
}

class DepthOfFieldTest : public post_testing::PostFixture {
 protected:
  void SetUp() override {
    PostFixture::SetUp();
    Create(64, 32);
  }
  // The pass's half targets for buffers of w x h; `second` is the scratch target.
  void Targets(uint32_t w, uint32_t h) {
    MakeBuffers(w, h);
    ReleaseDOFTargets();
    CreateDOFTargets(w, h);
    Submit();
  }
  std::vector<gpu::CapturedCall> Render() {
    RenderDepthOfField(Context(), colour, second, depth);
    return Submit();
  }
  // The constant uploads of one pass.
  uint32_t Uploads() {
    const std::vector<gpu::CapturedCall> calls = Render();
    return post_testing::Uploads(calls, GetDepthOfField().params.buffer().resource);
  }
};

TEST_F(DepthOfFieldTest, FourDrawsAtTheScaledSizesReadAndWriteTheRightTargets) {
  Targets(1920, 1080);
  Renderer().view.scale = Renderer().view.previous_scale = 0.8f;
  const std::vector<gpu::CapturedCall> work = Work(Render());
  const DepthOfFieldState& d = GetDepthOfField();
  struct Step {
    uint32_t program;
    const qor::gfx::ColorBuffer* target;
    float w, h;
    std::vector<const qor::gfx::GPUResource*> inputs;
  };
  const Step steps[] = {{kDOFPrepareProgram, &second, 1536, 864, {&depth, &colour}},
                        {kDOFFirstBlurProgram, &d.half[0], 768, 432, {&second}},
                        {kDOFSecondBlurProgram, &d.half[1], 768, 432, {&second}},
                        {kDOFCompositeProgram, &colour, 1536, 864, {&second, &d.half[0], &d.half[1]}}};
  ASSERT_EQ(work.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const gpu::BoundState& s = *work[i].state;
    EXPECT_EQ(s.shader_container[1], steps[i].program);
    EXPECT_EQ(s.render_targets[0], steps[i].target->render_target_view->serial());
    EXPECT_EQ(s.viewport.width, steps[i].w);
    EXPECT_EQ(s.viewport.height, steps[i].h);
    for (size_t j = 0; j < steps[i].inputs.size(); ++j)
      EXPECT_EQ(s.shader_resources[1][j], steps[i].inputs[j]->shader_view->serial()) << j;
    EXPECT_EQ(s.constant_buffers[1][0], d.params.buffer().resource->serial());
    EXPECT_NE(s.samplers[1][0], 0u);
    EXPECT_NE(s.samplers[1][1], 0u);
  }
  EXPECT_EQ(d.half[0].width, 960u);
  EXPECT_EQ(d.half[1].height, 540u);
}

TEST_F(DepthOfFieldTest, ConstantsUploadOnlyAfterASettingsOrScaleChange) {
  Targets(64, 32);
  qor::gfxt::SceneView& view = Renderer().view;
  DepthOfFieldState& d = GetDepthOfField();
  view.scale = view.previous_scale = 1.0f;
  EXPECT_EQ(Uploads(), 1u);
  EXPECT_EQ(Uploads(), 0u);  // two equal frames upload once
  // The environment's section replaces the settings and the enabled byte.
  PostProcessVolumes().current.depth_of_field = {1, {2.0f, 8.0f, 1.0f, 3.0f}};
  ApplyEnvironmentChanges(kGroupDepthOfField);
  EXPECT_EQ(Uploads(), 1u);
  EXPECT_FLOAT_EQ(d.params.data().band[0], 1.0f);
  EXPECT_FLOAT_EQ(d.params.data().band[4], 13.0f);
  view.scale = 0.75f;
  EXPECT_EQ(Uploads(), 1u);
  view.previous_scale = 0.75f;
  EXPECT_EQ(Uploads(), 0u);
  // Switched off, the colour passes through untouched.
  PostProcessVolumes().current.depth_of_field.enabled = 0;
  ApplyEnvironmentChanges(kGroupDepthOfField);
  EXPECT_TRUE(Work(Render()).empty());
}

TEST_F(DepthOfFieldTest, TheFrameRunsItAfterTheLightingWhileTheSectionEnablesIt) {
  const auto frame_draws = [this] {
    uint32_t n = 0;
    for (const gpu::CapturedCall& c : Work(RunFrame())) n += c.state->shader_container[1] == kDOFCompositeProgram;
    return n;
  };
  // The reset environment has depth of field off.
  EXPECT_EQ(frame_draws(), 0u);
  GetDepthOfField().enabled = 1;
  EXPECT_EQ(frame_draws(), 1u);
}

}  // namespace
}  // namespace mirra
