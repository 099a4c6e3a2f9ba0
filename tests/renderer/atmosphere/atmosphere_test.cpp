#include "renderer/atmosphere/atmosphere.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "graphics_device/render_state.h"
#include "renderer/environment/environment_application.h"
#include "renderer/frame/scene_targets.h"
#include "renderer/lighting/deferred_lighting.h"
#include "renderer/support/frame_fixture.h"

namespace mirra {
namespace {

namespace gpu = host::gpu;
using renderer_testing::Serial;

// The draws and dispatches of one program (pixel program of draws, compute program of
// dispatches).
std::vector<gpu::CapturedCall> OfProgram(const std::vector<gpu::CapturedCall>& calls, uint32_t program) {
  std::vector<gpu::CapturedCall> out;
  for (const gpu::CapturedCall& c : renderer_testing::Work(calls)) {
    const uint32_t stage = c.kind == gpu::CallKind::kDispatch ? 2 : 1;
    if (c.state->shader_container[stage] == program) out.push_back(c);
  }
  return out;
}

constexpr uint32_t kPrecomputePrograms[] = {kTransmittanceProgram,      kDirectIrradianceProgram,
                                            kSingleScatteringProgram,   kCopyScatteringProgram,
                                            kScatteringDensityProgram,  kIndirectIrradianceProgram,
                                            kMultipleScatteringProgram, kAccumulateScatteringProgram};

size_t PrecomputeWork(const std::vector<gpu::CapturedCall>& calls) {
  size_t n = 0;
  for (uint32_t id : kPrecomputePrograms) n += OfProgram(calls, id).size();
  return n;
}

void ExpectGroups(const gpu::CapturedCall& c, uint32_t x, uint32_t y, uint32_t z) {
  EXPECT_EQ(c.args[0], x);
  EXPECT_EQ(c.args[1], y);
  EXPECT_EQ(c.args[2], z);
}

class AtmosphereTest : public renderer_testing::FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    Create(160, 90);
  }
};

TEST_F(AtmosphereTest, PrecomputesOnTheFirstFourFramesAndAgainOnlyAfterAChange) {
  const AtmosphereState& a = GetAtmosphere();
  std::vector<std::vector<gpu::CapturedCall>> frames;
  for (int i = 0; i < 6; ++i) frames.push_back(RunFrame());

  // Frame 1: the four first-order dispatches, each with the constants at slot 0.
  const uint32_t first[4][4] = {{kTransmittanceProgram, 16, 4, 1},
                                {kDirectIrradianceProgram, 4, 1, 1},
                                {kSingleScatteringProgram, 32, 16, 4},
                                {kCopyScatteringProgram, 32, 16, 4}};
  for (const auto& row : first) {
    SCOPED_TRACE(row[0]);
    const std::vector<gpu::CapturedCall> d = OfProgram(frames[0], row[0]);
    ASSERT_EQ(d.size(), 1u);
    ExpectGroups(d[0], row[1], row[2], row[3]);
    EXPECT_EQ(d[0].state->constant_buffers[2][0], Serial(a.params.buffer().resource));
  }
  // Delta volumes A and B are temporaries (gone by now): two distinct views.
  const gpu::BoundState& single = *OfProgram(frames[0], kSingleScatteringProgram)[0].state;
  EXPECT_NE(single.unordered_access[1], 0u);
  EXPECT_NE(single.unordered_access[1], single.unordered_access[0]);
  EXPECT_EQ(OfProgram(frames[0], kCopyScatteringProgram)[0].state->unordered_access[0],
            Serial(a.scattering.unordered_view));

  // Frames 2-4: one order each, with 32 additive slice draws, each into its own slice.
  for (int f = 1; f < 4; ++f) {
    SCOPED_TRACE(f);
    for (uint32_t id : {kScatteringDensityProgram, kMultipleScatteringProgram}) {
      const std::vector<gpu::CapturedCall> d = OfProgram(frames[f], id);
      ASSERT_EQ(d.size(), 1u);
      ExpectGroups(d[0], 32, 16, 4);
    }
    ExpectGroups(OfProgram(frames[f], kIndirectIrradianceProgram).at(0), 4, 1, 1);
    const std::vector<gpu::CapturedCall> slices = OfProgram(frames[f], kAccumulateScatteringProgram);
    ASSERT_EQ(slices.size(), 32u);
    for (uint32_t k = 0; k < 32; ++k) {
      EXPECT_EQ(slices[k].state->blend, Serial(qor::gfx::BlendAdditive()->get()));
      EXPECT_EQ(slices[k].state->viewport.width, 256.0f);
      const std::vector<uint8_t>& bytes = slices[k].state->constant_bytes[1][0];
      ASSERT_GE(bytes.size(), 8u);
      uint32_t slice = 0, first_order = 0;
      std::memcpy(&slice, bytes.data(), 4);
      std::memcpy(&first_order, bytes.data() + 4, 4);
      EXPECT_EQ(slice, k);
      EXPECT_EQ(first_order, f == 1 ? 1u : 0u);
    }
    EXPECT_NE(slices[0].state->render_targets[0], slices[31].state->render_targets[0]);
  }
  EXPECT_EQ(PrecomputeWork(frames[4]) + PrecomputeWork(frames[5]), 0u);
  EXPECT_EQ(a.step, 4u);
  EXPECT_EQ(a.irradiance.resource, nullptr) << "the temporaries go with the last step";

  // Equal settings keep the tables; a changed colour restarts the precomputation.
  const float colour[3] = {1.0f, 1.0f, 1.0f};
  SetAtmosphereSettings(0.5f, 0.5f, colour);
  EXPECT_EQ(PrecomputeWork(RunFrame()), 0u);
  const float other[3] = {1.0f, 0.9f, 1.0f};
  SetAtmosphereSettings(0.5f, 0.5f, other);
  EXPECT_EQ(a.step, 0u);
  EXPECT_EQ(OfProgram(RunFrame(), kTransmittanceProgram).size(), 1u);
}

