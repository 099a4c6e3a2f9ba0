#include "renderer/lighting/deferred_lighting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "host/gpu/testing.h"
#include "renderer/environment/environment_application.h"
#include "renderer/frame/depth_derivatives.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/lighting/clustered_shading.h"
#include "renderer/frame/scene_targets.h"
#include "renderer/resources/screen_quad.h"
#include "renderer/shadow/local_light_shadows.h"
#include "renderer/support/frame_fixture.h"

namespace mirra {
namespace {

namespace gpu = host::gpu;
using renderer_testing::Serial;
using renderer_testing::Work;

class DeferredLightingTest : public renderer_testing::FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    if (HasFatalFailure()) return;
    Create(64, 64);
    View(64.0f, 64.0f);
  }
  void ReleaseResources() override {
    Renderer().view.camera = nullptr;
    Renderer().unjittered_view.camera = nullptr;
    FrameFixture::ReleaseResources();
  }
  void View(float w, float h) {
    RendererState& r = Renderer();
    qor::gfxt::SetupViewParameters(r.view, Context(), camera, 0.0f, w, h, 1.0f);
    qor::gfxt::SetupViewParameters(r.unjittered_view, Context(), camera, 0.0f, w, h, 1.0f);
    DeferredLightingBuffer().Upload(Context());
    Submit();
  }
  static uint64_t ViewOf(const qor::gfx::GPUResource& r) { return Serial(r.shader_view); }
};

TEST_F(DeferredLightingTest, ComputedConstantsRecordNothingWithoutFlagsAndOtherwiseReplaceTheBlock) {
  RenderComputedLightingConstants(Context(), nullptr, nullptr, nullptr, false, false);
  EXPECT_TRUE(Submit().empty());

  // An identity kernel: the block the program reads is the block it writes.
  gpu::testing::SetComputeKernel(kComputedLightingProgram, [](const gpu::KernelViews& v) {
    ASSERT_EQ(v.constants[0].size, 512u);
    ASSERT_GE(v.unordered[0].size, 512u);
    std::memcpy(v.unordered[0].data, v.constants[0].data, 512);
  });
  DeferredLightingConstants& c = DeferredLightingBuffer().data();
  c.cluster_far = 123.0f;
  c.sun_radiance[1] = 7.5f;
  DeferredLightingBuffer().Upload(Context());
  Submit();
  // And one that changes it: the copy must carry the GPU's values over the CPU's.
  RenderComputedLightingConstants(Context(), nullptr, nullptr, nullptr, true, false);
  const std::vector<gpu::CapturedCall> calls = Submit();
  const std::vector<gpu::CapturedCall> work = Work(calls);
  ASSERT_EQ(work.size(), 1u);
  EXPECT_EQ(work[0].state->shader_container[2], kComputedLightingProgram);
  EXPECT_EQ(work[0].args[0] + work[0].args[1] + work[0].args[2], 3u);
  const std::vector<uint8_t> bytes = gpu::testing::ReadSubresource(DeferredLightingBuffer().buffer().resource, 0);
  ASSERT_EQ(bytes.size(), 512u);
  EXPECT_EQ(std::memcmp(bytes.data(), &c, 512), 0);

  gpu::testing::SetComputeKernel(kComputedLightingProgram, [](const gpu::KernelViews& v) {
    const float mark = 99.0f;
    std::memcpy(v.unordered[0].data, v.constants[0].data, 512);
    std::memcpy(v.unordered[0].data + offsetof(DeferredLightingConstants, cluster_far), &mark, 4);
  });
  RenderComputedLightingConstants(Context(), nullptr, nullptr, nullptr, false, true);
  Submit();
  const std::vector<uint8_t> after = gpu::testing::ReadSubresource(DeferredLightingBuffer().buffer().resource, 0);
  float far_value = 0.0f;
  std::memcpy(&far_value, after.data() + offsetof(DeferredLightingConstants, cluster_far), 4);
  EXPECT_EQ(far_value, 99.0f);
}

