#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "formats/dds_writer.h"
#include "formats/qarc_writer.h"
#include "formats/qtex_writer.h"
#include "graphics_device/pixel_format.h"
#include "mkdisc/disc_builder.h"
#include "renderer/environment/environment_application.h"
#include "renderer/environment/post_process_volume.h"
#include "renderer/frame/depth_derivatives.h"
#include "renderer/frame/full_screen_pass.h"
#include "renderer/frame/scene_targets.h"
#include "renderer/frame/temporal_aa.h"
#include "renderer/reflection/image_based_lighting.h"
#include "renderer/shadow/shadow_cascades.h"
#include "renderer/resources/sampler_state_table.h"
#include "renderer/resources/screen_quad.h"
#include "renderer/resources/state_slots.h"
#include "renderer/support/frame_fixture.h"
#include "scene/meshes/material_sampler_table.h"

namespace mirra {
namespace {

namespace gpu = host::gpu;
using renderer_testing::Serial;
using renderer_testing::Work;

class RendererLifecycleTest : public renderer_testing::FrameFixture {};

uint32_t Engine(gpu::Format f) { return qor::gfx::DxgiToEngineFormat(f); }

int g_replayed = 0;
struct CountReplay {
  void operator()(int& v) const { g_replayed += v; }
};

TEST_F(RendererLifecycleTest, WithoutSceneGraphOrCameraNothingIsRecordedOrReplayed) {
  struct Case {
    const char* name;
    bool graph, camera, suspended;
    int replayed;  // commands the hand-over replays
  };
  const Case cases[] = {
      {"no scene graph", false, true, false, 0},
      {"no camera", true, false, false, 0},
      // Suspended rendering still applies the commands at the hand-over.
      {"suspended", true, true, true, 1},
  };
  Create(32, 32);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RendererState& r = Renderer();
    r.scene_graph = c.graph ? &graph : nullptr;
    r.main_camera = c.camera ? &camera : nullptr;
    r.render_suspended = c.suspended ? 1 : 0;
    g_replayed = 0;
    PostRenderCommand(1, CountReplay{});
    const uint32_t frames = r.frames_recorded;
    RendererSyncFrame();
    RenderFrame();
    PresentRenderOutput();
    EXPECT_TRUE(Submit().empty());
    EXPECT_EQ(g_replayed, c.replayed);
    EXPECT_EQ(r.frames_recorded, frames);
    RenderCommandQueue::Instance().ExecuteAll();
  }
}

// Creation resets the active environment block, makes it the stage base and asks the
// blend to start over from it.
TEST_F(RendererLifecycleTest, CreationStartsTheBlendFromTheResetBlock) {
  PostProcessVolumeState& v = PostProcessVolumes();
  v.stage_base.exposure.exposure_value = 7.0f;
  v.stage_base.cel_line.enabled = 1;
  v.reset_request = 0;
  Create(16, 16);
  const EnvironmentParameters defaults;
  EXPECT_EQ(v.stage_base.exposure.exposure_value, defaults.exposure.exposure_value);
  EXPECT_EQ(v.stage_base.cel_line.enabled, defaults.cel_line.enabled);
  EXPECT_EQ(ActiveEnvironment().exposure.exposure_value, defaults.exposure.exposure_value);
  EXPECT_EQ(v.reset_request, 1);
}

// The allocator handed to creation serves image-based lighting; the shadow cascades take
// the global allocator.
TEST_F(RendererLifecycleTest, TheRenderersAllocatorGoesToImageBasedLightingOnly) {
  struct Forwarding final : qor::memory::AllocatorBase {
    void* Allocate(uint64_t size, uint32_t alignment) override {
      return qor::memory::GlobalAllocator()->Allocate(size, alignment);
    }
    void* Reallocate(void* p, uint64_t size, uint32_t alignment) override {
      return qor::memory::GlobalAllocator()->Reallocate(p, size, alignment);
    }
    void Free(void* p) override { qor::memory::GlobalAllocator()->Free(p); }
    bool IsThreadSafe() const override { return true; }
    const char* GetName() const override { return "forwarding"; }
    void SetName(const char*) override {}
  };
  static Forwarding renderer_allocator;
  CreateRenderer(16, 16, &renderer_allocator);
  HandOver();
  EXPECT_EQ(GetImageBasedLighting().allocator, &renderer_allocator);
  EXPECT_EQ(GetShadowCascades().allocator, qor::memory::GlobalAllocator());
}

TEST_F(RendererLifecycleTest, SceneTargetsHaveTheirFormatsAndTheRenderSize) {
  Create(40, 24);
  SceneTargets& t = GetSceneTargets();
  struct Row {
    const char* name;
    const qor::gfx::PixelBuffer* target;
    gpu::Format format;
  };
  const Row rows[] = {
      {"G-buffer A", &t.gbuffer[0], gpu::Format::kR10G10B10A2Unorm},
      {"G-buffer B", &t.gbuffer[1], gpu::Format::kR8G8B8A8UnormSrgb},
      {"G-buffer C", &t.gbuffer[2], gpu::Format::kR8G8B8A8Unorm},
      {"scene depth", &t.scene_depth, gpu::Format::kD32FloatS8X24Uint},
      {"scene colour copy", &t.scene_colour_copy, gpu::Format::kR11G11B10Float},
      {"shadow mask", &t.shadow_mask, gpu::Format::kR8Unorm},
      {"HDR 0", &t.hdr[0], gpu::Format::kR16G16B16A16Float},
      {"HDR 1", &t.hdr[1], gpu::Format::kR16G16B16A16Float},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.target->format, Engine(row.format));
    EXPECT_EQ(row.target->width, 40u);
    EXPECT_EQ(row.target->height, 24u);
    EXPECT_EQ(row.target->mip_count, 1u);
    EXPECT_NE(row.target->shader_view, nullptr);
  }
  EXPECT_NE(t.hdr[0].unordered_view, nullptr);
  EXPECT_NE(t.hdr[1].unordered_view, nullptr);
  EXPECT_NE(t.scene_stencil.shader_view, nullptr);
  EXPECT_NE(t.scene_depth.has_stencil, 0);
  const RendererState& r = Renderer();
  EXPECT_EQ(r.output_target, &t.gbuffer[2]);
  EXPECT_EQ(r.display_width, 40u);
  EXPECT_EQ(r.internal_height, 24u);
  EXPECT_EQ(RenderSettings().graphics, kDefaultGraphicsSettings);
}