TEST_F(AtmosphereTest, EachChangedSettingRestarts) {
  AtmosphereState& a = GetAtmosphere();
  const float c[3] = {1.0f, 1.0f, 1.0f};
  struct Case {
    float a, b;
    float c1;
    uint32_t step_after;
  };
  const Case cases[] = {{0.5f, 0.5f, 1.0f, 4}, {0.6f, 0.5f, 1.0f, 0}, {0.5f, 0.7f, 1.0f, 0}, {0.5f, 0.5f, 0.2f, 0}};
  for (const Case& k : cases) {
    SetAtmosphereSettings(0.5f, 0.5f, c);
    a.step = 4;
    const float colour[3] = {1.0f, k.c1, 1.0f};
    SetAtmosphereSettings(k.a, k.b, colour);
    EXPECT_EQ(a.step, k.step_after) << k.a << " " << k.b << " " << k.c1;
    EXPECT_EQ(a.setting_a, k.a);
    EXPECT_EQ(a.setting_b, k.b);
    EXPECT_EQ(a.colour_c[1], k.c1);
  }
}

TEST_F(AtmosphereTest, FogConstantsFollowTheSettingsTheSunAndTheCamera) {
  AtmosphereState& a = GetAtmosphere();
  a.base_height = 14.8f;
  a.setting_a = 0.25f;
  const SunRecord sun{{0.0f, -1.0f, 0.0f}, {1.0f, 0.5f, 0.25f}, 2.0f};
  struct Case {
    bool reversed;
    uint8_t use_far;
    float far_depth, end;
  };
  for (const Case& k : {Case{false, 1, 1.0f, 1000.0f}, Case{true, 0, 0.0f, 8000.0f}}) {
    Renderer().render_camera.reversed_depth = k.reversed ? 1 : 0;
    Renderer().render_camera.far_z = 1000.0f;
    a.use_far_distance = k.use_far;
    AtmosphericFogParam p{};
    FillAtmosphericFogParam(p, sun);
    EXPECT_EQ(p.far_depth, k.far_depth);
    EXPECT_EQ(p.fog_end_distance, k.end);
    EXPECT_EQ(p.far_distance, 1000.0f);
    EXPECT_EQ(p.first_order, 1u);
    EXPECT_EQ(p.setting_a16, 4.0f);
    EXPECT_EQ(p.setting_b2, 1.0f);
    EXPECT_EQ(p.setting_d, 20.0f);
    EXPECT_EQ(p.setting_g, 1.0f);
    EXPECT_EQ(p.base_height, 14.8f);
    EXPECT_EQ(p.sun_direction[1], -1.0f);
    EXPECT_EQ(p.lookup_size[0], 32u);
    EXPECT_EQ(p.lookup_size[2], 16u);
    // 2 pi (1 - cos 20 degrees) = 0.378922
    EXPECT_NEAR(p.sun_radiance[0], 2.0f / 0.378922f, 1e-3f);
    EXPECT_NEAR(p.sun_radiance[2], 0.5f / 0.378922f, 1e-3f);
  }
}

