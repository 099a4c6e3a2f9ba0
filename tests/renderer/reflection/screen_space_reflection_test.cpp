#include "renderer/reflection/screen_space_reflection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "formats/environment_image_writer.h"
#include "graphics_device/texture_image.h"
#include "host/gpu/testing.h"
#include "renderer/environment/environment_application.h"
#include "renderer/frame/depth_derivatives.h"
#include "renderer/frame/renderer_lifecycle.h"
#include "renderer/render_settings.h"
#include "renderer/frame/scene_targets.h"
#include "renderer/mesh/mesh_pass_state.h"
#include "renderer/reflection/reflection_frame.h"
#include "renderer/support/frame_fixture.h"

namespace mirra {
namespace {

namespace gpu = host::gpu;
using renderer_testing::Serial;
using renderer_testing::Work;

struct Size {
  uint32_t w, h;
  bool operator==(const Size&) const = default;
};
Size Of(const qor::gfx::ColorBuffer& b) { return {b.width, b.height}; }

class SSRTargetsTest : public renderer_testing::RendererFixture {
 protected:
  void ReleaseResources() override {
    ReleaseSSR();
    GetScreenSpaceReflection().quality = 0;
  }
  ScreenSpaceReflection& Make(int32_t quality, uint32_t w, uint32_t h) {
    ScreenSpaceReflection& s = GetScreenSpaceReflection();
    ReleaseSSRTargets();
    s.quality = quality;
    s.allocator = qor::memory::GlobalAllocator();
    CreateSSRTargets(w, h);
    return s;
  }
};

TEST_F(SSRTargetsTest, SizesFollowTheQualityOnA1080pScreen) {
  struct Case {
    int32_t quality;
    Size resolve, trace, history;
    uint32_t mips;
  };
  const Case cases[] = {{1, {960, 540}, {480, 270}, {960, 540}, 0},
                        {2, {960, 540}, {480, 270}, {1920, 1080}, 6},
                        {3, {960, 540}, {480, 270}, {1920, 1080}, 6},
                        {4, {1920, 1080}, {480, 270}, {1920, 1080}, 6}};
  for (const Case& k : cases) {
    ScreenSpaceReflection& s = Make(k.quality, 1920, 1080);
    EXPECT_EQ(Of(s.resolve), k.resolve) << k.quality;
    EXPECT_EQ(Of(s.trace), k.trace) << k.quality;
    EXPECT_EQ(Of(s.history[0]), k.history) << k.quality;
    EXPECT_EQ(Of(s.history[1]), k.history) << k.quality;
    EXPECT_EQ(s.blur_views.size(), k.mips) << k.quality;
    EXPECT_EQ(s.blur_temporaries.size(), k.mips) << k.quality;
    EXPECT_EQ(s.blur.resource != nullptr, k.mips != 0) << k.quality;
    EXPECT_EQ(s.clear_history, 1);
    EXPECT_EQ(s.history_index, 0);
  }
  // Quality 0 makes nothing.
  ScreenSpaceReflection& off = Make(0, 1920, 1080);
  EXPECT_EQ(off.trace.resource, nullptr);
}

TEST_F(SSRTargetsTest, TheBlurChainStopsGrowingAtOneQuarterOf1080pAndNoLevelIsEmpty) {
  struct Case {
    uint32_t w, h;
    Size base, last;
  };
  const Case cases[] = {{3840, 2160, {960, 540}, {30, 16}},
                        {1280, 720, {640, 360}, {20, 11}},
                        {1600, 900, {800, 450}, {25, 14}},
                        {1920, 16, {960, 8}, {30, 1}}};
  for (const Case& k : cases) {
    ScreenSpaceReflection& s = Make(2, k.w, k.h);
    ASSERT_EQ(s.blur_views.size(), 6u) << k.w << "x" << k.h;
    EXPECT_EQ(Of(s.blur), k.base) << k.w << "x" << k.h;
    EXPECT_EQ(s.blur.mip_count, 6u);
    EXPECT_EQ(Of(s.blur_views[5]), k.last) << k.w << "x" << k.h;
    EXPECT_EQ(Of(s.blur_temporaries[5]), k.last) << k.w << "x" << k.h;
  }
  // A tiny screen still gets a 1 x 1 trace target.
  ScreenSpaceReflection& tiny = Make(1, 3, 2);
  EXPECT_EQ(Of(tiny.trace), (Size{1, 1}));
}

TEST(SSRViewportRecord, UsedAreaAndLastTexelCentre) {
  float r[4];
  ViewportRecord(r, 1920, 1080, 0.75f);
  EXPECT_FLOAT_EQ(r[0], 0.75f);
  EXPECT_FLOAT_EQ(r[1], 0.75f);
  EXPECT_FLOAT_EQ(r[2], 1439.5f / 1920.0f);
  EXPECT_FLOAT_EQ(r[3], 809.5f / 1080.0f);
  ViewportRecord(r, 1920, 1080, 0.65f);
  EXPECT_FLOAT_EQ(r[0], 1248.0f / 1920.0f);
  EXPECT_FLOAT_EQ(r[1], 702.0f / 1080.0f);
}

class SSRPassTest : public renderer_testing::FrameFixture {
 protected:
  void Start(uint32_t w, uint32_t h, int32_t quality) {
    Create(w, h);
    SetSSRQuality(quality, w, h);
    RendererState& r = Renderer();
    qor::gfxt::SetupViewParameters(r.view, Context(), camera, 0.0f, static_cast<float>(w), static_cast<float>(h), 1.0f);
    Submit();
  }
  void ReleaseResources() override {
    Renderer().view.camera = nullptr;
    FrameFixture::ReleaseResources();
  }
  std::vector<gpu::CapturedCall> Pass() {
    DepthTargets& d = GetDepthTargets();
    SceneTargets& t = GetSceneTargets();
    DrawScreenSpaceReflection(Context(), d.linear_depth, d.half_depth, t.gbuffer[2], d.velocity[0], d.velocity[1],
                              t.hdr[1]);
    return Submit();
  }
  static std::vector<uint32_t> Programs(const std::vector<gpu::CapturedCall>& calls) {
    std::vector<uint32_t> out;
    for (const gpu::CapturedCall& c : Work(calls)) out.push_back(c.state->shader_container[1]);
    return out;
  }
  static float BlurLevels(const gpu::CapturedCall& draw) {
    const std::vector<uint8_t>& bytes = draw.state->constant_bytes[1][1];
    float v = -1.0f;
    if (bytes.size() >= 52) std::memcpy(&v, bytes.data() + offsetof(SSRParam, blur_levels), 4);
    return v;
  }
};

TEST_F(SSRPassTest, QualityOneTracesResolvesAndBlendsWithoutBlur) {
  Start(64, 64, 1);
  const std::vector<gpu::CapturedCall> calls = Pass();
  EXPECT_EQ(Programs(calls),
            (std::vector<uint32_t>{kSSRRayTraceProgram, kSSRResolvePrograms[1], kSSRTemporalProgram}));
  const std::vector<gpu::CapturedCall> work = Work(calls);
  ASSERT_EQ(work.size(), 3u);
  EXPECT_EQ(BlurLevels(work[0]), 0.0f);
  const ScreenSpaceReflection& s = GetScreenSpaceReflection();
  EXPECT_EQ(work[2].state->render_targets[0], Serial(s.history[1].render_target_view));
  EXPECT_EQ(work[2].state->shader_resources[1][0], Serial(s.resolve.shader_view));
  EXPECT_EQ(work[0].state->viewport.width, 16.0f);
  EXPECT_TRUE(gpu::testing::Diagnostics().empty());
}

TEST_F(SSRPassTest, FiveBlurLevelsGiveEightBlurDrawsAndACompositeIntoTheOutput) {
  Start(1024, 576, 2);
  const ScreenSpaceReflection& s = GetScreenSpaceReflection();
  ASSERT_EQ(s.blur_views.size(), 5u);
  const std::vector<gpu::CapturedCall> calls = Pass();
  const std::vector<uint32_t> programs = Programs(calls);
  std::vector<uint32_t> expected = {kSSRRayTraceProgram, kSSRResolvePrograms[2], kSSRDownsampleProgram};
  for (int m = 1; m < 5; ++m) {
    expected.push_back(kSSRBlurFirstProgram);
    expected.push_back(kSSRBlurSecondProgram);
  }
  expected.push_back(kSSRCompositeProgram);
  expected.push_back(kSSRTemporalProgram);
  EXPECT_EQ(programs, expected);
  const std::vector<gpu::CapturedCall> work = Work(calls);
  ASSERT_EQ(work.size(), expected.size());
  EXPECT_EQ(BlurLevels(work[0]), 4.0f);
  const gpu::BoundState& composite = *work[work.size() - 2].state;
  EXPECT_EQ(composite.render_targets[0], Serial(GetSceneTargets().hdr[1].render_target_view));
  EXPECT_EQ(composite.shader_resources[1][1], Serial(s.blur.shader_view));
  EXPECT_EQ(work.back().state->shader_resources[1][0], Serial(GetSceneTargets().hdr[1].shader_view));
  EXPECT_TRUE(gpu::testing::Diagnostics().empty());
}

TEST_F(SSRPassTest, FramesAlternateHistoriesAndARecreationClearsThePreviousOnce) {
  Start(64, 64, 1);
  const ScreenSpaceReflection& s = GetScreenSpaceReflection();
  const auto temporal_target = [](const std::vector<gpu::CapturedCall>& calls) {
    return Work(calls).back().state->render_targets[0];
  };
  const auto clears = [](const std::vector<gpu::CapturedCall>& calls) {
    std::vector<uint64_t> out;
    for (const gpu::CapturedCall& c : calls)
      if (c.kind == gpu::CallKind::kClearRenderTarget) out.push_back(c.target);
    return out;
  };
  const std::vector<gpu::CapturedCall> first = Pass();
  EXPECT_EQ(clears(first), (std::vector<uint64_t>{Serial(s.history[0].render_target_view)}));
  const std::vector<gpu::CapturedCall> second = Pass();
  EXPECT_TRUE(clears(second).empty());
  EXPECT_EQ(temporal_target(first), Serial(s.history[1].render_target_view));
  EXPECT_EQ(temporal_target(second), Serial(s.history[0].render_target_view));
  EXPECT_EQ(Work(second).back().state->shader_resources[1][1], Serial(s.history[1].shader_view));
  // A quality change re-creates the set: the index restarts and one clear follows.
  SetSSRQuality(2, 64, 64);
  EXPECT_EQ(s.history_index, 0);
  EXPECT_EQ(clears(Pass()).size(), 1u);
  EXPECT_TRUE(clears(Pass()).empty());
}

TEST_F(SSRPassTest, NothingIsDrawnWhileOffAndTheReflectionGroupSwitchesIt) {
  Start(64, 64, 1);
  ScreenSpaceReflection& s = GetScreenSpaceReflection();
  EnvironmentParameters block;
  block.reflections.screen_space = 0;
  ApplyReflectionGroup(block);
  EXPECT_TRUE(Work(Pass()).empty());
  block.reflections.screen_space = 1;
  s.clear_history = 0;
  ApplyReflectionGroup(block);
  EXPECT_EQ(s.clear_history, 1);
  EXPECT_EQ(Work(Pass()).size(), 3u);
  SetSSRQuality(0, 64, 64);
  EXPECT_TRUE(Work(Pass()).empty());
}

// The translucent materials read the scene colour copy; a frame copies it when screen-space
// reflections ran, even with no translucent feature in the lists.
TEST_F(SSRPassTest, AFrameWhoseReflectionsRanCopiesTheSceneColour) {
  Start(64, 64, 1);
  const std::vector<uint8_t> sky = formats::BuildLookupTexture(0x5A6B7C03);
  qor::gfx::CreateTextureFromImage(SkyLightingState().texture, sky.data(), sky.size(), 0);
  const uint64_t copy = Serial(GetSceneTargets().scene_colour_copy.render_target_view);
  const auto copies = [copy](const std::vector<gpu::CapturedCall>& calls) {
    uint32_t n = 0;
    for (const gpu::CapturedCall& c : Work(calls)) n += c.state->render_targets[0] == copy ? 1 : 0;
    return n;
  };
  const std::vector<gpu::CapturedCall> with = RunFrame();
  EXPECT_EQ(GetMeshPassState().translucent_feature_seen, 0);
  bool traced = false;
  for (const gpu::CapturedCall& c : Work(with)) traced |= c.state->shader_container[1] == kSSRRayTraceProgram;
  ASSERT_TRUE(traced);
  EXPECT_EQ(copies(with), 1u);
  SetSSRQuality(0, 64, 64);
  EXPECT_EQ(copies(RunFrame()), 0u);
}

TEST_F(SSRPassTest, ASettingsChangeOrAResizeRemakesTheTargets) {
  Start(64, 64, 1);
  const ScreenSpaceReflection& s = GetScreenSpaceReflection();
  GraphicsSettingsBlock block = RenderSettings().graphics;
  block.reflectionQuality = 3;
  SetGraphicsSettings(block);
  EXPECT_EQ(s.quality, 3);
  EXPECT_FALSE(s.blur_views.empty());
  EXPECT_EQ(Of(s.history[0]), (Size{64, 64}));
  OnBackBufferResized(128, 96);
  EXPECT_EQ(Of(s.trace), (Size{32, 24}));
  EXPECT_EQ(Of(s.resolve), (Size{64, 48}));
  EXPECT_EQ(s.clear_history, 1);
}

TEST_F(SSRPassTest, TheLightingConstantsCarryTheReflectionTargetsUsedArea) {
  Start(64, 64, 2);
  Renderer().view.scale = 0.5f;
  DeferredLightingConstants c{};
  WriteReflectionConstants(c);
  EXPECT_FLOAT_EQ(c.reflection_scale[0], 0.5f);
  EXPECT_FLOAT_EQ(c.reflection_scale[2], 31.5f / 64.0f);
  Renderer().view.scale = 1.0f;
}

}  // namespace
}  // namespace mirra
