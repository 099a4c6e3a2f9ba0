// The renderer's frame at 1920 x 1080 over an empty scene (hand-over, every step of the
// frame recorded into the main context, replayed by the device) against the same number
// of binds, clears, uploads, draws and dispatches recorded through CommandContext in a
// plain loop and replayed the same way.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/commands/render_command_queue.h"
#include "graphics_device/frame_submission.h"
#include "graphics_device/graphics_device.h"
#include "graphics_device/input_layout_cache.h"
#include "graphics_device/render_state.h"
#include "host/gpu/device.h"
#include "mkdisc/disc_builder.h"
#include "mkdisc/sample_shaders.h"
#include "renderer/atmosphere/atmosphere.h"
#include "renderer/commands/game_render_commands.h"
#include "renderer/environment/environment_application.h"
#include "renderer/environment/light_set.h"
#include "renderer/fog/volumetric_fog.h"
#include "renderer/frame/depth_derivatives.h"
#include "renderer/frame/full_screen_pass.h"
#include "renderer/frame/render_frame.h"
#include "renderer/frame/renderer_lifecycle.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/frame/scene_targets.h"
#include "renderer/frame/temporal_aa.h"
#include "renderer/lighting/clustered_shading.h"
#include "renderer/lighting/deferred_lighting.h"
#include "renderer/ocean/ocean.h"
#include "renderer/post/ambient_occlusion.h"
#include "renderer/post/tone_mapping.h"
#include "renderer/resources/screen_quad.h"
#include "renderer/shadow/shadow_cascades.h"
#include "runtime/memory/allocator.h"
#include "scene/nodes/scene_graph.h"
#include "scene/display/shader_set.h"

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
    // The sample light set brings the ocean textures; the zone has a sea below the camera.
    std::vector<mkdisc::DiscFile> files;
    if (mkdisc::ReadManifest(std::string(VELDRAKE_SOURCE_DIR) + "/data/sample/disc.txt", &files, &error)) {
      for (const mkdisc::DiscFile& f : files) {
        if (f.path == "environs/e8058b83.mrs") mirra::ApplyLightSet(f.bytes.data(), f.bytes.size());
      }
    }
    const mirra::ZoneEnvironment zone{-20.0f, 1};
    mirra::PostZoneEnvironment(&zone);
    mirra::RenderCommandQueue::Instance().ExecuteAll();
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

// The sea's three dispatches (the last one indirect) and its indirect draw with their
// bindings, over the ocean's own buffers as the frame sized them.
void RecordOcean(gfx::CommandContext& c, gfx::CommandContext** ctx) {
  mirra::OceanState& o = mirra::GetOcean();
  const mirra::RendererState& r = mirra::Renderer();
  if (!o.indices.resource || o.surface == nullptr) return;
  o.param.Upload(ctx);
  c.SetComputeShader(*o.argument_reset);
  c.SetCSUnorderedAccessViews(0, o.arguments, 0xFFFFFFFFu);
  c.Dispatch(1, 1, 1);
  c.UnbindCSUnorderedAccess(0, 1);
  o.culling_param.Upload(ctx);
  c.SetCSSamplers(0, o.linear_wrap);
  c.SetCSUnorderedAccessViews(0, o.arguments, 0xFFFFFFFFu);
  c.SetCSUnorderedAccessViews(1, o.indices, 0xFFFFFFFFu);
  c.SetCSUnorderedAccessViews(2, o.vertex_flags, 0xFFFFFFFFu);
  c.SetCSUnorderedAccessViews(3, o.vertex_indices, 0xFFFFFFFFu);
  c.SetCSConstantBuffers(0, r.view.constants.buffer());
  c.SetCSConstantBuffers(1, o.param.buffer());
  c.SetCSConstantBuffers(2, o.culling_param.buffer());
  c.SetCSShaderResources(0, o.textures[3]);
  c.SetCSSamplers(1, &gfx::SamplerPointClamp);
  c.SetCSShaderResources(1, mirra::GetDepthTargets().pyramid);
  c.SetComputeShader(*o.culling_occlusion);
  c.Dispatch(8, 8, o.grid.levels);
  c.UnbindCSResources(0, 2);
  c.UnbindCSUnorderedAccess(0, 4);
  c.SetComputeShader(*o.vertex_pass);
  c.SetCSUnorderedAccessViews(0, o.vertices[0], 0xFFFFFFFFu);
  c.SetCSShaderResources(0, o.textures[0]);
  c.SetCSShaderResources(1, o.textures[4]);
  c.SetCSShaderResources(2, o.vertex_flags);
  c.SetCSShaderResources(3, o.arguments);
  c.DispatchIndirect(o.arguments, mirra::kOceanDispatchArgsOffset);
  c.UnbindCSUnorderedAccess(0, 1);
  c.UnbindCSResources(0, 4);
  const mirra::FullScreenStates states = mirra::OpaqueFullScreenStates();
  mirra::SceneTargets& t = mirra::GetSceneTargets();
  gfx::ColorBuffer* targets[3] = {&t.gbuffer[0], &t.gbuffer[1], &t.gbuffer[2]};
  c.SetRenderTargets(targets, 3, &t.scene_depth);
  c.SetVSConstantBuffers(0, r.view.constants.buffer());
  c.SetVSConstantBuffers(1, o.param.buffer());
  c.SetPSConstantBuffers(0, r.view.constants.buffer());
  c.SetPSConstantBuffers(1, o.param.buffer());
  c.SetBlendState(o.gbuffer_blend.get() ? &o.gbuffer_blend : states.blend);
  c.SetRasterizerState(states.rasterizer);
  c.SetDepthStencilState(states.depth, mirra::kOceanStencilRef);
  c.SetGraphicsShader(*o.surface);
  const gfx::InputLayoutRecord* layout = gfx::GetInputLayout(*o.surface, o.vertices, 1);
  c.SetInputLayout(layout);
  gfx::BindInputLayoutStreams(c, *layout, o.vertices);
  c.SetIndexBuffer(o.indices);
  c.SetPrimitiveTopology(0);
  c.SetPSShaderResources(0, mirra::GetDepthTargets().half_depth);
  c.SetPSShaderResources(1, o.textures[1]);
  c.SetPSShaderResources(2, o.textures[2]);
  c.DrawIndexedInstancedIndirect(o.arguments, 0);
  c.UnbindPSResources(0, 3);
}

