#include "renderer/clouds/clouds.h"

#include <gtest/gtest.h>

#include <cstring>

#include "formats/environment_image_writer.h"
#include "renderer/atmosphere/atmosphere.h"
#include "renderer/clouds/noise_volumes.h"
#include "renderer/environment/environment_application.h"
#include "renderer/environment/light_set.h"
#include "renderer/environment/post_process_volume.h"
#include "renderer/frame/depth_derivatives.h"
#include "renderer/frame/scene_targets.h"
#include "renderer/post/post_fixture.h"

namespace mirra {
namespace {

namespace gpu = host::gpu;
using post_testing::OfProgram;
using post_testing::Read;
using post_testing::Work;
using renderer_testing::Serial;

TEST(CloudSizes, TargetsFollowTheMainTargetAndKeepOnePixel) {
  const struct {
    uint32_t w, h, march[2], history[2];
  } cases[] = {{1920, 1080, {240, 135}, {960, 540}},
               {320, 180, {40, 22}, {160, 90}},
               {7, 3, {1, 1}, {3, 1}},
               {1, 1, {1, 1}, {1, 1}}};
  for (const auto& k : cases) {
    const CloudTargetSize s = CloudTargetSizes(k.w, k.h);
    EXPECT_EQ(s.march[0], k.march[0]) << k.w << "x" << k.h;
    EXPECT_EQ(s.march[1], k.march[1]) << k.w << "x" << k.h;
    EXPECT_EQ(s.history[0], k.history[0]) << k.w << "x" << k.h;
    EXPECT_EQ(s.history[1], k.history[1]) << k.w << "x" << k.h;
  }
}

TEST(CloudJitter, RadicalInverseInBaseThreeAndThePixelOrder) {
  const struct {
    uint32_t index;
    float value;
  } cases[] = {{0, 0.0f}, {1, 1.0f / 3}, {2, 2.0f / 3}, {3, 1.0f / 9}, {5, 0.7777778f}, {15, 2.0f / 9 + 1.0f / 27}};
  for (const auto& k : cases) EXPECT_FLOAT_EQ(RadicalInverseBase3(k.index), k.value) << k.index;
  // Every pixel of the 4 x 4 block comes once in 16 frames.
  bool seen[4][4] = {};
  for (uint32_t i = 0; i < kCloudFrameCount; ++i) {
    uint32_t xy[2];
    CloudPatternEntry(i, xy);
    ASSERT_LT(xy[0], 4u);
    ASSERT_LT(xy[1], 4u);
    EXPECT_FALSE(seen[xy[0]][xy[1]]) << i;
    seen[xy[0]][xy[1]] = true;
  }
}

class CloudTest : public post_testing::PostFixture {
 protected:
  void SetUp() override {
    PostFixture::SetUp();
    Create(64, 32);
    RunFrame();  // the noise volumes are generated on the first frame
  }
  void ReleaseResources() override {
    transmittance.Release();
    lookup.Release();
    fog_param.Release();
    PostFixture::ReleaseResources();
  }
  // Stand-ins of the atmosphere's tables and constants.
  void LinkAtmosphere() {
    const uint32_t f = qor::gfx::DxgiToEngineFormat(gpu::Format::kR16G16B16A16Float);
    transmittance.Create(f, 4, 4, 0, 1, 1, 1);
    lookup.CreateVolume(f, 4, 4, 2, 0, 1);
    fog_param.Upload(Context());
    CloudLinks& l = GetClouds().links;
    const AtmosphereState& a = GetAtmosphere();
    l.march_below = a.cloud_march_below_program;
    l.march_above = a.cloud_march_above_program;
    l.history_program = a.cloud_history_program;
    l.composite = a.fog_cloud_composite_program;
    l.transmittance = &transmittance;
    l.lookup_volume = &lookup;
    l.atmospheric_fog_param = &fog_param.buffer();
  }
  // Clouds on with the first texture and the atmosphere, targets for w x h, the
  // unjittered view at `scale`.
  void Enable(uint32_t w, uint32_t h, float scale = 1.0f) {
    CloudState& s = GetClouds();
    LinkAtmosphere();
    s.enabled = 1;
    const std::vector<uint8_t> image = formats::BuildLookupTexture(0x71);
    SetCloudTexture(0, image.data(), image.size());
    ResizeClouds(w, h);
    MakeBuffers(w / 2 > 0 ? w / 2 : 1, h / 2 > 0 ? h / 2 : 1);
    qor::gfxt::SceneView& v = Renderer().unjittered_view;
    v.scale = v.previous_scale = scale;
    Submit();
  }
  std::vector<uint8_t> Params() {
    UpdateCloudParams(Context(), Renderer().sun, 2.0f);
    Submit();
    CloudState& s = GetClouds();
    std::vector<uint8_t> bytes(sizeof(CloudParam));
    std::memcpy(bytes.data(), &s.params.data(), bytes.size());
    return bytes;
  }
  static uint32_t Clears(const std::vector<gpu::CapturedCall>& calls, const qor::gfx::ColorBuffer& target) {
    uint32_t n = 0;
    for (const gpu::CapturedCall& c : calls)
      n += c.kind == gpu::CallKind::kClearRenderTarget && c.target == Serial(target.render_target_view);
    return n;
  }
  struct FogParamBytes {
    float values[60];
  };
  qor::gfxt::RendererConstantBuffer<FogParamBytes> fog_param{"AtmosphericFogParam"};
  qor::gfx::ColorBuffer transmittance, lookup;
};

TEST_F(CloudTest, MarchAndHistoryRunAtTheirSizesWithTheirInputs) {
  Enable(1920, 1080);
  CloudState& s = GetClouds();
  ASSERT_EQ(s.march.width, 240u);
  ASSERT_EQ(s.history[1].height, 540u);
  RenderClouds(Context(), depth);
  const std::vector<gpu::CapturedCall> calls = Submit();
  const std::vector<gpu::CapturedCall> work = Work(calls);
  ASSERT_EQ(work.size(), 2u);
  const gpu::BoundState& m = *work[0].state;
  EXPECT_EQ(m.shader_container[2], kCloudMarchBelowCompute);
  EXPECT_EQ((std::vector<uint32_t>{work[0].args[0], work[0].args[1], work[0].args[2]}),
            (std::vector<uint32_t>{30, 17, 1}));
  EXPECT_EQ(m.unordered_access[0], Serial(s.march.unordered_view));
  const NoiseVolumes& n = GetNoiseVolumes();
  const qor::gfx::GPUResource* inputs[8] = {nullptr, &n.base_cloud, &n.cloud_detail, &n.cloud_weather,
                                            nullptr, nullptr,       &s.textures[0],  &depth};
  for (int i = 1; i < 8; ++i) {
    if (inputs[i] == nullptr) continue;
    EXPECT_EQ(m.shader_resources[2][i], Serial(inputs[i]->shader_view)) << i;
  }
  EXPECT_EQ(m.constant_bytes[2][1].size(), sizeof(CloudParam));
  EXPECT_EQ(m.constant_bytes[2][3].size(), sizeof(DeferredLightingConstants));
  // The history index flipped to 1: history 1 is written from the march and history 0.
  const gpu::BoundState& h = *work[1].state;
  EXPECT_EQ(h.shader_container[2], kCloudHistoryCompute);
  EXPECT_EQ((std::vector<uint32_t>{work[1].args[0], work[1].args[1], work[1].args[2]}),
            (std::vector<uint32_t>{120, 68, 1}));
  EXPECT_EQ(h.unordered_access[0], Serial(s.history[1].unordered_view));
  EXPECT_EQ(h.shader_resources[2][0], Serial(s.march.shader_view));
  EXPECT_EQ(h.shader_resources[2][1], Serial(s.history[0].shader_view));
  // Only the first frame after the targets were made clears the previous history.
  EXPECT_EQ(Clears(calls, s.history[0]), 1u);
  RenderClouds(Context(), depth);
  const std::vector<gpu::CapturedCall> second = Submit();
  EXPECT_EQ(Clears(second, s.history[0]) + Clears(second, s.history[1]), 0u);
  EXPECT_EQ(OfProgram(second, kCloudHistoryCompute).at(0).state->unordered_access[0],
            Serial(s.history[0].unordered_view));
  // A resize starts the history over.
  ResizeClouds(64, 32);
  RenderClouds(Context(), depth);
  const std::vector<gpu::CapturedCall> after = Submit();
  EXPECT_EQ(Clears(after, s.history[0]), 1u);
  EXPECT_EQ(Clears(after, s.history[1]), 0u);
}

TEST_F(CloudTest, TheMarchFromAboveTheBaseIsChosenByTheCameraHeight) {
  Enable(64, 32);
  const struct {
    float base, height;
    uint32_t program;
  } cases[] = {{0.0f, 1500.1f, kCloudMarchAboveCompute},
               {0.0f, 1500.0f, kCloudMarchBelowCompute},
               {100.0f, 1600.1f, kCloudMarchAboveCompute},
               {100.0f, 1500.1f, kCloudMarchBelowCompute}};
  for (const auto& k : cases) {
    GetClouds().links.environment_base_height = k.base;
    Renderer().render_camera.eye[1] = k.height;
    UpdateCloudParams(Context(), Renderer().sun, 0.0f);
    RenderClouds(Context(), depth);
    const std::vector<gpu::CapturedCall> work = Work(Submit());
    ASSERT_EQ(work.size(), 2u) << k.height;
    EXPECT_EQ(work[0].state->shader_container[2], k.program) << k.base << " " << k.height;
  }
}

// The clouds run the programs the atmosphere looked up: without its history program
// nothing is marched.
TEST_F(CloudTest, TheCloudsRunTheAtmospheresPrograms) {
  Enable(64, 32);
  AtmosphereState& a = GetAtmosphere();
  ASSERT_NE(a.cloud_history_program, nullptr);
  CloudLinks real;
  LinkAtmosphereToClouds(real);
  EXPECT_EQ(real.march_below, a.cloud_march_below_program);
  EXPECT_EQ(real.march_above, a.cloud_march_above_program);
  EXPECT_EQ(real.history_program, a.cloud_history_program);
  EXPECT_EQ(real.composite, a.fog_cloud_composite_program);
  const qor::gfx::ComputeShader* history = a.cloud_history_program;
  a.cloud_history_program = nullptr;
  LinkAtmosphereToClouds(real);
  GetClouds().links.history_program = real.history_program;
  RenderClouds(Context(), depth);
  EXPECT_TRUE(Work(Submit()).empty());
  a.cloud_history_program = history;
}

TEST_F(CloudTest, DisabledOrWithoutTheFirstTextureNothingIsMarched) {
  Enable(64, 32);
  CloudState& s = GetClouds();
  s.enabled = 0;
  RenderClouds(Context(), depth);
  EXPECT_TRUE(Work(Submit()).empty());
  s.enabled = 1;
  SetCloudTexture(0, "not an image", 12);
  EXPECT_EQ(s.textures[0].resource, nullptr);
  RenderClouds(Context(), depth);
  EXPECT_TRUE(Work(Submit()).empty());
  EXPECT_TRUE(s.params.created());
  // Without the atmosphere's tables neither the march nor the composite runs.
  const std::vector<uint8_t> image = formats::BuildLookupTexture(0x74);
  SetCloudTexture(0, image.data(), image.size());
  s.links.transmittance = nullptr;
  s.links.first_fog_flag = s.links.second_fog_flag = 1;
  RenderClouds(Context(), depth);
  EXPECT_FALSE(ApplyFogAndClouds(Context(), second, colour, depth));
  EXPECT_TRUE(Work(Submit()).empty());
}

TEST_F(CloudTest, TheLightSetAndTheFogGroupSwitchTheClouds) {
  formats::LightSetFileDesc d;
  std::string error;
  // The second block is not a texture image.
  ASSERT_TRUE(formats::ParseLightSetText("texture_block 1 0x72\nblock 2 3\n", &d, &error)) << error;
  const std::vector<uint8_t> image = formats::WriteLightSetFile(d);
  ApplyLightSet(image.data(), image.size());
  CloudState& s = GetClouds();
  EXPECT_NE(s.textures[0].resource, nullptr);
  EXPECT_EQ(s.textures[1].resource, nullptr);
  EXPECT_EQ(s.enabled, 0);
  for (uint8_t on : {1, 0, 1}) {
    PostProcessVolumes().current.fog.e.enabled = on;
    ApplyEnvironmentChanges(kGroupFog);
    EXPECT_EQ(s.enabled, on);
  }
}

TEST_F(CloudTest, ParameterBlockFollowsTheFrameState) {
  Enable(64, 32, 0.5f);
  CloudState& s = GetClouds();
  s.frame_index = 5;
  Renderer().sun = {{0.0f, -1.0f, 0.0f}, {1.0f, 0.5f, 0.25f}, 8.0f};
  Renderer().render_camera.reversed_depth = 1;
  std::vector<uint8_t> p = Params();
  EXPECT_FLOAT_EQ(Read<float>(p, 44), 0.7777778f);
  EXPECT_EQ(Read<uint32_t>(p, 80), 2u);
  EXPECT_EQ(Read<uint32_t>(p, 84), 3u);
  EXPECT_EQ(s.frame_index, 6u);
  EXPECT_EQ(Read<float>(p, 40), 0.0f);
  EXPECT_EQ(Read<float>(p, 4), -1.0f);
  EXPECT_EQ(Read<float>(p, 16), 8.0f);
  EXPECT_EQ(Read<float>(p, 24), 2.0f);
  EXPECT_EQ(Read<float>(p, 88), 30.0f);  // 1 x 15 x 2 s
  EXPECT_EQ(Read<float>(p, 92), 0.0f);
  // Half scale: march 8 x 4 renders 4 x 2, the history 32 x 16 renders 16 x 8.
  const struct {
    size_t offset;
    float value;
  } fields[] = {{12, 0.1f},       {28, 0.73f},     {32, 0.15f},        {36, 1.4f},           {48, 1.0f},
                {52, 0.15f},      {56, 1.0f},      {60, 1.0f},         {64, 6360000.0f},     {68, 1500.0f},
                {72, 2000.0f},    {76, 40000.0f},  {96, 16.0f},        {100, 8.0f},          {104, 1.0f / 16},
                {108, 1.0f / 8},  {112, 0.15f},    {116, 1.0f},        {120, 0.0f},          {124, 0.0f},
                {128, 0.5f},      {132, 0.5f},     {136, 3.5f / 8},    {140, 1.5f / 4},      {144, 0.5f},
                {152, 15.5f / 32}, {156, 7.5f / 16}, {160, 0.5f},      {172, 7.5f / 16}};
  for (const auto& f : fields) EXPECT_FLOAT_EQ(Read<float>(p, f.offset), f.value) << f.offset;
  // The frame index wraps after 16 frames; forward depth gives 1.
  Renderer().render_camera.reversed_depth = 0;
  for (int i = 0; i < 10; ++i) p = Params();
  EXPECT_EQ(s.frame_index, 0u);
  EXPECT_EQ(Read<float>(p, 40), 1.0f);
  EXPECT_EQ(Read<uint32_t>(p, 80), 0u);
}

TEST_F(CloudTest, NoiseIsGeneratedOnceFromTheFixedBlocks) {
  // The fixture's first frame generated the volumes; later frames do not.
  EXPECT_EQ(GetNoiseVolumes().pending, 0);
  EXPECT_TRUE(OfProgram(RunFrame(), kBaseCloudNoiseCompute).empty());
  CreateNoiseVolumes();
  GenerateNoiseVolumes(Context());
  const std::vector<gpu::CapturedCall> work = Work(Submit());
  ASSERT_EQ(work.size(), 4u);
  const NoiseVolumes& n = GetNoiseVolumes();
  const uint32_t f1 = 0x3F800000;  // 1.0f
  const auto bits = [](float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return u;
  };
  const struct {
    uint32_t program;
    const qor::gfx::ColorBuffer* volume;
    uint32_t groups[3];
    std::vector<uint32_t> words;
  } cases[] = {
      {kBaseCloudNoiseCompute, &n.base_cloud, {8, 8, 8},
       {7, bits(0.55f), 2, bits(0.05f), 8, 19, 32, f1, bits(0.34f), 12, 19, 25, 30, 37, f1, bits(0.324f)}},
      {kCloudDetailNoiseCompute, &n.cloud_detail, {4, 4, 4}, {4, 6, 9, 18, 21, 23, 26, 27, 29, 0, 0, 0}},
      {kCloudWeatherNoiseCompute, &n.cloud_weather, {64, 64, 1},
       {0, 35, bits(0.5f), 2, bits(0.085f), 10, 0, 0, 8, bits(0.5f), 2, bits(0.2f), bits(0.25f), bits(0.45f), 0, 0}},
      {kFogNoiseCompute, &n.fog, {8, 8, 8},
       {7, bits(0.5f), 2, bits(0.05f), f1, bits(0.3f), bits(0.05f), bits(0.36f)}},
  };
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const gpu::BoundState& s = *work[i].state;
    EXPECT_EQ(s.shader_container[2], cases[i].program);
    EXPECT_EQ(s.unordered_access[0], Serial(cases[i].volume->unordered_view));
    for (int a = 0; a < 3; ++a) EXPECT_EQ(work[i].args[a], cases[i].groups[a]) << a;
    const std::vector<uint8_t>& bytes = s.constant_bytes[2][0];
    ASSERT_EQ(bytes.size(), 4 * cases[i].words.size());
    for (size_t w = 0; w < cases[i].words.size(); ++w) EXPECT_EQ(Read<uint32_t>(bytes, 4 * w), cases[i].words[w]) << w;
  }
  EXPECT_EQ(n.base_cloud.depth, 64u);
  EXPECT_EQ(n.cloud_weather.width, 1024u);
}

TEST_F(CloudTest, TheCompositeDrawsWhenAnyFogOrTheCloudsApply) {
  Enable(64, 32);
  CloudState& s = GetClouds();
  struct Case {
    const char* name;
    uint8_t first, second, atmospheric, lookup, volumetric, clouds;
    bool drawn;
  };
  const Case cases[] = {
      {"nothing on", 1, 0, 0, 0, 0, 0, false},
      {"first flag clear", 0, 1, 1, 1, 1, 1, false},
      {"volumetric fog", 1, 0, 0, 0, 1, 0, true},
      {"second flag", 1, 1, 0, 0, 0, 0, true},
      {"atmospheric fog alone", 1, 0, 1, 0, 0, 0, false},
      {"atmospheric fog with lookup", 1, 0, 1, 1, 0, 0, true},
      {"atmospheric fog with clouds", 1, 0, 1, 0, 0, 1, true},
      {"clouds without atmospheric fog", 1, 0, 0, 0, 0, 1, false},
  };
  for (const Case& k : cases) {
    s.links.first_fog_flag = k.first;
    s.links.second_fog_flag = k.second;
    s.links.atmospheric_fog_enabled = k.atmospheric;
    s.links.lookup_volume_enabled = k.lookup;
    s.links.volumetric_fog_active = k.volumetric;
    s.enabled = k.clouds;
    EXPECT_EQ(ApplyFogAndClouds(Context(), second, colour, depth), k.drawn) << k.name;
    const std::vector<gpu::CapturedCall> draws = OfProgram(Submit(), kFogAndCloudCompositeProgram);
    ASSERT_EQ(draws.size(), k.drawn ? 1u : 0u) << k.name;
    if (!k.drawn) continue;
    const gpu::BoundState& b = *draws[0].state;
    EXPECT_EQ(b.render_targets[0], Serial(second.render_target_view));
    EXPECT_EQ(b.shader_resources[1][0], Serial(depth.shader_view));
    EXPECT_EQ(b.shader_resources[1][1], Serial(GetSceneTargets().scene_depth.shader_view));
    EXPECT_EQ(b.shader_resources[1][3], Serial(colour.shader_view));
    EXPECT_EQ(b.shader_resources[1][5], Serial(s.history[s.history_index].shader_view));
    EXPECT_EQ(b.constant_bytes[1][3].size(), sizeof(CloudParam));
  }
}

TEST_F(CloudTest, TheFrameMarchesCloudsAndCompositesIntoTheSecondHdrTarget) {
  CloudState& s = GetClouds();
  LinkAtmosphere();
  s.enabled = 1;
  const std::vector<uint8_t> image = formats::BuildLookupTexture(0x73);
  SetCloudTexture(0, image.data(), image.size());
  s.links.first_fog_flag = 1;
  s.links.second_fog_flag = 1;
  const std::vector<gpu::CapturedCall> calls = RunFrame();
  const DepthTargets& d = GetDepthTargets();
  const std::vector<gpu::CapturedCall> march = OfProgram(calls, kCloudMarchBelowCompute);
  ASSERT_EQ(march.size(), 1u);
  EXPECT_EQ(march[0].state->shader_resources[2][7], Serial(d.half_linear_depth.shader_view));
  const std::vector<gpu::CapturedCall> composite = OfProgram(calls, kFogAndCloudCompositeProgram);
  ASSERT_EQ(composite.size(), 1u);
  const SceneTargets& t = GetSceneTargets();
  EXPECT_EQ(composite[0].state->render_targets[0], Serial(t.hdr[1].render_target_view));
  EXPECT_EQ(composite[0].state->shader_resources[1][3], Serial(t.hdr[0].shader_view));
  EXPECT_EQ(composite[0].state->shader_resources[1][0], Serial(d.linear_depth.shader_view));
}

}  // namespace
}  // namespace mirra