TEST_F(DeferredLightingTest, ComputedConstantsWaitForTheLightingBlock) {
  DeferredLightingBuffer().Release();
  gpu::testing::ClearDiagnostics();
  RenderComputedLightingConstants(Context(), nullptr, nullptr, nullptr, true, true);
  EXPECT_TRUE(Work(Submit()).empty());
  EXPECT_TRUE(gpu::testing::Diagnostics().empty());
}

// In a whole frame the four lighting passes read the local lights' shadow depth array at
// pixel slot 17 and their matrices at 18.
TEST_F(DeferredLightingTest, TheFrameBindsTheLocalLightShadowMapsToTheLightingPasses) {
  if (GetLocalShadows().depth_array.resource == nullptr) CreateLocalLightShadowMaps(1);
  const LocalShadowState& local = GetLocalShadows();
  ASSERT_NE(local.depth_array.resource, nullptr);
  ASSERT_NE(local.matrices.resource, nullptr);
  RunFrame();
  const std::vector<gpu::CapturedCall> work = Work(RunFrame());
  uint32_t passes = 0;
  for (const gpu::CapturedCall& call : work) {
    const gpu::BoundState& s = *call.state;
    if (std::find(std::begin(kLightingPrograms), std::end(kLightingPrograms), s.shader_container[1]) ==
        std::end(kLightingPrograms))
      continue;
    ++passes;
    EXPECT_EQ(s.shader_resources[1][17], ViewOf(local.depth_array)) << "pass " << passes;
    EXPECT_EQ(s.shader_resources[1][18], ViewOf(local.matrices)) << "pass " << passes;
  }
  EXPECT_EQ(passes, 4u);
  // Without maps (shadow quality 0) the slots stay empty.
  CreateLocalLightShadowMaps(0);
  for (const gpu::CapturedCall& call : Work(RunFrame())) {
    const gpu::BoundState& s = *call.state;
    if (std::find(std::begin(kLightingPrograms), std::end(kLightingPrograms), s.shader_container[1]) ==
        std::end(kLightingPrograms))
      continue;
    EXPECT_EQ(s.shader_resources[1][17], 0u);
    EXPECT_EQ(s.shader_resources[1][18], 0u);
  }
}

TEST_F(DeferredLightingTest, ShadowMaskTakesTheTexturedVariantOnlyWithBothTexturesAndTheFlag) {
  const qor::gfxt::ScreenQuadResources& q = qor::gfxt::ScreenQuad();
  struct Case {
    bool projected, light_set, flag;
    uint32_t program;
  };
  const Case cases[] = {{false, false, true, kShadowMaskProgram},
                        {true, false, true, kShadowMaskProgram},
                        {false, true, true, kShadowMaskProgram},
                        {true, true, false, kShadowMaskProgram},
                        {true, true, true, kShadowMaskTexturedProgram}};
  for (const Case& k : cases) {
    ExecuteSetShadowMaskTextureFlag(k.flag ? 1 : 0);
    RenderShadowMask(**Context(), &q.white, k.projected ? &q.black : nullptr, k.light_set ? &q.white : nullptr);
    const std::vector<gpu::CapturedCall> work = Work(Submit());
    ASSERT_EQ(work.size(), 1u);
    const gpu::BoundState& s = *work[0].state;
    EXPECT_EQ(s.shader_container[1], k.program) << k.projected << k.light_set << k.flag;
    EXPECT_EQ(s.render_targets[0], Serial(GetSceneTargets().shadow_mask.render_target_view));
    EXPECT_EQ(s.viewport.width, 64.0f);
    EXPECT_EQ(s.shader_resources[1][0], ViewOf(GetSceneTargets().gbuffer[0]));
    EXPECT_EQ(s.shader_resources[1][3] != 0, k.program == kShadowMaskTexturedProgram);
  }
  ExecuteSetShadowMaskTextureFlag(1);
  EXPECT_TRUE(gpu::testing::Diagnostics().empty());
}

