#include "renderer/fog/volumetric_fog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics_device/graphics_device.h"
#include "renderer/environment/environment_application.h"
#include "renderer/environment/post_process_volume.h"
#include "renderer/fog/fog_constants.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/post/post_fixture.h"
#include "renderer/render_settings.h"
#include "renderer/shadow/shadow_cascades.h"

namespace mirra {
namespace {

namespace gpu = host::gpu;
using post_testing::OfProgram;
using post_testing::Read;
using post_testing::Work;
constexpr int kCS = 2;

TEST(FogVolumeSize, TilesAndSlicesFollowTheQualityAndKeepOneFroxel) {
  const struct {
    uint32_t quality, w, h, size[3];
  } cases[] = {{1, 1920, 1080, {120, 68, 32}}, {2, 1920, 1080, {120, 68, 64}}, {3, 1920, 1080, {240, 135, 64}},
               {3, 320, 180, {40, 23, 64}},    {1, 3, 1, {1, 1, 32}},          {3, 0, 0, {1, 1, 64}},
               {0, 1920, 1080, {0, 0, 0}}};
  for (const auto& k : cases) {
    uint32_t size[3];
    FogVolumeSize(k.quality, k.w, k.h, size);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(size[i], k.size[i]) << k.quality << " " << k.w << "x" << k.h << " " << i;
  }
}

TEST(FogJitter, RadicalInversesMirrorTheDigits) {
  const struct {
    uint32_t n, base;
    float value;
  } cases[] = {{5, 2, 0.625f}, {5, 3, 0.7777778f}, {5, 4, 0.3125f}, {0, 2, 0.0f}, {1, 2, 0.5f}, {15, 2, 0.9375f}};
  for (const auto& k : cases) EXPECT_FLOAT_EQ(RadicalInverse(k.n, k.base), k.value) << k.n << " base " << k.base;
}

class VolumetricFogTest : public post_testing::PostFixture {
 protected:
  void SetUp() override {
    PostFixture::SetUp();
    Create(320, 180);
  }
  void ReleaseResources() override {
    RegisterFogSource(kFogSourceClouds, nullptr);
    PostFixture::ReleaseResources();
  }
  static const VolumetricFogState& Fog() { return GetVolumetricFog(); }
  // The fog's dispatches of one frame, by program.
  std::vector<gpu::CapturedCall> Frame(uint32_t program) { return OfProgram(RunFrame(), program); }
};

TEST_F(VolumetricFogTest, AFrameClearsOnceThenInjectsAndIntegratesThroughThePingPongPair) {
  const VolumetricFogState& f = Fog();
  EXPECT_EQ(f.volumes[0].width, 40u);
  EXPECT_EQ(f.quarter_depth.width, 80u);
  EXPECT_EQ(f.quarter_mask.height, 45u);
  const std::vector<gpu::CapturedCall> calls = RunFrame();
  const std::vector<gpu::CapturedCall> clear = OfProgram(calls, kFogClearCompute);
  const std::vector<gpu::CapturedCall> inject = OfProgram(calls, kFogInjectCompute);
  const std::vector<gpu::CapturedCall> integrate = OfProgram(calls, kFogIntegrateCompute);
  ASSERT_EQ(clear.size(), 1u);
  ASSERT_EQ(inject.size(), 1u);
  ASSERT_EQ(integrate.size(), 1u);
  // After the first flip the current volume is 1 and the history 0.
  const qor::gfx::ColorBuffer& current = f.volumes[1];
  const qor::gfx::ColorBuffer& history = f.volumes[0];
  EXPECT_EQ(f.fog_index, 1u);
  EXPECT_EQ(clear[0].state->unordered_access[0], history.unordered_view->serial());
  const uint32_t clear_groups[3] = {10, 6, 16}, inject_groups[3] = {10, 6, 16}, integrate_groups[3] = {5, 3, 1};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(clear[0].args[i], clear_groups[i]) << i;
    EXPECT_EQ(inject[0].args[i], inject_groups[i]) << i;
    EXPECT_EQ(integrate[0].args[i], integrate_groups[i]) << i;
  }
  const gpu::BoundState& in = *inject[0].state;
  EXPECT_EQ(in.unordered_access[0], current.unordered_view->serial());
  EXPECT_EQ(in.shader_resources[kCS][0], history.shader_view->serial());
  EXPECT_EQ(in.shader_resources[kCS][6], 0u);  // no fog texture
  EXPECT_EQ(in.constant_buffers[kCS][0], f.params.buffer().resource->serial());
  EXPECT_EQ(in.constant_buffers[kCS][2], DeferredLightingBuffer().buffer().resource->serial());
  for (int s = 0; s < 3; ++s) EXPECT_NE(in.samplers[kCS][s], 0u) << s;
  const gpu::BoundState& out = *integrate[0].state;
  EXPECT_EQ(out.unordered_access[0], history.unordered_view->serial());
  EXPECT_EQ(out.shader_resources[kCS][0], current.shader_view->serial());
  EXPECT_EQ(VolumetricFogResult(), &history);
  // The next frame swaps the pair and clears nothing.
  const std::vector<gpu::CapturedCall> next = RunFrame();
  EXPECT_TRUE(OfProgram(next, kFogClearCompute).empty());
  const std::vector<gpu::CapturedCall> again = OfProgram(next, kFogInjectCompute);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].state->unordered_access[0], history.unordered_view->serial());
  EXPECT_EQ(VolumetricFogResult(), &current);
}