TEST_F(AtmosphereTest, LookupAndSkyBindTheTablesAndTheSkyDrawsOnlyFarPixels) {
  const AtmosphereState& a = GetAtmosphere();
  const std::vector<gpu::CapturedCall> calls = RunFrame();
  const std::vector<gpu::CapturedCall> lookup = OfProgram(calls, kAtmosphereLookupProgram);
  ASSERT_EQ(lookup.size(), 1u);
  ExpectGroups(lookup[0], 4, 4, 2);
  EXPECT_EQ(lookup[0].state->unordered_access[0], Serial(a.lookup.unordered_view));
  EXPECT_EQ(lookup[0].state->shader_resources[2][1], Serial(a.scattering.shader_view));

  const std::vector<gpu::CapturedCall> sky = OfProgram(calls, kProceduralSkyProgram);
  ASSERT_EQ(sky.size(), 1u);
  const SceneTargets& t = GetSceneTargets();
  EXPECT_EQ(sky[0].state->render_targets[0], Serial(t.hdr[0].render_target_view));
  EXPECT_EQ(sky[0].state->depth_stencil, Serial(t.scene_depth.depth_view));
  EXPECT_EQ(sky[0].state->depth_stencil_state, Serial(qor::gfx::DepthTestEqual()->get()));
  EXPECT_EQ(sky[0].state->blend, Serial(GetOpaqueRgbBlendState()->get()));
  EXPECT_EQ(sky[0].state->shader_resources[1][0], Serial(a.transmittance.shader_view));
  EXPECT_EQ(sky[0].state->constant_buffers[0][0], Serial(a.params.buffer().resource));

  // A sky texture takes the textured sky instead.
  const uint8_t texels[4] = {1, 2, 3, 4};
  SkyLightingState().texture.Create(texels, 48, 2, 2, 1, 1, 0);
  const std::vector<gpu::CapturedCall> textured = RunFrame();
  EXPECT_TRUE(OfProgram(textured, kProceduralSkyProgram).empty());
  EXPECT_EQ(OfProgram(textured, kEliminateSkyProjectionProgram).size(), 1u);
  SkyLightingState().texture.Release();

  // Switched off through the environment: no sky and, without the look-up switch, no
  // look-up volume.
  EnvironmentParameters env;
  env.atmosphere.enabled = 0;
  env.fog.c.enabled = 0;
  env.fog.c.value = 3.0f;
  ApplyAtmosphereGroup(env);
  ApplyAtmosphereFogGroup(env);
  EXPECT_EQ(a.setting_g, 3.0f);
  const std::vector<gpu::CapturedCall> off = RunFrame();
  EXPECT_TRUE(OfProgram(off, kProceduralSkyProgram).empty());
  EXPECT_TRUE(OfProgram(off, kAtmosphereLookupProgram).empty());
}

TEST_F(AtmosphereTest, TheAtmosphereGroupSetsTheSkySwitchAndTheSettings) {
  AtmosphereState& a = GetAtmosphere();
  a.step = 4;
  EnvironmentParameters env;
  env.atmosphere.values[0] = 0.75f;
  env.atmosphere.third = 0.5f;
  env.atmosphere.light_set_applied = 1;
  ApplyAtmosphereGroup(env);
  EXPECT_EQ(a.sky_enabled, 1u);
  EXPECT_EQ(a.setting_a, 0.75f);
  EXPECT_EQ(a.colour_c[2], 0.5f);
  EXPECT_EQ(a.light_set_marker, 1u);
  EXPECT_EQ(a.step, 0u);
}

}  // namespace
}  // namespace mirra
