// The renderer's frame at 1920 x 1080 over an empty scene (hand-over, every step of the
// frame recorded into the main context, replayed by the device) against the same number
// of binds, clears, uploads, draws and dispatches recorded through CommandContext in a
// plain loop and replayed the same way.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "graphics_device/frame_submission.h"
#include "graphics_device/graphics_device.h"
#include "graphics_device/render_state.h"
#include "host/gpu/device.h"
#include "mkdisc/sample_shaders.h"
#include "renderer/atmosphere/atmosphere.h"
#include "renderer/environment/environment_application.h"
#include "renderer/frame/depth_derivatives.h"
#include "renderer/frame/full_screen_pass.h"
#include "renderer/frame/render_frame.h"
#include "renderer/frame/renderer_lifecycle.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/frame/scene_targets.h"
#include "renderer/frame/temporal_aa.h"
#include "renderer/lighting/deferred_lighting.h"
#include "renderer/post/ambient_occlusion.h"
#include "renderer/post/tone_mapping.h"
#include "renderer/resources/screen_quad.h"
#include "runtime/memory/allocator.h"
#include "scene/scene_graph.h"
#include "scene/shader_set.h"

namespace {

namespace gfx = qor::gfx;

constexpr uint32_t kWidth = 1920, kHeight = 1080;

// The atmosphere's per-frame work once its precomputation is done: the fog constants'
// upload, the computed lighting constants, the look-up volume and the procedural sky.
void RecordAtmosphere(gfx::CommandContext& c, gfx::CommandContext** ctx) {
  mirra::AtmosphereState& a = mirra::GetAtmosphere();
  if (a.lookup_program == nullptr || a.sky_program == nullptr) return;
  a.params.Upload(ctx);
  mirra::RenderComputedLightingConstants(ctx, &a.transmittance, nullptr, nullptr, true, true);
  c.UnbindCSResources(0, 3);
  c.SetComputeShader(*a.lookup_program);
  c.SetCSUnorderedAccessViews(0, a.lookup, 0xFFFFFFFFu);
  c.SetCSShaderResources(0, a.transmittance);
  c.SetCSShaderResources(1, a.scattering);
  c.SetCSSamplers(0, gfx::SamplerTrilinearClamp());
  c.SetCSConstantBuffers(0, a.params.buffer());
  c.SetCSConstantBuffers(1, mirra::Renderer().unjittered_view.constants.buffer());
  c.SetCSConstantBuffers(2, mirra::DeferredLightingBuffer().buffer());
  c.Dispatch(4, 4, 2);
  c.UnbindCSUnorderedAccess(0, 2);
  c.UnbindCSResources(0, 2);
  mirra::SceneTargets& t = mirra::GetSceneTargets();
  gfx::ColorBuffer* target[1] = {&t.hdr[0]};
  c.SetRenderTargets(target, 1, &t.scene_depth);
  mirra::SetViewportAndScissor(c, kWidth, kHeight);
  c.SetPSShaderResources(0, a.transmittance);
  c.SetPSShaderResources(1, a.scattering);
  c.SetPSSamplers(0, gfx::SamplerTrilinearClamp());
  c.SetVSConstantBuffers(0, a.params.buffer());
  c.SetPSConstantBuffers(0, a.params.buffer());
  c.SetPSConstantBuffers(2, mirra::DeferredLightingBuffer().buffer());
  const mirra::FullScreenStates states{mirra::GetOpaqueRgbBlendState(), gfx::DepthTestEqual(), gfx::RasterCullNone()};
  mirra::DrawFullScreenTriangle(c, a.sky_program, states);
  mirra::UnbindTargets(c);
  c.UnbindPSResources(0, 6);
}

// A headless device over the sample shader archives with the renderer created on it.
class FrameDevice {
 public:
  FrameDevice() {
    gfx::DeviceWindow window;
    window.handle = host::gpu::kHeadlessWindow;
    window.client_width = kWidth;
    window.client_height = kHeight;
    gfx::CreateGraphicsDevice(window, 8);
    std::string error;
    mkdisc::LoadSampleShaderArchives(std::string(VELDRAKE_SOURCE_DIR) + "/data/sample/disc.txt", &error);
    mirra::CreateRenderer(kWidth, kHeight, qor::memory::GlobalAllocator());
    // The engine's start-up base block (cel-line outline on) with depth of field on too, so
    // the whole post chain runs.
    mirra::EnvironmentParameters base = mirra::StartupBaseEnvironment();
    base.depth_of_field.enabled = 1;
    mirra::SetBaseEnvironment(base);
    camera.projection_kind = qor::gfxt::CameraView::kPerspective;
    camera.projection_params[0] = 1.0f;
    camera.aspect = 16.0f / 9.0f;
    camera.projection_dirty = camera.view_dirty = 1;
    camera.Update();
    gfx::FlushAndWaitForDevice();
  }
  ~FrameDevice() {
    mirra::Renderer().scene_graph = nullptr;
    mirra::Renderer().main_camera = nullptr;
    mirra::ReleaseRenderer();
    qor::gfxt::ReleaseShaderSets();
    gfx::ShutdownGraphicsDevice();
  }
  qor::gfxt::SceneGraph graph;
  qor::gfxt::CameraView camera;
};

void BM_RecordFrame(benchmark::State& state) {
  FrameDevice device;
  mirra::Renderer().scene_graph = &device.graph;
  mirra::Renderer().main_camera = &device.camera;
  // The atmosphere's tables are precomputed over the first frames after creation; the
  // steady frame is measured.
  while (mirra::GetAtmosphere().step < mirra::GetAtmosphere().step_count) {
    mirra::RendererSyncFrame();
    mirra::RenderFrame();
    gfx::FlushAndWaitForDevice();
  }
  for (auto _ : state) {
    mirra::RendererSyncFrame();
    mirra::RenderFrame();
    gfx::FlushAndWaitForDevice();
  }
}
BENCHMARK(BM_RecordFrame)->Name("BM_RecordFrame/1920x1080")->Unit(benchmark::kMicrosecond);

// The frame's work without its steps: the same clears and uploads, then per draw a
// target, viewport, scissor, program, states, constants, sampler and input, the draw and
// an unbind; one dispatch with its compute bindings. The post chain's draws (occlusion,
// luminance, bloom, composite) bind four inputs and three constant buffers each, with the
// adaptation's dispatch and the per-draw blur constants.
void BM_RawRecords(benchmark::State& state) {
  FrameDevice device;
  mirra::SceneTargets& t = mirra::GetSceneTargets();
  mirra::DepthTargets& d = mirra::GetDepthTargets();
  mirra::TemporalAAState& a = mirra::GetTemporalAA();
  mirra::RendererState& r = mirra::Renderer();
  struct Pass {
    const gfx::GraphicsShader* program;
    gfx::ColorBuffer* target;
    const gfx::PixelBuffer* input;
  };
  std::vector<Pass> passes = {{d.half_depth_program, &d.half_depth, &t.scene_depth}};
  for (uint32_t m = 0; m < d.sizes.pyramid_mips; ++m)
    passes.push_back({m == 0 ? d.mip0_program : d.mip_program, &d.pyramid_mip_views[m],
                      m == 0 ? static_cast<const gfx::PixelBuffer*>(&d.pyramid_base) : &d.pyramid_mip_views[m - 1]});
  passes.push_back({d.linear_program, &d.linear_depth, &t.scene_depth});
  passes.push_back({d.half_normals_program, &d.half_linear_depth, &d.linear_depth});
  passes.push_back({d.velocity_program, &d.velocity[0], &d.linear_depth});
  passes.push_back({a.temporal_program, &a.history[0], &t.hdr[0]});
  mirra::AmbientOcclusion& ao = mirra::GetAmbientOcclusion();
  mirra::ToneMapping& tm = mirra::GetToneMapping();
  std::vector<Pass> post = {{ao.programs[0], &ao.history[1], &d.half_linear_depth},
                            {ao.programs[3], &ao.history[0], &ao.history[1]},
                            {ao.programs[4], &ao.blur, &ao.history[0]},
                            {ao.programs[5], &ao.result, &ao.blur}};
  for (uint32_t j = 0; j < mirra::kChainLevels; ++j)
    post.push_back({tm.luminance_programs[j < 2 ? j : 2], &tm.luminance[j], j == 0 ? &a.history[0] : &tm.luminance[j - 1]});
  const size_t bloom_start = post.size();
  post.push_back({tm.bloom_threshold, &tm.bloom[0][0], &a.history[0]});
  for (uint32_t j = 1; j < mirra::kChainLevels; ++j) post.push_back({tm.bloom_scale, &tm.bloom[j][0], &tm.bloom[j - 1][0]});
  for (uint32_t j = mirra::kChainLevels; j-- > 0;) {
    post.push_back({tm.weighted_sums[j == 0 ? 1 : 0], &tm.bloom[j][1], &tm.bloom[j][0]});
    post.push_back({tm.weighted_sums[j == 0 ? 5 : 4], &tm.bloom[j][0], &tm.bloom[j][1]});
  }
  post.push_back({tm.operators[0], r.output_target, &a.history[0]});
  tm.constants.Upload(gfx::MainContextSlot());
  tm.effect_constants.Upload(gfx::MainContextSlot());
  const float zero[4] = {0, 0, 0, 0};
  const mirra::FullScreenStates states = mirra::OpaqueFullScreenStates();
  gfx::CommandContext** ctx = gfx::MainContextSlot();
  for (auto _ : state) {
    gfx::CommandContext& c = **ctx;
    c.ClearRenderTarget(d.velocity[0], zero);
    c.ClearRenderTarget(t.gbuffer[0], zero);
    c.ClearDepthStencil(t.scene_depth, 1.0f, 1, 32);
    c.ClearRenderTarget(t.hdr[0], zero);
    r.view.constants.Upload(ctx);
    r.unjittered_view.constants.Upload(ctx);
    d.constants.Upload(ctx);
    a.params.Upload(ctx);
    for (size_t i = 0; i < passes.size(); ++i) {
      const Pass& p = passes[i];
      mirra::BindTarget(c, *p.target);
      mirra::SetViewportAndScissor(c, p.target->width, p.target->height);
      c.SetPSSamplers(0, gfx::LookupRenderState(0, 1, 1, 1));
      c.SetPSConstantBuffers(0, i + 1 == passes.size() ? a.params.buffer() : d.constants.buffer());
      c.SetPSShaderResources(0, *p.input);
      mirra::DrawFullScreenTriangle(c, p.program, states);
      c.UnbindPSResources(0, 1);
      if (i == 0) {
        c.SetComputeShader(*d.base_compute);
        c.SetCSUnorderedAccessViews(0, d.pyramid_base, 0xFFFFFFFFu);
        c.SetCSShaderResources(0, d.half_depth);
        c.SetCSSamplers(0, gfx::LookupRenderState(0, 1, 1, 1));
        c.SetCSConstantBuffers(0, d.constants.buffer());
        c.Dispatch(d.sizes.base_width, d.sizes.base_height, 1);
        c.UnbindCSUnorderedAccess(0, 1);
        c.UnbindCSResources(0, 1);
      }
    }
    RecordAtmosphere(c, ctx);
    ao.constants.Upload(ctx);
    for (size_t i = 0; i < post.size(); ++i) {
      const Pass& p = post[i];
      if (i > bloom_start + 5) tm.weighted_sum.Upload(ctx);
      mirra::BindTarget(c, *p.target);
      mirra::SetViewportAndScissor(c, p.target->width, p.target->height);
      c.SetPSSamplers(0, gfx::LookupRenderState(0, 1, 1, 1));
      c.SetPSSamplers(1, gfx::SamplerBilinearClamp());
      c.SetPSConstantBuffers(0, tm.constants.buffer());
      c.SetPSConstantBuffers(1, r.view.constants.buffer());
      for (uint32_t slot = 0; slot < 4; ++slot) c.SetPSShaderResources(slot, *p.input);
      mirra::DrawFullScreenTriangle(c, p.program, states);
      c.UnbindPSResources(0, 4);
      if (i + 1 == bloom_start) {
        mirra::UnbindTargets(c);
        c.SetComputeShader(*tm.adapt);
        c.SetCSConstantBuffers(0, tm.constants.buffer());
        c.SetCSUnorderedAccessViews(0, tm.adapted_luminance, 0xFFFFFFFFu);
        c.SetCSUnorderedAccessViews(1, tm.exposure[1], 0xFFFFFFFFu);
        c.SetCSShaderResources(0, tm.luminance[mirra::kChainLevels - 1]);
        c.SetCSShaderResources(1, tm.exposure[0]);
        c.Dispatch(1, 1, 1);
        c.UnbindCSUnorderedAccess(0, 2);
        c.UnbindCSResources(0, 2);
      }
    }
    mirra::UnbindTargets(c);
    gfx::FlushAndWaitForDevice();
  }
}
BENCHMARK(BM_RawRecords)->Unit(benchmark::kMicrosecond);

}  // namespace