TEST_F(RendererLifecycleTest, ResizeToTheSameSizeKeepsTheTargetsAndAnotherSizeRemakesThem) {
  Create(48, 32);
  SceneTargets& t = GetSceneTargets();
  DepthTargets& d = GetDepthTargets();
  TemporalAAState& a = GetTemporalAA();
  const auto serials = [&] {
    return std::vector<uint64_t>{Serial(t.gbuffer[0].resource), Serial(t.scene_depth.resource),
                                 Serial(t.hdr[1].resource),     Serial(d.linear_depth.resource),
                                 Serial(d.velocity[0].resource), Serial(d.pyramid.resource),
                                 Serial(a.history[0].resource), Serial(a.history[1].resource)};
  };
  const std::vector<uint64_t> before = serials();
  OnBackBufferResized(48, 32);
  EXPECT_EQ(serials(), before);

  OnBackBufferResized(96, 64);
  const std::vector<uint64_t> after = serials();
  for (size_t i = 0; i < before.size(); ++i) EXPECT_NE(after[i], before[i]) << i;
  EXPECT_EQ(t.gbuffer[0].width, 96u);
  EXPECT_EQ(t.scene_depth.height, 64u);
  EXPECT_EQ(d.sizes.half_width, 48u);
  EXPECT_EQ(a.history[1].width, 96u);
  EXPECT_EQ(a.clear_pending, 1);
  EXPECT_EQ(d.velocity_clear_pending, 1);
  // The old targets wait in the release ring: still alive right after the resize.
  bool old_alive = false;
  for (const gpu::LiveObject& o : gpu::LiveDeviceObjects()) old_alive |= o.serial == before[0];
  EXPECT_TRUE(old_alive);
}

TEST_F(RendererLifecycleTest, EqualSettingsReapplyOnlyTheModeAndTheSamplerFilter) {
  Create(32, 32);
  TemporalAAState& a = GetTemporalAA();
  const uint64_t history = Serial(a.history[0].resource);
  // The sampler filter is re-applied even when the level did not change.
  qor::gfxt::RebuildSamplerStateTable(0);
  SetGraphicsSettings(kDefaultGraphicsSettings);
  EXPECT_EQ(Serial(a.history[0].resource), history);
  EXPECT_EQ(qor::gfxt::GetSamplerStateTable().max_anisotropy, 4u);

  GraphicsSettingsBlock no_anisotropy = kDefaultGraphicsSettings;
  no_anisotropy.anisotropyLevel = 0;
  SetGraphicsSettings(no_anisotropy);
  EXPECT_EQ(qor::gfxt::GetSamplerStateTable().max_anisotropy, 0u);
  EXPECT_EQ(RenderSettings().graphics, no_anisotropy);
}