TEST_F(VolumetricFogTest, ReCreationClearsTheHistoryAndQualityZeroDoesNoFogWork) {
  RunFrame();
  GraphicsSettingsBlock settings = kDefaultGraphicsSettings;
  settings.volumetricFogQuality = 1;
  SetGraphicsSettings(settings);
  EXPECT_EQ(Fog().volumes[0].depth, 32u);
  EXPECT_EQ(Frame(kFogClearCompute).size(), 1u);
  EXPECT_TRUE(Frame(kFogClearCompute).empty());
  // A resize re-makes the volumes for the new size.
  OnBackBufferResized(160, 90);
  EXPECT_EQ(Fog().volumes[1].width, 10u);
  EXPECT_EQ(Frame(kFogClearCompute).size(), 1u);
  // A target smaller than a tile or a quarter keeps one froxel and one quarter pixel.
  ReleaseFogVolumes();
  CreateFogVolumes(3, 2);
  EXPECT_EQ(Fog().volumes[0].width, 1u);
  EXPECT_EQ(Fog().volumes[0].height, 1u);
  EXPECT_EQ(Fog().quarter_depth.width, 1u);
  EXPECT_EQ(Fog().quarter_mask.height, 1u);
  EXPECT_EQ(Frame(kFogIntegrateCompute).size(), 1u);
  settings.volumetricFogQuality = 0;
  SetGraphicsSettings(settings);
  EXPECT_EQ(Fog().volumes[0].resource, nullptr);
  EXPECT_EQ(Fog().quarter_depth.resource, nullptr);
  EXPECT_FALSE(VolumetricFogActive());
  const std::vector<gpu::CapturedCall> calls = RunFrame();
  for (uint32_t program : {kFogClearCompute, kFogInjectCompute, kFogIntegrateCompute})
    EXPECT_TRUE(OfProgram(calls, program).empty()) << program;
  EXPECT_EQ(VolumetricFogResult(), nullptr);
}

TEST_F(VolumetricFogTest, TheInjectionVariantFollowsTheQuarterDepthAndTheFogTexture) {
  // Above the cloud base the frame draws the quarter pair and the injection reads it.
  RegisterFogSource(kFogSourceClouds, [](FogSources& s) { s.camera_above_cloud_base = 1; });
  const std::vector<gpu::CapturedCall> calls = RunFrame();
  const VolumetricFogState& f = Fog();
  bool mask_cleared = false, depth_cleared = false;
  for (const gpu::CapturedCall& c : calls) {
    mask_cleared |= c.kind == gpu::CallKind::kClearRenderTarget && c.target == f.quarter_mask.render_target_view->serial();
    depth_cleared |= c.kind == gpu::CallKind::kClearDepthStencil && c.target == f.quarter_depth.depth_view->serial() &&
                     c.values[0] == (camera.reversed_depth != 0 ? 0.0f : 1.0f);
  }
  EXPECT_TRUE(mask_cleared);
  EXPECT_TRUE(depth_cleared);
  const std::vector<gpu::CapturedCall> quarter = OfProgram(calls, kFogInjectQuarterDepthCompute);
  ASSERT_EQ(quarter.size(), 1u);
  EXPECT_EQ(quarter[0].state->shader_resources[kCS][8], f.quarter_depth.shader_view->serial());
  EXPECT_EQ(quarter[0].state->shader_resources[kCS][9], f.quarter_mask.shader_view->serial());
  const std::vector<uint8_t>& p = quarter[0].state->constant_bytes[kCS][0];
  EXPECT_EQ(Read<uint32_t>(p, 120), 80u);
  EXPECT_EQ(Read<uint32_t>(p, 124), 45u);
  EXPECT_EQ(f.quarter_depth_drawn, 0);
  // Below it, the plain variant and no quarter size.
  RegisterFogSource(kFogSourceClouds, nullptr);
  const std::vector<gpu::CapturedCall> plain = Frame(kFogInjectCompute);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(Read<uint32_t>(plain[0].state->constant_bytes[kCS][0], 120), 0u);
  // Bytes that are no texture image leave the fog without a texture.
  const uint8_t junk[16] = {'q', 't', 'e', 'x'};
  ReceiveFogTexture(junk, sizeof junk);
  EXPECT_EQ(f.fog_texture.resource, nullptr);
  EXPECT_EQ(Frame(kFogInjectCompute).size(), 1u);
  ReceiveFogTexture(nullptr, 0);
  EXPECT_TRUE(Frame(kFogInjectTextureCompute).empty());
}

