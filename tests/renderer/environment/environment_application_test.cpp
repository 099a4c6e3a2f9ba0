#include "renderer/environment/environment_application.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/gpu/testing.h"
#include "renderer/environment/environment_fixture.h"
#include "renderer/support/renderer_fixture.h"

namespace mirra {
namespace {

uint32_t& FogApplied() {
  static uint32_t count = 0;
  return count;
}

void CountFog(const EnvironmentParameters&) { ++FogApplied(); }

class ApplyTest : public environment_testing::VolumeTest {
 protected:
  void TearDown() override {
    RegisterEnvironmentGroup(7, nullptr);
    VolumeTest::TearDown();
  }
  const float eye_[3] = {0.0f, 0.0f, 0.0f};
};

TEST_F(ApplyTest, AFrameWithoutChangesAppliesNoGroup) {
  RegisterEnvironmentGroup(7, CountFog);
  FogApplied() = 0;
  EXPECT_EQ(ApplyFrameEnvironment(eye_, 0.016f), kBlendMask);
  EXPECT_EQ(FogApplied(), 1u);
  PostProcessVolumes().current.fog.c.value = 5.0f;  // only a reported change is copied
  EXPECT_EQ(ApplyFrameEnvironment(eye_, 0.016f), 0u);
  EXPECT_EQ(FogApplied(), 1u);
  EXPECT_EQ(ActiveEnvironment().fog.c.value, 1.0f);
}

TEST_F(ApplyTest, TheGlobalLightGroupSetsTheSunWithANormalisedDirection) {
  struct Case {
    float direction[3];
    float expected[3];
  } cases[] = {{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}}, {{0.0f, -3.0f, 4.0f}, {0.0f, -0.6f, 0.8f}}};
  for (const Case& c : cases) {
    EnvironmentParameters& current = PostProcessVolumes().current;
    std::memcpy(current.global_light.direction.direction, c.direction, sizeof c.direction);
    current.global_light.intensity = 7.0f;
    ApplyEnvironmentChanges(kGroupGlobalLight);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(Sun().direction[i], c.expected[i]);
    EXPECT_EQ(Sun().intensity, 7.0f);
  }
}

TEST_F(ApplyTest, TheStartupBaseHasTheCelLineOnAndExposureValueOne) {
  const EnvironmentParameters base = StartupBaseEnvironment();
  EXPECT_EQ(base.cel_line.enabled, 1);
  EXPECT_EQ(base.exposure.exposure_value, 1.0f);
  SetBaseEnvironment(base);
  EXPECT_EQ(ApplyFrameEnvironment(eye_, 0.016f), kResetMask);
  EXPECT_EQ(ActiveEnvironment().cel_line.enabled, 1);
}

class LightingConstantsTest : public renderer_testing::RendererFixture {
 protected:
  void SetUp() override {
    RendererFixture::SetUp();
    environment_testing::StartVolumes();
  }
  void ReleaseResources() override { environment_testing::StopVolumes(); }
};

TEST_F(LightingConstantsTest, TheUploadedBlockHoldsTheSunTheOutlineAndTheSkyLighting) {
  const float direction[3] = {0.0f, 0.0f, -2.0f}, colour[3] = {1.0f, 0.5f, 0.25f};
  ApplyGlobalLight(direction, colour, 4.0f);
  PostProcessVolumes().current.reflections.sky_lighting_intensity = 0.75f;
  ApplyEnvironmentChanges(kGroupReflections);
  SkyLighting& sky = SkyLightingState();
  for (int v = 0; v < 4; ++v)
    for (int a = 0; a < 3; ++a) sky.vectors[v][a] = static_cast<float>(10 * v + a);
  FillFrameLightingConstants();
  DeferredLightingBuffer().Upload(Context());
  Submit();
  const std::vector<uint8_t> bytes = host::gpu::testing::ReadSubresource(DeferredLightingBuffer().buffer().resource, 0);
  ASSERT_EQ(bytes.size(), 512u);
  auto f = [&](uint32_t at) {
    float v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  EXPECT_EQ(f(0), 6.1035156e-5f);
  EXPECT_EQ(f(4), 1.0f);
  EXPECT_EQ(f(32), 0.0f);
  EXPECT_EQ(f(36), 0.0f);
  EXPECT_EQ(f(40), -1.0f);
  EXPECT_EQ(f(48), 4.0f);
  EXPECT_EQ(f(52), 2.0f);
  EXPECT_EQ(f(56), 1.0f);
  EXPECT_EQ(f(60), 1.0f);  // the default block's second cel-line switch
  EXPECT_EQ(f(344), 0.0f);  // no local-light shadow maps
  EXPECT_EQ(f(348), 0.75f);
  const float transposed[12] = {0, 10, 20, 30, 1, 11, 21, 31, 2, 12, 22, 32};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(f(352 + 4 * i), transposed[i]) << i;
}

}  // namespace
}  // namespace mirra
