#include "renderer/frame/render_frame.h"

#include "graphics_device/command_context.h"
#include "graphics_device/device_binding.h"
#include "graphics_device/graphics_device.h"
#include "renderer/environment/environment_application.h"
#include "renderer/environment/render_clock.h"
#include "renderer/environment/still_image_passes.h"
#include "renderer/atmosphere/atmosphere.h"
#include "renderer/clouds/clouds.h"
#include "renderer/clouds/noise_volumes.h"
#include "renderer/commands/game_render_commands.h"
#include "renderer/culling/mesh_culling.h"
#include "renderer/fog/fog_constants.h"
#include "renderer/fog/volumetric_fog.h"
#include "renderer/frame/depth_derivatives.h"
#include "renderer/frame/full_screen_pass.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/frame/scene_lighting_block.h"
#include "renderer/frame/scene_targets.h"
#include "renderer/frame/temporal_aa.h"
#include "renderer/lighting/clustered_shading.h"
#include "renderer/lighting/deferred_lighting.h"
#include "renderer/mesh/mesh_pass_state.h"
#include "renderer/ocean/ocean.h"
#include "renderer/parallel/local_shadow_draws.h"
#include "renderer/passes/frame_mesh_passes.h"
#include "renderer/passes/mesh_passes.h"
#include "renderer/parallel/parallel_scene_draws.h"
#include "renderer/post/ambient_occlusion.h"
#include "renderer/post/depth_of_field.h"
#include "renderer/post/motion_blur.h"
#include "renderer/post/tone_mapping.h"
#include "renderer/render_settings.h"
#include "renderer/shadow/cascade_frame.h"
#include "renderer/shadow/shadow_cascades.h"
#include "runtime/memory/thread_scratch_allocator.h"
#include "scene/nodes/scene_graph.h"