// The frame's work without its steps: the same clears and uploads, then per draw a
// target, viewport, scissor, program, states, constants, sampler and input, the draw and
// an unbind; one dispatch with its compute bindings. The post chain's draws (occlusion,
// luminance, bloom, composite) bind four inputs and three constant buffers each, with the
// adaptation's dispatch and the per-draw blur constants; the fog's injection and
// integration dispatches with their bindings.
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
  mirra::VolumetricFogState& fog = mirra::GetVolumetricFog();
  const mirra::ClusteredShading& clusters = mirra::GetClusteredShading();
  const gfx::GPUResource* fog_inputs[8] = {&fog.volumes[1],     &mirra::GetShadowCascades().shadow_map,
                                           &fog.zero_volume,    &clusters.lights,
                                           &clusters.block_mask, &clusters.light_mask,
                                           &fog.zero_volume,    &fog.zero_volume};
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
  // The sea's buffers sized once, as the frame's first ocean step does.
  mirra::UpdateOcean(ctx, d.half_depth, &d.pyramid);
  gfx::FlushAndWaitForDevice();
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
    // The volumetric fog: its constants, the injection with its eight inputs and the
    // integration.
    fog.params.Upload(ctx);
    c.SetComputeShader(*fog.programs[2]);
    c.SetCSConstantBuffers(0, fog.params.buffer());
    c.SetCSConstantBuffers(1, r.view.constants.buffer());
    c.SetCSConstantBuffers(2, mirra::DeferredLightingBuffer().buffer());
    c.SetCSConstantBuffers(3, mirra::ClusteredShadingBuffer().buffer());
    c.SetCSUnorderedAccessViews(0, fog.volumes[0], 0xFFFFFFFFu);
    for (uint32_t slot = 0; slot < 8; ++slot) c.SetCSShaderResources(slot, *fog_inputs[slot]);
    for (uint32_t slot = 0; slot < 3; ++slot) c.SetCSSamplers(slot, gfx::SamplerBilinearClamp());
    c.Dispatch(fog.volume_size[0] / 4, fog.volume_size[1] / 4, fog.volume_size[2] / 4);
    c.UnbindCSResources(0, 1);
    c.UnbindCSUnorderedAccess(0, 1);
    c.SetComputeShader(*fog.programs[4]);
    c.SetCSUnorderedAccessViews(0, fog.volumes[1], 0xFFFFFFFFu);
    c.SetCSShaderResources(0, fog.volumes[0]);
    c.Dispatch(fog.volume_size[0] / 8, fog.volume_size[1] / 8, 1);
    c.UnbindCSResources(0, 8);
    c.UnbindCSUnorderedAccess(0, 1);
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
    RecordOcean(c, ctx);
    mirra::UnbindTargets(c);
    gfx::FlushAndWaitForDevice();
  }
}
BENCHMARK(BM_RawRecords)->Unit(benchmark::kMicrosecond);

}  // namespace
