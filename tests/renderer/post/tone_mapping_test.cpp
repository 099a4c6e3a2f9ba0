#include "renderer/post/tone_mapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "formats/environment_image_writer.h"
#include "graphics_device/texture_image.h"
#include "host/gpu/testing.h"
#include "host/os/testing.h"
#include "renderer/environment/environment_application.h"
#include "renderer/environment/post_process_texture_cache.h"
#include "renderer/environment/post_process_volume.h"
#include "renderer/support/frame_fixture.h"

namespace mirra {
namespace {

namespace gpu = host::gpu;
using renderer_testing::Serial;
using renderer_testing::Work;

uint32_t PixelProgram(const gpu::CapturedCall& c) { return c.state->shader_container[1]; }
uint32_t ComputeProgram(const gpu::CapturedCall& c) { return c.state->shader_container[2]; }
uint32_t Program(const gpu::CapturedCall& c) {
  return c.kind == gpu::CallKind::kDispatch ? ComputeProgram(c) : PixelProgram(c);
}

template <class T>
T ConstantAt(const gpu::CapturedCall& c, uint32_t stage, uint32_t slot, uint32_t offset) {
  const std::vector<uint8_t>& bytes = c.state->constant_bytes[stage][slot];
  T value{};
  if (offset + sizeof(T) <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

float ReadFloat(const qor::gfx::ColorBuffer& b) {
  const std::vector<uint8_t> bytes = gpu::testing::ReadSubresource(b.resource, 0);
  float v = 0.0f;
  if (bytes.size() >= 4) std::memcpy(&v, bytes.data(), 4);
  return v;
}

// The work of the frame from the first luminance draw on.
std::vector<gpu::CapturedCall> PostWork(const std::vector<gpu::CapturedCall>& calls) {
  std::vector<gpu::CapturedCall> work = Work(calls);
  for (size_t i = 0; i < work.size(); ++i) {
    const uint32_t p = Program(work[i]);
    if (p == kDownsample4x4CalcLuminanceProgram || p == kBloomThresholdProgram)
      return std::vector<gpu::CapturedCall>(work.begin() + static_cast<std::ptrdiff_t>(i), work.end());
  }
  return {};
}

TEST(ToneMappingSizes, TheChainIsCappedAt1920WideAndEveryLevelIsAtLeastOne) {
  struct Case {
    uint32_t w, h, cw, ch;
  };
  for (const Case& k : {Case{2560, 1440, 1920, 1080}, Case{1280, 720, 1280, 720}, Case{3840, 1000, 1920, 500},
                        Case{0, 0, 1, 1}}) {
    uint32_t cw = 0, ch = 0;
    ChainSize(k.w, k.h, &cw, &ch);
    EXPECT_EQ(cw, k.cw) << k.w;
    EXPECT_EQ(ch, k.ch) << k.w;
  }
  EXPECT_EQ(BloomLevelWidth(1920, 0), 960u);
  EXPECT_EQ(BloomLevelWidth(1080, 0), 540u);
  EXPECT_EQ(BloomLevelWidth(1920, 5), 30u);
  EXPECT_EQ(BloomLevelWidth(1080, 5), 16u);
  EXPECT_EQ(BloomLevelWidth(20, 5), 1u);
  const uint32_t lw[6] = {480, 120, 60, 30, 15, 7}, lh[6] = {270, 67, 33, 16, 8, 4};
  for (uint32_t j = 0; j < 6; ++j) {
    EXPECT_EQ(LuminanceLevelSize(1920, j), lw[j]);
    EXPECT_EQ(LuminanceLevelSize(1080, j), lh[j]);
    EXPECT_EQ(LuminanceLevelSize(3, j), 1u);
  }
}

TEST(ToneMappingExposure, ModesGiveTheirExposureValues) {
  ToneMapSettings s;  // f/16, ISO 100, 1/125 s
  struct Case {
    uint16_t mode;
    float expected;
  };
  for (const Case& k : {Case{0, 0.0f}, Case{1, -16.0f}, Case{2, -15.23f}, Case{3, -14.74f}, Case{4, 7.0f}}) {
    s.exposure_mode = k.mode;
    EXPECT_NEAR(ExposureValue(s, 7.0f), k.expected, 0.005f) << k.mode;
  }
  // Indices outside the tables read the defaults.
  s.exposure_mode = 3;
  s.aperture_index = 23;
  s.iso_index = 4;
  s.shutter_index = 13;
  EXPECT_NEAR(ExposureValue(s, 0.0f), -14.74f, 0.005f);
}

TEST(ToneMappingEnvironment, TheExposureGroupTakesDefaultsForOutOfRangeFields) {
  RegisterToneMappingGroups();
  ToneMapping& t = GetToneMapping();
  t.settings = ToneMapSettings();
  EnvironmentParameters& block = PostProcessVolumes().current;
  block.Reset();
  ExposureSection& e = block.exposure;
  struct Case {
    uint16_t op, aperture, iso, shutter;
    uint16_t want_op, want_aperture, want_iso, want_shutter;
  };
  for (const Case& k : {Case{5, 22, 3, 12, 5, 22, 3, 12}, Case{6, 23, 4, 13, 0, 19, 0, 7},
                        Case{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, 19, 0, 7}}) {
    e.tone_map_operator = k.op;
    e.exposure_mode = 2;
    e.aperture_index = k.aperture;
    e.iso_index = k.iso;
    e.shutter_index = k.shutter;
    e.exposure_value = -3.0f;
    t.dirty = 0;
    ApplyEnvironmentChanges(kGroupExposure);
    EXPECT_EQ(t.settings.tone_map_operator, k.want_op);
    EXPECT_EQ(t.settings.aperture_index, k.want_aperture);
    EXPECT_EQ(t.settings.iso_index, k.want_iso);
    EXPECT_EQ(t.settings.shutter_index, k.want_shutter);
    EXPECT_EQ(t.settings.exposure_mode, 2);
    EXPECT_EQ(t.settings.manual_exposure, -3.0f);
    EXPECT_EQ(t.dirty, 1);
  }
  // Mode 0 takes the automatic values and keeps the camera; bloom values only with bloom.
  e.exposure_mode = 0;
  e.automatic[0] = 0.5f;
  e.automatic[3] = 20.0f;
  e.bloom = 0;
  e.bloom_values[0] = 9.0f;
  e.second_tone_map = 1;
  ApplyEnvironmentChanges(kGroupExposure);
  EXPECT_EQ(t.settings.exposure_mode, 0);
  EXPECT_EQ(t.settings.adaptation_speed, 0.5f);
  EXPECT_EQ(t.settings.maximum_luminance, 20.0f);
  EXPECT_EQ(t.settings.bloom, 0);
  EXPECT_EQ(t.settings.bloom_threshold, 4.0f);  // the earlier block's value
  EXPECT_EQ(t.settings.second_tone_map, 1);
  block.Reset();
  t.settings = ToneMapSettings();
}

class ToneMappingTest : public renderer_testing::FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    if (HasFatalFailure()) return;
    Create(64, 64);
  }
  void ReleaseResources() override {
    if (grading_.texture_id != 0) grading_.texture.Release();
    FrameFixture::ReleaseResources();
  }
  void MakeGrading(uint32_t id) {
    const std::vector<uint8_t> image = formats::BuildLookupTexture(id);
    grading_.texture.Release();
    qor::gfx::CreateTextureFromImage(grading_.texture, image.data(), image.size(), 0);
    grading_.texture_id = id;
  }
  PostProcessTexture grading_;
};

TEST_F(ToneMappingTest, AFrameMeasuresAdaptsBloomsAndCompositesInOrder) {
  ResizeLuminanceChain(2560, 1440);
  ToneMapping& t = GetToneMapping();
  ASSERT_EQ(t.chain_width, 1920u);
  ASSERT_EQ(t.chain_height, 1080u);
  const std::vector<gpu::CapturedCall> work = PostWork(RunFrame());
  std::vector<uint32_t> programs;
  for (const gpu::CapturedCall& c : work) programs.push_back(Program(c));
  std::vector<uint32_t> expected = {kDownsample4x4CalcLuminanceProgram, kDownsample4x4LuminanceProgram};
  for (int i = 0; i < 4; ++i) expected.push_back(kDownsample2x2LuminanceProgram);
  expected.push_back(kAdaptLuminanceCompute);
  expected.push_back(kBloomThresholdProgram);
  for (int i = 0; i < 5; ++i) expected.push_back(kBloomScaleProgram);
  // Levels 5-1 wide, level 5 without the add, level 0 narrow.
  expected.insert(expected.end(), {kWeightedSumPrograms[0], kWeightedSumPrograms[2]});
  for (int i = 0; i < 4; ++i) expected.insert(expected.end(), {kWeightedSumPrograms[0], kWeightedSumPrograms[4]});
  expected.insert(expected.end(), {kWeightedSumPrograms[1], kWeightedSumPrograms[5]});
  expected.push_back(kMirraToneMapProgram);  // the environment's operator 4
  ASSERT_EQ(programs, expected);

  // Luminance viewports shrink by 4, 4, 2, 2, 2, 2.
  const uint32_t lw[6] = {480, 120, 60, 30, 15, 7};
  for (uint32_t j = 0; j < 6; ++j) EXPECT_EQ(work[j].state->viewport.width, static_cast<float>(lw[j])) << j;
  // The adaptation reads E[0] and writes E[1]; afterwards E[1] is this frame's exposure,
  // which bloom and the composite read.
  const gpu::CapturedCall& adapt = work[6];
  EXPECT_EQ(adapt.state->shader_resources[2][1], Serial(t.exposure[0].shader_view));
  EXPECT_EQ(adapt.state->unordered_access[1], Serial(t.exposure[1].unordered_view));
  EXPECT_EQ(t.exposure_index, 1);
  EXPECT_EQ(work[7].state->shader_resources[1][1], Serial(t.exposure[1].shader_view));
  EXPECT_EQ(work.back().state->shader_resources[1][1], Serial(t.exposure[1].shader_view));
  EXPECT_EQ(work.back().state->shader_resources[1][2], Serial(t.bloom[0][0].shader_view));
  // Blur steps: level 5 first (30 wide, radius 10 / 10), level 1 is 1.5 / 480, level 0
  // horizontal 1 / 960 and vertical 1 / 540.
  const float step5 = ConstantAt<float>(work[13], 1, 0, 12);
  EXPECT_FLOAT_EQ(step5, 1.0f / 30.0f);
  EXPECT_FLOAT_EQ(ConstantAt<float>(work[21], 1, 0, 12), 1.5f / 480.0f);
  EXPECT_FLOAT_EQ(ConstantAt<float>(work[23], 1, 0, 12), 1.0f / 960.0f);
  EXPECT_FLOAT_EQ(ConstantAt<float>(work[24], 1, 0, 12), 1.0f / 540.0f);
  EXPECT_FLOAT_EQ(ConstantAt<float>(work[23], 1, 0, 0), 1.0f);
  EXPECT_FLOAT_EQ(ConstantAt<float>(work[24], 1, 0, 0), 0.05f);
  // The vertical add pass of level 0 adds level 1.
  EXPECT_EQ(work[24].state->shader_resources[1][1], Serial(t.bloom[1][0].shader_view));
  EXPECT_EQ(work[24].state->render_targets[0], Serial(t.bloom[0][0].render_target_view));
}

TEST_F(ToneMappingTest, ExposureTargetsStartAtTheirClearAndAlternateThroughTheAdaptation) {
  ToneMapping& t = GetToneMapping();
  RunFrame();
  // Without an adaptation kernel both exposures keep the clear value.
  EXPECT_EQ(ReadFloat(t.exposure[0]), kExposureClearValue);
  EXPECT_EQ(ReadFloat(t.exposure[1]), kExposureClearValue);
  EXPECT_EQ(t.exposure_clear_pending, 0);
  // A stand-in adaptation that doubles the exposure it reads into the other target.
  gpu::testing::SetComputeKernel(kAdaptLuminanceCompute, [](const gpu::KernelViews& v) {
    ASSERT_GE(v.resources[1].size, 4u);
    ASSERT_GE(v.unordered[1].size, 4u);
    float e;
    std::memcpy(&e, v.resources[1].data, 4);
    e *= 2.0f;
    std::memcpy(v.unordered[1].data, &e, 4);
  });
  RunFrame();
  RunFrame();
  EXPECT_EQ(ReadFloat(t.exposure[t.exposure_index]), 4.0f * kExposureClearValue);
  EXPECT_EQ(ReadFloat(t.exposure[t.exposure_index ^ 1]), 2.0f * kExposureClearValue);
}

TEST_F(ToneMappingTest, ToneMappingOffResolvesGammaOnlyAndTurningItOnResetsAdaptationOnce) {
  ToneMapping& t = GetToneMapping();
  RunFrame();
  t.settings.enabled = 0;
  std::vector<gpu::CapturedCall> work = PostWork(RunFrame());
  ASSERT_EQ(work.size(), 19u);  // no measurement: bloom, then the gamma-only resolve
  EXPECT_EQ(PixelProgram(work[0]), kBloomThresholdProgram);
  EXPECT_EQ(PixelProgram(work.back()), kResolveGammaProgram);
  const uint8_t index = t.exposure_index;
  t.settings.enabled = 1;
  const auto resets = [](const std::vector<gpu::CapturedCall>& w) {
    uint32_t n = 0;
    for (const gpu::CapturedCall& c : w) n += Program(c) == kResetAdaptationCompute ? 1 : 0;
    return n;
  };
  work = PostWork(RunFrame());
  ASSERT_EQ(resets(work), 1u);
  EXPECT_EQ(Program(work[6]), kResetAdaptationCompute);
  EXPECT_EQ(work[6].state->unordered_access[0], Serial(t.adapted_luminance.unordered_view));
  EXPECT_EQ(Program(work[7]), kAdaptLuminanceCompute);
  EXPECT_NE(t.exposure_index, index);
  EXPECT_EQ(resets(PostWork(RunFrame())), 0u);
}

TEST_F(ToneMappingTest, TheOperatorSelectsItsProgramAndBloomOffSkipsBloom) {
  ToneMapping& t = GetToneMapping();
  const uint32_t expected[6] = {kMirraToneMapProgram, kMirraToneMapProgram, kMirraToneMapProgram,
                                kACESToneMapProgram,  kMirraToneMapProgram, kLinearToneMapProgram};
  RunFrame();
  for (uint16_t op = 0; op < 6; ++op) {
    t.settings.tone_map_operator = op;
    const std::vector<gpu::CapturedCall> work = PostWork(RunFrame());
    ASSERT_FALSE(work.empty());
    EXPECT_EQ(PixelProgram(work.back()), expected[op]) << op;
  }
  t.settings.bloom = 0;
  t.dirty = 1;
  const std::vector<gpu::CapturedCall> work = PostWork(RunFrame());
  ASSERT_EQ(work.size(), 8u);  // six luminance draws, the adaptation, the composite
  EXPECT_EQ(ConstantAt<uint32_t>(work.back(), 1, 0, 16) & 1u, 0u);
}

TEST_F(ToneMappingTest, ToneMapParamHoldsTheSettingsAndIsRebuiltOnlyOnAChange) {
  ToneMapping& t = GetToneMapping();
  RunFrame();
  ToneMapSettings& s = t.settings;
  s.adaptation_speed = 0.5f;
  s.bloom_threshold = 2.5f;
  s.bloom_intensity = 0.75f;
  s.second_tone_map = 1;
  s.exposure_mode = 1;
  s.manual_exposure = -12.0f;
  s.minimum_luminance = 0.02f;
  s.exposure_compensation = 0.25f;
  s.maximum_luminance = 8.0f;
  t.display_gamma = 2.0f;
  const std::vector<gpu::CapturedCall> work = PostWork(RunFrame());
  ASSERT_FALSE(work.empty());
  const gpu::CapturedCall& c = work.back();
  const std::pair<uint32_t, float> fields[] = {{0, 0.05f},  {4, 0.5f},   {8, 0.75f},  {20, -12.0f},
                                               {24, 0.02f}, {28, 0.25f}, {32, 8.0f},  {36, 0.8f},
                                               {40, 0.19f}, {44, 0.1f},  {48, 1.3f},  {52, 300.0f},
                                               {56, 1000.0f}, {60, 0.5f}, {64, 1.0f}, {72, 63.5f / 64.0f}};
  for (const auto& [offset, value] : fields) EXPECT_FLOAT_EQ(ConstantAt<float>(c, 1, 0, offset), value) << offset;
  EXPECT_EQ(ConstantAt<uint32_t>(c, 1, 0, 16), 3u);  // bloom and the second flag; no grading texture
  // Equal settings, gamma and scale: nothing is rebuilt; a gamma change rebuilds.
  const qor::gfx::ColorBuffer& colour = *Renderer().current_colour;
  EXPECT_FALSE(UpdateToneMapConstants(Context(), colour, 1.0f));
  t.display_gamma = 2.2f;
  EXPECT_TRUE(UpdateToneMapConstants(Context(), colour, 1.0f));
  EXPECT_TRUE(UpdateToneMapConstants(Context(), colour, 0.8f));
  EXPECT_NEAR(t.constants.data().colour_uv[0], 51.0f / 64.0f, 1e-6f);
  Submit();
}

TEST_F(ToneMappingTest, TheGradingVolumeIsBakedOnlyWhenItsInputsChange) {
  ToneMapping& t = GetToneMapping();
  RunFrame();
  MakeGrading(0x44);
  ToneMapSettings& s = t.settings;
  const auto bakes = [&] {
    BakeGradingVolume(Context());
    std::vector<uint32_t> out;
    for (const gpu::CapturedCall& c : Work(Submit())) out.push_back(ComputeProgram(c));
    return out;
  };
  s.grading = 1;
  EXPECT_TRUE(bakes().empty());  // no texture A
  s.grading_a = &grading_;
  s.grading_weight = 0.25f;
  BakeGradingVolume(Context());
  const std::vector<gpu::CapturedCall> first = Work(Submit());
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(ComputeProgram(first[0]), kGradingBakeCompute);
  EXPECT_EQ(first[0].args[0], 4u);
  EXPECT_EQ(first[0].state->unordered_access[0], Serial(t.grading_volume.unordered_view));
  EXPECT_EQ(ConstantAt<uint32_t>(first[0], 2, 0, 0), 4u);  // A's width and height
  EXPECT_EQ(ConstantAt<uint32_t>(first[0], 2, 0, 4), 4u);
  EXPECT_EQ(ConstantAt<float>(first[0], 2, 0, 8), 0.25f);
  EXPECT_TRUE(bakes().empty());
  s.grading_weight = 0.5f;
  EXPECT_EQ(bakes(), std::vector<uint32_t>{kGradingBakeCompute});
  s.grading_b = &grading_;
  EXPECT_EQ(bakes(), std::vector<uint32_t>{kGradingBakeBlendCompute});
  EXPECT_TRUE(bakes().empty());
  s.grading = 0;
  s.grading_weight = 0.75f;
  EXPECT_TRUE(bakes().empty());
  s = ToneMapSettings();
}

TEST_F(ToneMappingTest, TheSpecialScreenEffectFadesInAndOutOverThreeTenthsOfASecond) {
  host::os::testing::ScopedManualClock clock(1000);
  ToneMapping& t = GetToneMapping();
  const SpecialScreenEffect& e = t.effect;
  const auto advance = [&](int64_t ms) {
    host::os::testing::AdvanceClockMs(ms);
    AdvanceSpecialScreenEffect(Context(), 64, 32, 1.0f);
  };
  // Off: only the first upload, of zeros.
  advance(0);
  EXPECT_TRUE(t.effect_constants.created());
  EXPECT_EQ(t.effect_constants.data().intensity, 0.0f);
  SetSpecialScreenEffect(true);
  advance(150);
  EXPECT_NEAR(e.intensity, 0.5f, 1e-5f);
  advance(150);
  EXPECT_NEAR(e.intensity, 1.0f, 1e-6f);
  SetSpecialScreenEffect(true);  // already on: nothing changes
  advance(850);
  advance(850);
  EXPECT_NEAR(e.elapsed, 2.0f, 1e-5f);
  SetSpecialScreenEffect(false);
  advance(150);
  EXPECT_NEAR(e.intensity, 0.5f, 1e-4f);
  advance(150);
  EXPECT_NEAR(e.intensity, 0.0f, 1e-4f);
  EXPECT_NEAR(t.effect_constants.data().elapsed, 2.3f, 1e-4f);
  EXPECT_EQ(t.effect_constants.data().inverse_size[0], 1.0f / 64.0f);
  EXPECT_EQ(t.effect_constants.data().inverse_size[1], 1.0f / 32.0f);
  // Switching on again restarts the fade-in; a 2 s gap counts 1 s.
  SetSpecialScreenEffect(true);
  EXPECT_EQ(e.elapsed, 0.0f);
  advance(2000);
  EXPECT_NEAR(e.elapsed, 1.0f, 1e-6f);
  EXPECT_EQ(e.intensity, 1.0f);
  // Switched off during its fade-out and on again, it fades in from 0.
  SetSpecialScreenEffect(false);
  advance(100);
  SetSpecialScreenEffect(true);
  EXPECT_EQ(e.intensity, 0.0f);
  EXPECT_EQ(e.stop_time, -1.0f);
  Submit();
}

}  // namespace
}  // namespace mirra