// The frame's steps run in a fixed order; each family records its passes at its own
// numbered step.
namespace mirra {
namespace {

using qor::gfx::ColorBuffer;
using qor::gfx::CommandContext;

constexpr float kZero[4] = {0.0f, 0.0f, 0.0f, 0.0f};

// 13: the sun into the global-light fields of both view-parameter sets; the main view's
// jitter moves to its previous jitter and takes this frame's offset.
void CopySunAndJitter(RendererState& r) {
  const SunRecord& sun = r.sun;
  for (qor::gfxt::SceneView* v : {&r.view, &r.unjittered_view}) {
    qor::gfxt::ViewParameters& p = v->constants.data();
    p.light_direction[0] = sun.direction[0];
    p.light_direction[1] = sun.direction[1];
    p.light_direction[2] = sun.direction[2];
    p.light_direction[3] = 1.0f;
    p.light_colour[0] = sun.colour[0];
    p.light_colour[1] = sun.colour[1];
    p.light_colour[2] = sun.colour[2];
    p.light_colour[3] = sun.intensity;
  }
  qor::gfxt::ViewParameters& p = r.view.constants.data();
  p.previous_jitter[0] = p.jitter[0];
  p.previous_jitter[1] = p.jitter[1];
  const TemporalAAState& a = GetTemporalAA();
  p.jitter[0] = a.jitter[0];
  p.jitter[1] = a.jitter[1];
}

// 47: this frame's view-projection and time become the previous frame's.
void KeepPreviousViewProjection(qor::gfxt::SceneView& view) {
  qor::gfxt::ViewParameters& p = view.constants.data();
  std::copy(&p.view_projection[0][0], &p.view_projection[0][0] + 16, &p.previous_view_projection[0][0]);
  p.previous_time = p.time;
}

// 28: the velocity targets alternate; the new current one is cleared, and once after
// the targets were (re)made the other one too.
void FlipAndClearVelocity(CommandContext& c) {
  DepthTargets& d = GetDepthTargets();
  d.velocity_index ^= 1;
  c.ClearRenderTarget(d.velocity[d.velocity_index], kZero);
  if (d.velocity_clear_pending) {
    c.ClearRenderTarget(d.velocity[d.velocity_index ^ 1], kZero);
    d.velocity_clear_pending = 0;
  }
}

// 29: G-buffer A, the scene depth (0 with reversed depth, else 1; stencil 32) and HDR 0.
void ClearSceneTargets(CommandContext& c, const RendererState& r) {
  SceneTargets& t = GetSceneTargets();
  c.ClearRenderTarget(t.gbuffer[0], kZero);
  const bool reversed = r.frame_camera != nullptr && r.frame_camera->reversed_depth != 0;
  const bool stencil = t.scene_depth.has_stencil != 0;
  c.ClearDepthStencil(t.scene_depth, reversed ? 0.0f : 1.0f, stencil ? 1 : 0, 32);
  c.ClearRenderTarget(t.hdr[0], kZero);
}

// 34: the ocean draws into G-buffer A, B and C and the current velocity target.
void BindGBufferTargets(CommandContext& c) {
  SceneTargets& t = GetSceneTargets();
  DepthTargets& d = GetDepthTargets();
  ColorBuffer* targets[4] = {&t.gbuffer[0], &t.gbuffer[1], &t.gbuffer[2], &d.velocity[d.velocity_index]};
  c.SetRenderTargets(targets, 4, &t.scene_depth);
}

// After the photo filter: the engine's 3D-view overlay draws over the output target with
// the scene depth, at the internal size.
void DrawEngineOverlay(CommandContext** ctx, const RendererState& r) {
  if (r.draw_hook == nullptr || r.draw_invoker == nullptr) return;
  if (ctx != nullptr && r.output_target != nullptr) {
    ColorBuffer* targets[1] = {r.output_target};
    (*ctx)->SetRenderTargets(targets, 1, &GetSceneTargets().scene_depth);
    SetViewportAndScissor(**ctx, r.internal_width, r.internal_height);
  }
  r.draw_invoker(r.draw_hook, ctx);
}

void RecordQuarterDepthAndFog(CommandContext** ctx, const RendererState& r) {
  CommandContext& c = **ctx;
  if (GatherFogSources().camera_above_cloud_base != 0 &&
      PrepareQuarterDepth(c, r.frame_camera != nullptr && r.frame_camera->reversed_depth != 0)) {
    DrawQuarterDepthSubset(c, DeferredLightingBuffer().buffer());
    UnbindTargets(c);
    GetVolumetricFog().quarter_depth_drawn = 1;
  }
  RenderVolumetricFog(ctx);
}

void UnbindFrameResources(CommandContext& c) {
  UnbindResourceRange(c, qor::gfx::ShaderStage::kCompute, 0, 32);
  UnbindResourceRange(c, qor::gfx::ShaderStage::kPixel, 0, 32);
  UnbindResourceRange(c, qor::gfx::ShaderStage::kVertex, 0, 32);
  c.UnbindCSUnorderedAccess(0, 8);
}

}  // namespace

void RenderFrame() {
  RendererState& r = Renderer();
  // 1. Nothing to draw, or rendering suspended: nothing is recorded, the clock stays.
  if (r.scene_graph == nullptr || r.main_camera == nullptr || r.render_suspended) return;
  ++r.frames_recorded;
  // Without the device resources only the device-free steps run.
  CommandContext** ctx = r.created && qor::gfx::Gfx().created ? qor::gfx::MainContextSlot() : nullptr;
  TemporalAAState& aa = GetTemporalAA();
  DepthTargets& depth = GetDepthTargets();
  SceneTargets& targets = GetSceneTargets();

  // 2. The still capture follows the time hold.
  r.still_capture = r.time_hold_active;
  // 3. The render clock advances.
  const RenderClockStep clock = AdvanceRenderClock();
  // 4. Every per-frame array comes from the rendering thread's scratch scope, closed at
  // the end of the frame; the requested exposure-history clear.
  qor::memory::ScratchScope scope;
  if (ctx != nullptr) ClearExposureHistory(**ctx);
  // 5. The noise volumes, once after they were made.
  GenerateNoiseVolumes(ctx);
  // 6. Dynamic resolution follows the GPU time of the last frames.
  UpdateDynamicResolution();
  // 7. Frame view: the jittered camera in temporal anti-aliasing, else the render camera
  // at the render scale without jitter.
  if (aa.mode == 2) {
    BeginFrameView(r.render_camera, r.render_scale, r.jittered_camera);
    r.frame_camera = &r.jittered_camera;
  } else {
    SetRenderScale(r.render_scale);
    aa.jitter[0] = aa.jitter[1] = aa.previous_jitter[0] = aa.previous_jitter[1] = 0.0f;
    r.frame_camera = &r.render_camera;
  }
  // 8. Post-process volumes blended for the render camera; the changed groups applied.
  ApplyFrameEnvironment(r.render_camera.eye, r.frame_seconds);
  // 9. Shadow cascade cameras fitted around the render camera for the sun. The unjittered
  // camera on purpose, also in temporal anti-aliasing: the jitter moves the frustum by a
  // sub-pixel offset that changes every frame, and cascades fitted to it would move with
  // it and make the shadow edges shimmer; the main view's packets are culled against the
  // same camera, so what the cascades cover and what the view draws agree.
  const uint32_t cascades = BeginCascadeFrame(r.sun.direction, r.render_camera);
  // 10. Scene packets of the main view and of every cascade view.
  ScenePacketRequest packets;
  packets.main_view = &r.render_camera;
  packets.main_width = r.internal_width;
  packets.main_height = r.internal_height;
  packets.cascade_count = cascades;
  for (uint32_t i = 0; i < cascades; ++i) packets.cascade_views[i] = &CascadeFrameViews()[i];
  packets.cascade_width = GetShadowCascades().map_width;
  packets.cascade_height = GetShadowCascades().map_height;
  CollectScenePackets(packets, *r.scene_graph);
  // 11. One shadow-list task per cascade, then the main-view list task: the cascades'
  // lists are the first the frame waits for.
  LaunchCascadeListTasks(*r.scene_graph);
  qor::async::EventRecord* main_lists = LaunchMainViewListTask(*r.scene_graph);
  if (ctx == nullptr) {
    WaitForListTask(main_lists);
    WaitForCascadeListTasks();
    return;
  }
  CommandContext& c = **ctx;
  // 12. The scene graph's queued per-object updates.
  r.scene_graph->FlushUpdates(ctx);
  // 13. Sun and jitter into the view parameters.
  CopySunAndJitter(r);
  // 14. The view parameters of the frame camera and the unjittered ones.
  const float w = static_cast<float>(r.internal_width), h = static_cast<float>(r.internal_height);
  qor::gfxt::SetupViewParameters(r.view, ctx, *r.frame_camera, r.render_time, w, h, r.render_scale, r.engine_scale);
  qor::gfxt::SetupViewParameters(r.unjittered_view, ctx, r.render_camera, r.render_time, w, h, r.render_scale,
                                 r.engine_scale);
  // 15. Clustered lights: the visible local lights packed and assigned to the clusters.
  UpdateClusteredLights(ctx);
  // 16. The atmospheric fog constants with the sun; the cloud constants with the sun and
  // the render time.
  UpdateAtmosphericFogParam(ctx, r.sun);
  GetClouds().links.environment_base_height = GameRender().fog_base_height;
  LinkAtmosphereToClouds(GetClouds().links);
  UpdateCloudParams(ctx, r.sun, r.render_time);
  // 17. One atmosphere precompute step while the precomputation runs.
  if (GetAtmosphere().step < GetAtmosphere().step_count) StepAtmosphere(ctx);
  // 18. The frame lighting constants.
  FillFrameLightingConstants();
  DeferredLightingBuffer().Upload(ctx);
  r.frame_lighting_constants = &DeferredLightingBuffer().buffer();
  // 19. The time hold.
  StepTimeHold();
  // 20. The computed lighting constants from the transmittance table and this frame's
  // and the other exposure target.
  {
    const ToneMapping& tm = GetToneMapping();
    RenderComputedLightingConstants(ctx, &GetAtmosphere().transmittance, &tm.exposure[tm.exposure_index & 1],
                                    &tm.exposure[(tm.exposure_index & 1) ^ 1], GetAtmosphere().sky_enabled != 0,
                                    tm.settings.enabled != 0);
    // The exposure targets are written later in the frame.
    c.UnbindCSResources(0, 3);
  }
  // 21. The depth constants.
  UpdateDepthComputeParam(ctx);
  // 22. Instance level of detail, with the frame seconds unscaled by the time factor.
  const float time_factor = RenderClock().render_time_factor;
  UpdateClusterInstanceLod(ctx, cascades, time_factor != 0.0f ? r.frame_seconds / time_factor : 0.0f);
  // 23. Cascade shadows, each slice cleared and drawn (in six parts when long).
  DrawShadowCascades(ctx);
  // 24. Local-light shadows: the selected lights' slices prepared and their casters drawn
  // by up to six participants, then the shadow matrices uploaded.
  DrawLocalLightShadows(ctx);
  // 25. No render target stays bound; the main-view lists are complete.
  UnbindTargets(c);
  WaitForListTask(main_lists);
  // 26. Occlusion culling against last frame's depth pyramid, then the main view's
  // instance culling with it.
  RunMeshOcclusionCulling(ctx, depth.pyramid, true);
  CullClusterInstances(ctx, r.view, 0, cascades + 1, &depth.pyramid, false);
  // 27. Above the cloud base the depth subset is drawn at quarter resolution for the
  // fog's injection; then the volumetric fog.
  RecordQuarterDepthAndFog(ctx, r);
  // 28. Velocity targets.
  FlipAndClearVelocity(c);
  // 29. Scene target clears.
  ClearSceneTargets(c, r);
  // 30. The depth pre-pass; then the half depth and the pyramid, and the second
  // occlusion test against the rebuilt pyramid.
  ParallelDepthPrepass(c);
  DownsampleDepthHalf(ctx);
  BuildDepthPyramid(ctx);
  c.UnbindPSResources(0, 1);
  RunMeshOcclusionCulling(ctx, depth.pyramid, false);
  // 31. Opaque G-buffer draws.
  ParallelOpaqueGBuffer(c);
  // 32. The still depth while a still image is captured; 33. the blended G-buffer
  // list.
  if (r.still_capture) RecordStillDepth(c);
  RecordBlendedGBuffer(c);
  // 34. The ocean into the four G-buffer targets while the stage has a sea.
  if (OceanActive()) {
    UnbindResourceRange(c, qor::gfx::ShaderStage::kPixel, 0, 32);
    BindGBufferTargets(c);
    UpdateOcean(ctx, depth.half_depth, &depth.pyramid);
    DrawOcean(ctx, depth.half_depth);
  }
  // 35. Late opaque G-buffer draws.
  DrawLateOpaqueGBuffer(c);
  // 36. Depth derivatives.
  RenderDepthDerivatives(ctx);
  // 37. Decal layers.
  RecordDecalLayers(c);
  // 38. Ambient occlusion.
  if (AmbientOcclusionActive()) {
    RenderAmbientOcclusion(ctx, depth.half_linear_depth, depth.linear_depth, depth.half_normals,
                           depth.velocity[depth.velocity_index], depth.velocity[depth.velocity_index ^ 1], aa.jitter);
  }
  // 39. The atmosphere look-up volume; then the clouds over the half linear depth,
  // composited later with this frame's volumetric fog.
  RenderAtmosphereLookup(ctx);
  CloudLinks& cloud_inputs = GetClouds().links;
  cloud_inputs.volumetric_fog_active = VolumetricFogActive() ? 1 : 0;
  cloud_inputs.volumetric_fog_result = VolumetricFogResult();
  RenderClouds(ctx, depth.half_linear_depth);
  r.current_colour = &targets.hdr[0];
  // 40. The scene lighting block (skipped while a held frame composites its still image):
  // reflections and the capture clustering, the sun's shadow mask, the irradiance
  // volumes, the lighting, the sky, the outline, fog and clouds, the scene colour copy and
  // the translucent materials.
  if (r.render_scene_enabled) RecordSceneLightingBlock(ctx);
  // 41. The still-image passes while a time hold runs; a held frame skipped the lighting
  // block and composites from HDR colour 1.
  if (r.time_hold_active) {
    if (!r.render_scene_enabled) r.current_colour = &targets.hdr[1];
    r.current_colour = RenderStillImagePasses(ctx, r.current_colour);
  }
  // 42. Depth of field over the current colour, the other HDR target as its scratch; the
  // result is written back into the current colour.
  ColorBuffer* other = r.current_colour == &targets.hdr[0] ? &targets.hdr[1] : &targets.hdr[0];
  if (GetDepthOfField().enabled) RenderDepthOfField(ctx, *r.current_colour, *other, depth.linear_depth);
  // 43. Motion blur into the other HDR target, unless the camera forbids it; frame seconds
  // are unscaled.
  if (GetMotionBlur().quality > 0 && GetMotionBlur().enabled && r.frame_camera->motion_blur_skip == 0) {
    r.current_colour = RenderMotionBlur(ctx, clock.unscaled_frame_seconds, *r.current_colour,
                                        depth.velocity[depth.velocity_index], depth.linear_depth, *other);
  }
  // 44. Temporal anti-aliasing: this frame's history target becomes the current colour.
  if (aa.mode == 2) {
    r.current_colour = RenderTemporalAA(ctx, *r.current_colour, depth.linear_depth,
                                        depth.velocity[depth.velocity_index], depth.velocity[depth.velocity_index ^ 1]);
  }
  // 45. The final composite into the output target.
  RenderFinalComposite(ctx, *r.current_colour);
  // 46. The photo filter while the photo-mode frame flag is set.
  RunPhotoFilter(ctx);
  DrawEngineOverlay(ctx, r);
  // 47. Previous-frame matrices and times.
  KeepPreviousViewProjection(r.view);
  KeepPreviousViewProjection(r.unjittered_view);
  // 48. Unbind every resource slot; the scratch scope closes on return.
  UnbindFrameResources(c);
}

void PresentRenderOutput() {
  RendererState& r = Renderer();
  qor::gfx::GraphicsDevice& g = qor::gfx::Gfx();
  // Nothing was drawn into the output target when the frame did not run.
  if (r.scene_graph == nullptr || r.main_camera == nullptr || r.render_suspended) return;
  if (!r.created || !g.created || r.output_target == nullptr || g.output_target == nullptr) return;
  ResolveToBackBuffer(qor::gfx::MainContextSlot(), *r.output_target, *g.output_target);
}

}  // namespace mirra