TEST_F(DeferredLightingTest, FourStencilSelectedPassesWithStandInsForMissingInputs) {
  SceneTargets& t = GetSceneTargets();
  LightingInputs in;
  in.view = &Renderer().view;
  in.constants = &DeferredLightingBuffer().buffer();
  in.output = &t.hdr[0];
  for (int i = 0; i < 3; ++i) in.gbuffer[i] = &t.gbuffer[i];
  in.depth = &t.scene_depth;
  in.shadow_mask = &t.shadow_mask;
  in.linear_depth = &GetDepthTargets().linear_depth;
  const ClusteredShading& clusters = GetClusteredShading();
  in.light_records = &clusters.lights;
  in.cluster_blocks = &clusters.block_mask;
  in.cluster_lights = &clusters.light_mask;
  ClusteredShadingBuffer().Upload(Context());
  RenderDeferredLighting(**Context(), in);
  const std::vector<gpu::CapturedCall> work = Work(Submit());
  ASSERT_EQ(work.size(), 4u);
  const uint32_t programs[4] = {0xE23E2371, 0xCEADB4E6, 0xE2FB87BC, 0x2A55647F};
  const uint32_t references[4] = {0, 96, 64, 160};
  const qor::gfxt::ScreenQuadResources& q = qor::gfxt::ScreenQuad();
  for (uint32_t k = 0; k < 4; ++k) {
    const gpu::BoundState& s = *work[k].state;
    EXPECT_EQ(s.shader_container[1], programs[k]) << "pass " << k;
    EXPECT_EQ(s.stencil_ref, references[k]) << "pass " << k;
    EXPECT_EQ(s.depth_stencil, Serial(t.scene_depth.depth_view));
    EXPECT_EQ(s.render_targets[0], Serial(t.hdr[0].render_target_view));
    EXPECT_EQ(s.shader_resources[1][8], ViewOf(q.white)) << "ambient occlusion stand-in";
    EXPECT_EQ(s.shader_resources[1][9], ViewOf(q.black)) << "irradiance stand-in";
    EXPECT_EQ(s.shader_resources[1][4], ViewOf(t.shadow_mask));
  }
  EXPECT_NE(work[0].state->blend, 0u);
}

TEST_F(DeferredLightingTest, TexturedSkyCoversTheScaledSizeAndSamplesGBufferAWithoutATexture) {
  View(1920.0f, 1080.0f);
  RenderTexturedSky(Context(), nullptr);
  const std::vector<gpu::CapturedCall> work = Work(Submit());
  ASSERT_EQ(work.size(), 1u);
  const gpu::CapturedCall& d = work[0];
  EXPECT_EQ(d.state->shader_container[2], kEliminateSkyProjectionProgram);
  EXPECT_EQ(d.args[0], 120u);
  EXPECT_EQ(d.args[1], 68u);
  EXPECT_EQ(d.args[2], 1u);
  SceneTargets& t = GetSceneTargets();
  EXPECT_EQ(d.state->shader_resources[2][2], ViewOf(t.gbuffer[0]));
  EXPECT_EQ(d.state->unordered_access[0], Serial(t.hdr[0].unordered_view));
  const std::vector<uint8_t>& cb = d.state->constant_bytes[2][2];
  ASSERT_EQ(cb.size(), 32u);
  EliminateSkyProjectionConstants k;
  std::memcpy(&k, cb.data(), sizeof k);
  EXPECT_EQ(k.has_texture, 0u);
  EXPECT_FLOAT_EQ(k.sky[1], 0.5f);
  EXPECT_FLOAT_EQ(k.inverse_size[0], 1.0f / 1920.0f);
  EXPECT_FLOAT_EQ(k.inverse_size[1], 1.0f / 1080.0f);
}

}  // namespace
}  // namespace mirra
