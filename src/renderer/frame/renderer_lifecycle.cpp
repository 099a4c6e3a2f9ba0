#include "renderer/frame/renderer_lifecycle.h"

#include <algorithm>

#include "engine/commands/render_command_queue.h"
#include "renderer/atmosphere/atmosphere.h"
#include "graphics_device/device_binding.h"
#include "graphics_device/frame_submission.h"
#include "graphics_device/graphics_device.h"
#include "graphics_device/texture_image.h"
#include "graphics_device/window_mode.h"
#include "renderer/clouds/clouds.h"
#include "renderer/clouds/noise_volumes.h"
#include "renderer/commands/game_render_commands.h"
#include "renderer/environment/environment_application.h"
#include "renderer/ocean/ocean.h"
#include "renderer/environment/render_clock.h"
#include "renderer/environment/still_image_passes.h"
#include "renderer/frame/depth_derivatives.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/frame/scene_targets.h"
#include "renderer/fog/volumetric_fog.h"
#include "renderer/frame/temporal_aa.h"
#include "renderer/lighting/clustered_shading.h"
#include "renderer/lighting/deferred_lighting.h"
#include "renderer/mesh/mesh_pass_state.h"
#include "renderer/post/ambient_occlusion.h"
#include "renderer/post/depth_of_field.h"
#include "renderer/post/motion_blur.h"
#include "renderer/post/outline.h"
#include "renderer/post/tone_mapping.h"
#include "renderer/reflection/image_based_lighting.h"
#include "renderer/reflection/irradiance_volume.h"
#include "renderer/reflection/reflection_frame.h"
#include "renderer/reflection/screen_space_reflection.h"
#include "renderer/render_settings.h"
#include "renderer/shadow/local_light_shadows.h"
#include "renderer/resources/sampler_state_table.h"
#include "scene/meshes/material_sampler_table.h"
#include "renderer/shadow/shadow_cascades.h"
#include "renderer/resources/screen_quad.h"
#include "renderer/resources/state_slots.h"
#include "runtime/archive/archive_reader.h"
#include "scene/nodes/scene_graph.h"
#include "scene/display/shader_set.h"