TEST_F(VolumetricFogTest, TheParametersCarryTheSettingsStageFogJitterAndRange) {
  GetShadowCascades().frame_shadow_distance = 350.0f;
  qor::gfx::Gfx().present_count.store(21);
  StageFog stage;
  const float a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
  std::copy(a, a + 3, stage.vector_a);
  std::copy(b, b + 3, stage.vector_b);
  stage.values[0] = 7;
  stage.values[1] = 8;
  stage.values[2] = 9;
  SetStageFog(stage);
  Renderer().view.scale = 0.5f;
  UpdateVolumetricFogParam(Context());
  const VolumetricFogParam& p = GetVolumetricFog().params.data();
  EXPECT_EQ(p.scaled_size[0], 20u);
  EXPECT_EQ(p.scaled_size[1], 11u);
  EXPECT_EQ(p.slices, 64u);
  EXPECT_EQ(p.range, 200.0f);
  EXPECT_FLOAT_EQ(p.inverse_size[0], 0.1f);
  EXPECT_FLOAT_EQ(p.inverse_size[1], -2.0f / 11);
  EXPECT_FLOAT_EQ(p.inverse_size[2], 1.0f / 64);
  EXPECT_FLOAT_EQ(p.density, 0.03f);
  const float settings[5] = {p.setting_a, p.setting_b, p.setting_c, p.setting_d, p.setting_e};
  const float expected[5] = {1.0f, 0.4f, 1.0f, 1.0f, 0.9f};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(settings[i], expected[i]) << i;
  EXPECT_FLOAT_EQ(p.jitter[0], 0.625f);
  EXPECT_FLOAT_EQ(p.jitter[1], 0.7777778f);
  EXPECT_FLOAT_EQ(p.jitter[2], 0.3125f);
  const float stage_bytes[9] = {p.stage_vector_a[0], p.stage_vector_a[1], p.stage_vector_a[2], p.stage_value2,
                                p.stage_vector_b[0], p.stage_vector_b[1], p.stage_vector_b[2], p.stage_value1,
                                p.stage_value0};
  const float stage_expected[9] = {1, 2, 3, 9, 4, 5, 6, 8, 7};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(stage_bytes[i], stage_expected[i]) << i;
  EXPECT_EQ(p.tile_width, 8u);
  EXPECT_EQ(p.quadruple_f[0], 300.0f);
  EXPECT_EQ(p.quadruple_f[3], 0.7f);
  // The UV window uses the previous fill's scale: 1.0 at creation, then 0.5.
  EXPECT_EQ(p.previous_uv[0], 1.0f);
  EXPECT_FLOAT_EQ(p.previous_uv[3], 22.5f / 23);
  UpdateVolumetricFogParam(Context());
  EXPECT_EQ(GetVolumetricFog().params.data().previous_uv[0], 0.5f);
  EXPECT_FLOAT_EQ(GetVolumetricFog().params.data().previous_uv[1], 11.0f / 23);
}