// Mesh materials take their pixel samplers from the shared table while a renderer exists.
TEST_F(RendererLifecycleTest, TheSamplerTableIsTheMaterialsWhileTheRendererLives) {
  EXPECT_EQ(qor::gfxt::InstalledMaterialSamplerTable(), nullptr);
  Create(32, 32);
  EXPECT_EQ(qor::gfxt::InstalledMaterialSamplerTable(), &qor::gfxt::GetSamplerStateTable());
  EXPECT_EQ(qor::gfxt::MaterialPixelSampler(0, 0, 0), &qor::gfxt::GetSamplerStateTable().slots[1]);
  mirra::ReleaseRenderer();
  EXPECT_EQ(qor::gfxt::InstalledMaterialSamplerTable(), nullptr);
}

TEST_F(RendererLifecycleTest, AnAntiAliasingModeChangeRemakesTheHistories) {
  Create(32, 16);
  TemporalAAState& a = GetTemporalAA();
  struct Step {
    uint32_t mode;
    gpu::Format first, second;  // kUnknown: no target
  };
  const Step steps[] = {
      {1, gpu::Format::kR8G8B8A8Unorm, gpu::Format::kUnknown},
      {0, gpu::Format::kUnknown, gpu::Format::kUnknown},
      {2, gpu::Format::kR16G16B16A16Float, gpu::Format::kR16G16B16A16Float},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.mode);
    const uint64_t previous = Serial(a.history[0].resource);
    GraphicsSettingsBlock block = kDefaultGraphicsSettings;
    block.antiAliasingMode = s.mode;
    SetGraphicsSettings(block);
    EXPECT_EQ(a.mode, s.mode);
    const qor::gfx::ColorBuffer* h[2] = {&a.history[0], &a.history[1]};
    const gpu::Format f[2] = {s.first, s.second};
    for (int i = 0; i < 2; ++i) {
      if (f[i] == gpu::Format::kUnknown) {
        EXPECT_EQ(h[i]->resource, nullptr) << i;
        continue;
      }
      ASSERT_NE(h[i]->resource, nullptr) << i;
      EXPECT_EQ(h[i]->format, Engine(f[i])) << i;
      EXPECT_EQ(h[i]->width, 32u);
      EXPECT_EQ(h[i]->height, 16u);
    }
    if (s.first != gpu::Format::kUnknown) {
      EXPECT_NE(Serial(a.history[0].resource), previous);
    }
  }
  EXPECT_EQ(a.clear_pending, 1);
}

// The depth clear value follows the camera's depth direction.
TEST_F(RendererLifecycleTest, TheFrameClearsTheSceneTargets) {
  for (const uint8_t reversed : {0, 1}) {
    SCOPED_TRACE(int{reversed});
    camera.reversed_depth = reversed;
    Create(8, 4);
    SceneTargets& t = GetSceneTargets();
    qor::gfx::CommandContext& c = **Context();
    const float ones[4] = {1, 1, 1, 1};
    c.ClearRenderTarget(t.gbuffer[0], ones);
    c.ClearRenderTarget(t.hdr[0], ones);
    c.ClearDepthStencil(t.scene_depth, 0.5f, 1, 7);
    Submit();
    RunFrame();
    for (uint8_t b : gpu::testing::ReadSubresource(t.gbuffer[0].resource, 0)) ASSERT_EQ(b, 0);
    for (uint8_t b : gpu::testing::ReadSubresource(t.hdr[0].resource, 0)) ASSERT_EQ(b, 0);
    const std::vector<uint8_t> depth = gpu::testing::ReadSubresource(t.scene_depth.resource, 0);
    ASSERT_EQ(depth.size(), 8u * 4u * 8u);
    for (size_t i = 0; i < depth.size(); i += 8) {
      float value;
      std::memcpy(&value, &depth[i], 4);
      ASSERT_EQ(value, reversed ? 0.0f : 1.0f);
      ASSERT_EQ(depth[i + 4], 32);
    }
    ReleaseResources();
  }
}