namespace mirra {
namespace {

void InitRenderCamera(qor::gfxt::CameraView& camera) {
  camera = qor::gfxt::CameraView();
  camera.projection_kind = qor::gfxt::CameraView::kPerspective;
  camera.projection_params[0] = 3.14159265358979323846f / 4.0f;
  camera.aspect = 16.0f / 9.0f;
  camera.near_z = 1.0f;
  camera.far_z = 1000.0f;
  camera.view_kind = qor::gfxt::CameraView::kLookAt;
  const float eye[3] = {0, 0, 0}, target[3] = {0, 0, 1}, up[3] = {0, 1, 0};
  std::copy(eye, eye + 3, camera.eye);
  std::copy(target, target + 3, camera.target);
  std::copy(up, up + 3, camera.up);
  camera.projection_dirty = camera.view_dirty = 1;
  camera.Update();
}

void ResizeCallback(uint32_t width, uint32_t height) {
  if (Renderer().created) OnBackBufferResized(width, height);
}

// The device keeps its resize callbacks for the whole run, so the renderer registers
// once per process and its callback ignores resizes while no renderer exists.
void RegisterResizeCallback() {
  static bool registered = false;
  if (!registered) registered = qor::gfx::AddResizeCallback(&ResizeCallback);
}

}  // namespace

void CreateRenderer(uint32_t width, uint32_t height, qor::memory::AllocatorBase* allocator) {
  RendererState& r = Renderer();
  // Frame clock and its switches.
  ResetRenderClock();
  r.allocator = allocator;
  r.textured_sky[0] = 0.2f;
  r.textured_sky[1] = 0.5f;
  r.textured_sky[2] = 1.0f;
  r.render_suspended = 0;
  ResetGameRenderState();
  r.render_time = 0.0f;
  r.render_scale = 1.0f;
  RenderSettings().dynamic_resolution_enabled = 1;
  RenderSettings().target_frame_rate = 30;
  RenderSettings().graphics = kDefaultGraphicsSettings;
  InitRenderCamera(r.render_camera);
  r.render_scene_enabled = 1;
  r.display_width = r.internal_width = std::max(width, 1u);
  r.display_height = r.internal_height = std::max(height, 1u);
  if (qor::gfx::CurrentDevice() == nullptr) return;

  const GraphicsSettingsBlock& g = RenderSettings().graphics;
  qor::gfxt::CreateScreenQuadResources();
  qor::gfxt::RebuildSamplerStateTable(g.anisotropyLevel);
  qor::gfxt::InstallMaterialSamplerTable(&qor::gfxt::GetSamplerStateTable());
  CreateDeferredLighting();
  InitIrradianceVolumes();
  CreateNoiseVolumes();
  FindWeightedSumShaders();
  InitMeshPasses();
  CreateAtmosphere();
  CreateOcean(allocator);
  RegisterShadowCascadeHooks();
  // The cascades and the clustered lights take the global allocator; the renderer's own
  // serves image-based lighting and the reflection targets.
  InitShadowCascades(g.shadowQuality, 200.0f, qor::memory::GlobalAllocator());
  CreateSceneTargets(width, height);
  InitIBL(allocator);
  ResizeReflectionClusters(r.internal_width, r.internal_height, 64, 64);
  // Clustered shading owns the sun record and sets its start-up values.
  RegisterClusteredShadingHooks();
  CreateClusteredShading(g.shadowQuality, qor::memory::GlobalAllocator());
  CreateClusterGrid(r.internal_width, r.internal_height, 64, 64);
  CreateDepthTargets(r.internal_width, r.internal_height);
  if (!GetDepthTargets().shaders_found) FindDepthShaders();
  CreateVolumetricFog(g.volumetricFogQuality, r.internal_width, r.internal_height);
  CreateClouds(r.internal_width, r.internal_height);
  InitSSR(static_cast<int32_t>(g.reflectionQuality), allocator, r.internal_width, r.internal_height);
  RegisterReflectionHooks();
  RegisterAmbientOcclusionHooks();
  CreateAmbientOcclusion(g.ambientOcclusionQuality, allocator);
  CreateCelLine(r.internal_width, r.internal_height);
  CreateDepthOfField(r.display_width, r.display_height);
  CreateMotionBlur(g.motionBlurQuality, allocator != nullptr ? allocator : qor::memory::GlobalAllocator(),
                   r.internal_width, r.internal_height);
  CreateTemporalAA(g.antiAliasingMode, r.display_width, r.display_height);
  // Tone mapping last, at the display size limited to the chain's width; then the active
  // environment block is reset and becomes the stage base, with a blend reset requested
  // (the sky lighting keeps its start-up values).
  RegisterToneMappingGroups();
  uint32_t chain_width = 0, chain_height = 0;
  ChainSize(r.display_width, r.display_height, &chain_width, &chain_height);
  CreateToneMapping(chain_width, chain_height);
  ResetEnvironmentApplication();
  SetBaseEnvironment(ActiveEnvironment());
  SetSkyLightingDefaults();
  r.still_downsample = qor::gfxt::FindComputeShader(kStillDownsampleCompute);
  r.still_composite = qor::gfxt::FindComputeShader(kStillCompositeCompute);
  RegisterResizeCallback();
  r.created = true;
}

void ReleaseRenderer() {
  RendererState& r = Renderer();
  // The last frame's batch may still be replaying on the device's thread: the state
  // objects and shader programs it binds are released at once below and by the
  // display tear-down after this, so the device finishes its work first.
  if (qor::gfx::Gfx().created) qor::gfx::FlushAndWaitForDevice();
  if (r.created) {
    ReleaseSceneTargets();
    ReleaseShadowMaps();
    ReleaseAtmosphere();
    ReleaseClusteredShading();
    ReleaseDeferredLighting();
    ReleaseAntiAliasTargets();
    ReleaseDepthTargets();
    ReleaseDepthOfField();
    ReleaseCelLine();
    ReleaseSSR();
    ShutdownIBL();
    ReleaseIrradianceVolumes();
    ReleaseToneMapping();
    ReleaseAmbientOcclusion();
    r.outline_texture.Release();
    ReleaseMotionBlur();
    ReleaseOcean();
    ReleaseVolumetricFog();
    ReleaseClouds();
    ReleaseNoiseVolumes();
    GetDepthTargets().constants.Release();
    // The programs live in the shader tables, which may be rebuilt before the next
    // renderer is created: it looks them up again.
    GetDepthTargets().shaders_found = false;
    GetTemporalAA().params.Release();
    r.view.constants.Release();
    r.unjittered_view.constants.Release();
    r.shadow_view.constants.Release();
    qor::gfxt::ReleaseScreenQuadResources();
    ReleaseMeshPasses();
    qor::gfxt::ReleaseRendererStateSlots();
    qor::gfxt::InstallMaterialSamplerTable(nullptr);
    qor::gfxt::ReleaseSamplerStateTable();
  }
  for (qor::gfxt::SceneView& v : r.local_shadow_views) v.constants.Release();
  r.local_shadow_views.Release();
  ResetEnvironmentApplication();
  StillImageConstants().Release();
  ReleaseStillImageTargets();
  r.frame_lighting_constants = nullptr;
  r.current_colour = nullptr;
  r.frame_camera = nullptr;
  r.created = false;
}

void OnBackBufferResized(uint32_t width, uint32_t height) {
  RendererState& r = Renderer();
  if (std::max(width, 1u) == r.display_width && std::max(height, 1u) == r.display_height) return;
  ReleaseSceneTargets();
  CreateSceneTargets(width, height);
  ReleaseDepthTargets();
  CreateDepthTargets(r.internal_width, r.internal_height);
  ResizeReflectionClusters(r.internal_width, r.internal_height, 64, 64);
  CreateClusterGrid(r.internal_width, r.internal_height, 64, 64);
  ReleaseFogVolumes();
  CreateFogVolumes(r.internal_width, r.internal_height);
  ResizeClouds(r.internal_width, r.internal_height);
  ResizeAmbientOcclusion(r.internal_width, r.internal_height);
  ReleaseSSRTargets();
  CreateSSRTargets(r.internal_width, r.internal_height);
  ResizeCelLine(r.internal_width, r.internal_height);
  ResizeMotionBlur(r.internal_width, r.internal_height);
  ResizeTemporalAA(r.display_width, r.display_height);
  ReleaseDOFTargets();
  CreateDOFTargets(r.display_width, r.display_height);
  ResizeLuminanceChain(r.display_width, r.display_height);
}

void SetGraphicsSettings(const GraphicsSettingsBlock& block) {
  // Before the renderer exists there is nothing to re-create; the block is kept.
  if (Renderer().created) {
    SetAntiAliasMode(block.antiAliasingMode);
    if (block.shadowQuality != GetShadowCascades().quality) {
      GetShadowCascades().quality = block.shadowQuality > 4 ? 4 : block.shadowQuality;
      CreateShadowMaps();
    }
    if (block.shadowQuality != GetLocalShadows().quality) CreateLocalLightShadowMaps(block.shadowQuality);
    SetSSRQuality(static_cast<int32_t>(block.reflectionQuality), Renderer().display_width,
                  Renderer().display_height);
    SetMotionBlurQuality(block.motionBlurQuality, Renderer().display_width, Renderer().display_height);
    SetAmbientOcclusionQuality(block.ambientOcclusionQuality);
    SetVolumetricFogQuality(block.volumetricFogQuality, Renderer().display_width, Renderer().display_height);
    qor::gfxt::RebuildSamplerStateTable(block.anisotropyLevel);
  }
  RenderSettings().graphics = block;
}

bool LoadOutlineTexture(const void* image, uint64_t size) {
  if (image == nullptr || size == 0 || qor::gfx::CurrentDevice() == nullptr) return false;
  qor::util::ArchiveReader reader;
  // Attach reads the image in place and never writes to it.
  if (!reader.Attach(const_cast<void*>(image), size)) return false;
  uint32_t entry_size = 0;
  const void* entry = reader.FindById(kOutlineTextureId, &entry_size);
  qor::gfx::QtexHeader header;
  if (entry == nullptr || qor::gfx::ReadQtexHeader(entry, entry_size, &header) != 0) return false;
  RendererState& r = Renderer();
  r.outline_texture.Release();
  qor::gfx::CreateTextureFromImage(r.outline_texture, entry, entry_size, 0);
  return true;
}

void RendererSyncFrame() {
  RendererState& r = Renderer();
  if (r.scene_graph == nullptr || r.main_camera == nullptr) return;
  r.render_camera = *r.main_camera;
  r.commands_replayed = RenderCommandQueue::Instance().ExecuteAll();
  r.scene_graph->Update();
}

}  // namespace mirra