TEST_F(VolumetricFogTest, TheFogGroupFeedsTheVolumetricAndAtmosphericSettings) {
  EnvironmentParameters& blended = PostProcessVolumes().current;
  blended.fog.d.enabled = 0;
  const float d[6] = {2, 3, 4, 5, 6, 7};
  std::copy(d, d + 6, blended.fog.d.values);
  for (int i = 0; i < 8; ++i) blended.fog.e.values[i] = 10.0f + i;
  ApplyEnvironmentChanges(kGroupFog);
  const VolumetricFogSettings& s = GetVolumetricFog().settings;
  const float got[6] = {s.density, s.a, s.b, s.c, s.d, s.e};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], d[i]) << i;
  for (int i = 0; i < 8; ++i) EXPECT_EQ(GetAtmosphericFogSettings().values[i], 10.0f + i) << i;
  // Switched off, the frame does no fog work and the block says so.
  EXPECT_FALSE(VolumetricFogActive());
  Submit();
  RenderVolumetricFog(Context());
  EXPECT_TRUE(Work(Submit()).empty());
  DeferredLightingConstants constants{};
  WriteFrameFogConstants(constants);
  uint32_t bits;
  std::memcpy(&bits, &constants.fog[3], 4);
  EXPECT_EQ(bits & kFogBitVolumetric, 0u);
}

TEST(FogFeatureBits, CombineTheVolumetricFogAtmosphereAndClouds) {
  const struct {
    bool volumetric;
    uint8_t atmospheric, lookup, second, clouds, texture;
    uint32_t bits;
  } cases[] = {{true, 0, 0, 0, 0, 0, 2},  {false, 1, 1, 0, 0, 0, 1}, {false, 1, 0, 1, 0, 0, 4},
               {false, 1, 1, 0, 1, 1, 9}, {false, 1, 0, 0, 1, 1, 8}, {false, 1, 0, 0, 1, 0, 0},
               {false, 0, 1, 0, 1, 1, 0}, {true, 1, 1, 1, 1, 1, 15}};
  for (const auto& k : cases) {
    FogSources s;
    s.atmospheric_fog_enabled = k.atmospheric;
    s.lookup_volume_enabled = k.lookup;
    s.second_fog_flag = k.second;
    s.clouds_enabled = k.clouds;
    s.first_cloud_texture = k.texture;
    EXPECT_EQ(FogFeatureBits(k.volumetric, s), k.bits) << &k - cases;
  }
}

TEST_F(VolumetricFogTest, TheFogBlockHasItsBytes) {
  GetShadowCascades().frame_shadow_distance = 120.0f;
  float* a = GetAtmosphericFogSettings().values;
  const float values[8] = {0.25f, 0.5f, 3.0f, 4.0f, 5.0f, 10.0f, 2.0f, 0.75f};
  std::copy(values, values + 8, a);
  RendererState& r = Renderer();
  r.render_camera.eye[1] = 14.0f;
  r.render_camera.far_z = 900.0f;
  r.view.scale = 1.0f;
  FogSources s;
  s.wind_direction[0] = 0.6f;
  s.wind_direction[1] = -0.8f;
  s.setting_g = 1.5f;
  float block[24];
  std::fill(block, block + 24, -1.0f);
  WriteFogConstants(s, block);
  const auto bits = [&] {
    uint32_t v;
    std::memcpy(&v, &block[3], 4);
    return v;
  };
  EXPECT_EQ(block[0], 0.6f);
  EXPECT_EQ(block[1], -0.8f);
  EXPECT_EQ(block[2], -1.0f);  // 408-411 stay as they were
  EXPECT_EQ(bits(), kFogBitVolumetric | kFogBitSecondFlag | kFogBitLookup);
  EXPECT_EQ(block[4], 0.25f);
  EXPECT_EQ(block[5], 0.5f);
  EXPECT_FLOAT_EQ(block[6], 2.0f * std::exp(-0.5f * (14.0f - 10.0f)));
  EXPECT_FLOAT_EQ(block[7], 0.25f);
  const float expected[] = {3.0f, 4.0f, 5.0f, 120.0f, 1.0f, 1.0f, 39.5f / 40, 22.5f / 23, 40.0f, 23.0f, 64.0f,
                            1.5f, 32.0f, 32.0f, 16.0f, 900.0f};
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(block[8 + i], expected[i]) << 432 + 4 * i;
  s.use_far_distance = 0;
  WriteFogConstants(s, block);
  EXPECT_EQ(block[23], 8000.0f);
  // The frame's constant fill writes the block into the lighting constants.
  RunFrame();
  EXPECT_EQ(DeferredLightingBuffer().data().fog[18], 64.0f);
}

}  // namespace
}  // namespace mirra