TEST_F(RendererLifecycleTest, VelocityTargetsAreBothClearedOnceThenOnePerFrameAlternately) {
  Create(16, 16);
  DepthTargets& d = GetDepthTargets();
  const uint64_t a = Serial(d.velocity[0].render_target_view), b = Serial(d.velocity[1].render_target_view);
  const auto velocity_clears = [&](const std::vector<gpu::CapturedCall>& calls) {
    std::vector<uint64_t> out;
    for (const gpu::CapturedCall& c : calls) {
      if (c.kind == gpu::CallKind::kClearRenderTarget && (c.target == a || c.target == b)) out.push_back(c.target);
    }
    return out;
  };
  EXPECT_EQ(velocity_clears(RunFrame()), (std::vector<uint64_t>{b, a}));
  EXPECT_EQ(velocity_clears(RunFrame()), (std::vector<uint64_t>{a}));
  EXPECT_EQ(velocity_clears(RunFrame()), (std::vector<uint64_t>{b}));
  // A resize asks for the history clear again.
  OnBackBufferResized(24, 24);
  const uint64_t a2 = Serial(d.velocity[0].render_target_view), b2 = Serial(d.velocity[1].render_target_view);
  std::vector<uint64_t> cleared;
  for (const gpu::CapturedCall& c : RunFrame()) {
    if (c.kind == gpu::CallKind::kClearRenderTarget && (c.target == a2 || c.target == b2)) cleared.push_back(c.target);
  }
  EXPECT_EQ(cleared, (std::vector<uint64_t>{b2, a2}));
}

// Derived sizes of a tiny window would be 0: every one is at least 1, so the targets
// are made and the frame runs without a device complaint.
TEST_F(RendererLifecycleTest, ATinyWindowCreatesAndRuns) {
  for (const uint32_t side : {8u, 1u}) {
    SCOPED_TRACE(side);
    Create(side, side);
    const std::vector<gpu::CapturedCall> work = Work(RunFrame());
    EXPECT_FALSE(work.empty());
    for (const gpu::CapturedCall& c : work) EXPECT_FALSE(c.dropped);
    const TemporalAAState& a = GetTemporalAA();
    EXPECT_TRUE(std::isfinite(a.jitter[0]) && std::isfinite(a.jitter[1]));
    EXPECT_GE(GetDepthTargets().pyramid.width, 1u);
    ReleaseResources();
  }
}

int g_hook_calls = 0;
void* g_hook_context = nullptr;
// Draws one copy, so that the capture shows what the frame left bound for the hook.
void Hook(void* context) {
  ++g_hook_calls;
  g_hook_context = context;
  qor::gfx::CommandContext& c = **static_cast<qor::gfx::CommandContext**>(context);
  c.SetPSShaderResources(0, qor::gfxt::ScreenQuad().black);
  c.SetPSSamplers(0, qor::gfxt::DefaultSampler());
  DrawFullScreenTriangle(c, FindGraphicsProgram(kCopyProgram), OpaqueFullScreenStates());
  c.UnbindPSResources(0, 1);
}
void Invoke(zk::RendererHooks::DrawHook hook, void* context) { hook(context); }

TEST_F(RendererLifecycleTest, TheFrameCallsTheEngineDrawHookWithTheOutputTargetAndSceneDepthBound) {
  Create(16, 8);
  Renderer().draw_hook = &Hook;
  Renderer().draw_invoker = &Invoke;
  g_hook_calls = 0;
  const std::vector<gpu::CapturedCall> work = Work(RunFrame());
  EXPECT_EQ(g_hook_calls, 1);
  EXPECT_EQ(g_hook_context, static_cast<void*>(Context()));
  ASSERT_FALSE(work.empty());
  const gpu::BoundState& s = *work.back().state;
  EXPECT_EQ(s.shader_container[1], kCopyProgram);
  EXPECT_EQ(s.render_targets[0], Serial(GetSceneTargets().gbuffer[2].render_target_view));
  EXPECT_EQ(s.depth_stencil, Serial(GetSceneTargets().scene_depth.depth_view));
  EXPECT_EQ(s.viewport.width, 16.0f);
  EXPECT_EQ(s.viewport.height, 8.0f);
}

}  // namespace
}  // namespace mirra

namespace mirra {
namespace {

namespace gpu = host::gpu;

std::vector<uint8_t> StrokeQtex(uint16_t w, uint16_t h) {
  formats::QtexImageDesc q;
  q.width = w;
  q.height = h;
  formats::DdsImageDesc d;
  d.width = w;
  d.height = h;
  return formats::BuildQtexImage(q, formats::BuildDdsImage(d, formats::DdsChainBytes(w, h, 1, 1, 1, 32)));
}

class OutlineTextureTest : public renderer_testing::FrameFixture {};

TEST_F(OutlineTextureTest, TheStrokeTextureComesFromItsArchiveEntryAndBadImagesMakeNothing) {
  Create(16, 16);
  formats::QarcWriter good, missing;
  good.AddText("other.txt", 0, "not a texture");
  good.Add(kOutlineTextureId, 0, StrokeQtex(16, 4), "stroke");
  missing.AddText("other.txt", 0, "not a texture");
  std::vector<uint8_t> truncated_entry = StrokeQtex(16, 4);
  truncated_entry.resize(40);
  formats::QarcWriter bad_entry;
  bad_entry.Add(kOutlineTextureId, 0, truncated_entry, "stroke");
  const std::vector<uint8_t> image = good.Build();
  std::vector<uint8_t> cut = image;
  cut.resize(image.size() - 8);  // the entry's data runs past the image
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool loads;
  };
  const Case cases[] = {
      {"entry with the id", image, true},
      {"no entry with the id", missing.Build(), false},
      {"entry is not a valid texture", bad_entry.Build(), false},
      {"image shorter than its entries", cut, false},
      {"empty", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Renderer().outline_texture.Release();
    EXPECT_EQ(LoadOutlineTexture(c.bytes.empty() ? nullptr : c.bytes.data(), c.bytes.size()), c.loads);
    EXPECT_EQ(Renderer().outline_texture.resource != nullptr, c.loads);
    if (c.loads) {
      EXPECT_EQ(Renderer().outline_texture.width, 16u);
      EXPECT_EQ(Renderer().outline_texture.height, 4u);
    }
  }
}

TEST_F(OutlineTextureTest, TheSampleResourceArchiveHoldsTheStrokeTexture) {
  Create(16, 16);
  std::vector<mkdisc::DiscFile> files;
  std::string error;
  ASSERT_TRUE(mkdisc::ReadManifest((renderer_testing::SampleFolder() / "disc.txt").string(), &files, &error)) << error;
  bool found = false;
  for (const mkdisc::DiscFile& f : files) {
    if (f.path != "mirra/mirra_resource.qarc") continue;
    found = true;
    EXPECT_TRUE(LoadOutlineTexture(f.bytes.data(), f.bytes.size()));
  }
  EXPECT_TRUE(found);
  EXPECT_NE(Renderer().outline_texture.shader_view, nullptr);
  // The time hold's still-image programs are in the sample compute archive.
  EXPECT_NE(Renderer().still_downsample, nullptr);
  EXPECT_NE(Renderer().still_composite, nullptr);
}

TEST_F(OutlineTextureTest, TheFrameFillsBothViewParameterSetsWithTheSunAndKeepsThePreviousMatrices) {
  Create(32, 16);
  RunFrame();
  RendererState& r = Renderer();
  // The frame's environment step gave the sun the default block's global light.
  const float length = std::sqrt(0.4f * 0.4f + 1.0f + 0.22f * 0.22f);
  for (qor::gfxt::SceneView* v : {&r.view, &r.unjittered_view}) {
    const qor::gfxt::ViewParameters& p = v->constants.data();
    EXPECT_FLOAT_EQ(p.light_direction[1], -1.0f / length);
    EXPECT_FLOAT_EQ(p.light_direction[2], 0.22f / length);
    EXPECT_EQ(p.light_direction[3], 1.0f);
    EXPECT_EQ(p.light_colour[0], 1.0f);
    EXPECT_EQ(p.light_colour[3], 100000.0f);
    EXPECT_EQ(std::memcmp(p.previous_view_projection, p.view_projection, sizeof p.view_projection), 0);
    EXPECT_EQ(p.scaled_size[0], 32.0f);
  }
  // The main view carries this frame's jitter; the jitter of the last frame moves along.
  const float first[2] = {r.view.constants.data().jitter[0], r.view.constants.data().jitter[1]};
  EXPECT_EQ(first[0], GetTemporalAA().jitter[0]);
  EXPECT_NE(first[0], 0.0f);
  RunFrame();
  EXPECT_EQ(r.view.constants.data().previous_jitter[0], first[0]);
  EXPECT_EQ(r.unjittered_view.constants.data().jitter[0], 0.0f);
  // The jittered camera draws the frame, the render camera the unjittered set.
  EXPECT_EQ(r.frame_camera, &r.jittered_camera);
  EXPECT_EQ(r.view.camera, &r.jittered_camera);
  EXPECT_EQ(r.unjittered_view.camera, &r.render_camera);
}

}  // namespace
}  // namespace mirra
