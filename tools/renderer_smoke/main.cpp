// Runs the renderer for real on the reference device: opens a window (headless under
// SDL_VIDEODRIVER=offscreen), creates the device over the sample shader archives, creates
// the renderer at 320 x 180 with a scene graph holding the sample box and a camera,
// renders 4 frames (printing the main view's batch lists of the first), then
// resizes the back buffer to 480 x 270 through the window modes, changes the graphics
// settings, renders 2 more frames, releases everything and prints the draws and
// dispatches of the first frame at each size. With a file argument the printed sequence
// must equal the file. Exit code 0 with no device diagnostic and no live device object.
#include <SDL.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "graphics_device/frame_submission.h"
#include "graphics_device/graphics_device.h"
#include "graphics_device/window_mode.h"
#include "graphics_device/pixel_format.h"
#include "graphics_device/texture_image.h"
#include "host/gpu/testing.h"
#include "host/os/testing.h"
#include "host/ui/present_mailbox.h"
#include "host/ui/window.h"
#include "mkdisc/disc_builder.h"
#include "mkdisc/sample_shaders.h"
#include "renderer/commands/game_render_commands.h"
#include "renderer/environment/environment_application.h"
#include "renderer/environment/light_set.h"
#include "renderer/environment/post_process_volume.h"
#include "renderer/frame/depth_derivatives.h"
#include "renderer/ocean/ocean.h"
#include "renderer/reflection/image_based_lighting.h"
#include "renderer/reflection/irradiance_volume.h"
#include "renderer/shadow/local_light_shadows.h"
#include "renderer/shadow/shadow_cascades.h"
#include "renderer/frame/render_frame.h"
#include "renderer/frame/renderer_lifecycle.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/frame/scene_targets.h"
#include "renderer/frame/temporal_aa.h"
#include "renderer/mesh/mesh_pass_state.h"
#include "renderer/post/depth_of_field.h"
#include "renderer/post/motion_blur.h"
#include "renderer/render_settings.h"
#include "engine/commands/render_command_queue.h"
#include "runtime/memory/allocator.h"
#include "formats/mesh_manifest.h"
#include "formats/mesh_writer.h"
#include "scene/meshes/mesh_resource.h"
#include "scene/lights/light_sectors.h"
#include "scene/nodes/scene_graph.h"
#include "scene/display/shader_set.h"
#include "scene/meshes/cluster_instance_mesh.h"
#include "scene/meshes/static_mesh_component.h"

namespace {

namespace gpu = host::gpu;

constexpr uint32_t kWidth = 320, kHeight = 180;
constexpr uint32_t kResizedWidth = 480, kResizedHeight = 270;

int64_t SmokeWindowProc(host::ui::WindowHandle window, const host::ui::Message& message) {
  return host::ui::DefaultHandling(window, message);
}

void Pump() {
  host::ui::Message m;
  while (host::ui::PeekAndRemove(&m)) {
    host::ui::Translate(m);
    host::ui::Dispatch(m);
  }
}

bool LoadSampleShaders() {
  std::string error;
  if (mkdisc::LoadSampleShaderArchives(std::string(VELDRAKE_SOURCE_DIR) + "/data/sample/disc.txt", &error)) return true;
  std::fprintf(stderr, "renderer_smoke: %s\n", error.c_str());
  return false;
}

mirra::ReflectionCaptureNode* g_capture = nullptr;
mirra::IrradianceVolume* g_irradiance = nullptr;
std::vector<uint8_t> g_capture_cube;  // the sample capture's cube image

// The sample disc's light set, the post-process volumes, the reflection capture and the
// irradiance volume of its sample chunk, as the application's system start and the stage
// code hand them over. Answers the post-process volumes' file id.
uint32_t LoadSampleEnvironment() {
  std::vector<mkdisc::DiscFile> files;
  std::string error;
  if (!mkdisc::ReadManifest(std::string(VELDRAKE_SOURCE_DIR) + "/data/sample/disc.txt", &files, &error)) return 0;
  static constexpr float kChunkPlacement[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  uint32_t file_id = 0;
  for (const mkdisc::DiscFile& f : files) {
    if (f.path == "environs/e8058b83.mrs") mirra::ApplyLightSet(f.bytes.data(), f.bytes.size());
    if (f.path == "mirra/mirra_resource.qarc") mirra::LoadOutlineTexture(f.bytes.data(), f.bytes.size());
    if (f.path.rfind("environs/post_process_volume/", 0) == 0)
      file_id = mirra::AddPostProcessVolumesFromFile(f.bytes.data(), f.bytes.size(), kChunkPlacement);
    if (f.path.rfind("environs/reflection_capture/", 0) == 0 && f.bytes.size() > mirra::kCaptureFileHeader) {
      g_capture = mirra::AddReflectionCapture(f.bytes.data(), f.bytes.size(), kChunkPlacement);
      g_capture_cube.assign(f.bytes.begin() + mirra::kCaptureFileHeader, f.bytes.end());
    }
    if (f.path.rfind("environs/gi_volume/", 0) == 0)
      g_irradiance = mirra::AddIrradianceVolume(f.bytes.data(), f.bytes.size(), kChunkPlacement);
  }
  return file_id;
}

// The sample capture sits in slice 0 of the cube-map array with its own faces, the
// volume was drawn and the quality-1 reflection chain recorded.
bool CheckReflections(const std::string& sequence) {
  const mirra::ImageBasedLighting& ibl = mirra::GetImageBasedLighting();
  bool ok = g_capture != nullptr && g_irradiance != nullptr && ibl.manager != nullptr &&
            ibl.manager->placed_count == 1 && ibl.manager->parameters[0].slice == 0;
  if (ok) {
    qor::gfx::Texture own;
    qor::gfx::CreateTextureFromImage(own, g_capture_cube.data(), g_capture_cube.size(), 0);
    for (uint32_t face = 0; face < 6 && ok; ++face)
      ok = gpu::testing::ReadSubresource(ibl.manager->cube_array.resource, face * mirra::kCaptureMips) ==
           gpu::testing::ReadSubresource(own.resource, face * mirra::kCaptureMips);
    own.Release();
  }
  for (const char* id : {"0xDE93AD91", "0xDE26860A", "0xC29E474E", "0xD07DE22A", "0x5EA28DB2"})
    if (sequence.find(id) == std::string::npos) ok = false;
  if (!ok) std::fprintf(stderr, "renderer_smoke: the sample capture or volume was not drawn as expected\n");
  return ok;
}

// The window side of the resize: the smoke's window is always active and windowed; the
// swap chain side is the device's own.
class SmokeWindowHost final : public qor::gfx::WindowModeHost {
 public:
  bool IsWindowActive() override { return true; }
  bool TakeDisplayChanged() override { return false; }
  uint32_t WindowMode() override { return 0; }
  void SetWindowMode(uint32_t) override {}
  void SetClientSize(qor::gfx::PixelSize size) override { size_ = size; }
  qor::gfx::PixelSize ClientSize() override { return size_; }
  qor::gfx::PixelSize MonitorSize() override { return size_; }
  void SetCursorMapping(const qor::gfx::PresentRect&, float, float) override {}
  qor::gfx::PixelSize FindClosestMode(qor::gfx::PixelSize requested) override { return requested; }
  void LeaveFullScreen() override { qor::gfx::DeviceWindowModeHost().LeaveFullScreen(); }
  void ApplySwapChainResize(const qor::gfx::SwapChainResize& resize) override {
    qor::gfx::DeviceWindowModeHost().ApplySwapChainResize(resize);
  }

 private:
  qor::gfx::PixelSize size_{kWidth, kHeight};
};

// Names of the render-target and depth views the frame binds, by serial.
std::map<uint64_t, std::string> TargetNames() {
  std::map<uint64_t, std::string> names;
  const auto add = [&names](const qor::gfx::ColorBuffer& b, const std::string& name) {
    if (b.render_target_view != nullptr) names[b.render_target_view->serial()] = name;
  };
  mirra::SceneTargets& t = mirra::GetSceneTargets();
  const char* gbuffer[3] = {"gbuffer_a", "gbuffer_b", "gbuffer_c"};
  for (int i = 0; i < 3; ++i) add(t.gbuffer[i], gbuffer[i]);
  add(t.hdr[0], "hdr0");
  add(t.hdr[1], "hdr1");
  add(t.scene_colour_copy, "scene_colour_copy");
  add(t.shadow_mask, "shadow_mask");
  if (t.scene_depth.depth_view != nullptr) names[t.scene_depth.depth_view->serial()] = "scene_depth";
  const mirra::ShadowCascades& cascades = mirra::GetShadowCascades();
  for (uint32_t i = 0; i < cascades.cascade_targets.size(); ++i) {
    const qor::gfx::DepthStencilBuffer& slice = cascades.cascade_targets[i];
    if (slice.depth_view != nullptr) names[slice.depth_view->serial()] = "cascade" + std::to_string(i);
  }
  const mirra::LocalShadowState& local = mirra::GetLocalShadows();
  for (uint32_t i = 0; i < mirra::kLocalShadowSlots; ++i) {
    if (local.slices[i].depth_view != nullptr) names[local.slices[i].depth_view->serial()] = "local_shadow" + std::to_string(i);
  }
  mirra::DepthTargets& d = mirra::GetDepthTargets();
  add(d.linear_depth, "linear_depth");
  add(d.half_linear_depth, "half_linear_depth");
  add(d.half_normals, "half_normals");
  add(d.half_depth, "half_depth");
  add(d.velocity[0], "velocity_a");
  add(d.velocity[1], "velocity_b");
  for (uint32_t m = 0; m < d.sizes.pyramid_mips && m < mirra::kMaxPyramidMips; ++m)
    add(d.pyramid_mip_views[m], "pyramid_mip" + std::to_string(m));
  mirra::TemporalAAState& a = mirra::GetTemporalAA();
  mirra::DepthOfFieldState& dof = mirra::GetDepthOfField();
  add(dof.half[0], "dof_half0");
  add(dof.half[1], "dof_half1");
  mirra::MotionBlurState& blur = mirra::GetMotionBlur();
  for (uint32_t i = 0; i < mirra::kMotionBlurTargets; ++i) add(blur.tiles[i], "tiles" + std::to_string(i));
  add(a.history[0], "history0");
  add(a.history[1], "history1");
  add(qor::gfx::Gfx().back_buffer, "back_buffer");
  add(qor::gfx::Gfx().offscreen, "offscreen");
  return names;
}

std::string Name(const std::map<uint64_t, std::string>& names, uint64_t serial) {
  const auto it = names.find(serial);
  return it != names.end() ? it->second : "unnamed";
}

// One line per draw and dispatch (indirect ones marked, with their resolved counts): program id, targets, viewport.
std::string Describe(const std::vector<gpu::CapturedCall>& calls) {
  const std::map<uint64_t, std::string> names = TargetNames();
  std::ostringstream out;
  char id[16];
  for (const gpu::CapturedCall& c : calls) {
    const bool dispatch = c.kind == gpu::CallKind::kDispatch || c.kind == gpu::CallKind::kDispatchIndirect;
    const bool instanced = c.kind == gpu::CallKind::kDrawIndexedInstanced;
    const bool indirect = c.kind == gpu::CallKind::kDrawIndexedInstancedIndirect;
    if (!dispatch && !instanced && !indirect && c.kind != gpu::CallKind::kDrawIndexed) continue;
    const gpu::BoundState& s = *c.state;
    std::snprintf(id, sizeof id, "0x%08X", s.shader_container[dispatch ? 2 : 1]);
    if (dispatch) {
      out << (c.kind == gpu::CallKind::kDispatchIndirect ? "dispatch-indirect " : "dispatch ") << id << ' ' << c.args[0] << 'x' << c.args[1] << 'x' << c.args[2] << '\n';
      continue;
    }
    out << (indirect ? "draw-indirect " : instanced ? "draw-instanced " : "draw ") << id << ' ';
    bool first = true;
    for (uint64_t rt : s.render_targets) {
      if (rt == 0) continue;
      out << (first ? "" : "+") << Name(names, rt);
      first = false;
    }
    if (s.depth_stencil != 0) out << (first ? "" : "+") << Name(names, s.depth_stencil);
    out << ' ' << static_cast<uint32_t>(s.viewport.width) << 'x' << static_cast<uint32_t>(s.viewport.height) << '\n';
  }
  return out.str();
}

// The engine's render step for the renderer's one 3D view.
std::string RunFrame() {
  // A fixed frame interval: the volume transitions, and with them the passes they switch,
  // advance the same way however loaded the machine is.
  host::os::testing::AdvanceClockMs(33);
  mirra::RendererSyncFrame();
  mirra::RenderFrame();
  qor::gfx::GraphicsDevice& g = qor::gfx::Gfx();
  qor::gfx::CommandContext& c = *g.main_slot;
  qor::gfx::ColorBuffer* target = g.output_target;
  c.SetRenderTargets(&target, 1, nullptr);
  const qor::gfx::RectU32 whole{0, 0, target->width, target->height};
  c.SetViewport(whole, 0.0f, 1.0f);
  c.SetScissorRect(whole);
  mirra::PresentRenderOutput();
  qor::gfx::SubmitFrame(1, 0);
  qor::gfx::EndFrame();
  qor::gfx::FlushAndWaitForDevice();
  Pump();
  return Describe(g.immediate->TakeCapture());
}

// A sample mesh as a static mesh in the scene graph, 6 units in front of the camera.
class SampleBoxNode final : public qor::gfxt::BaseSceneGraphNode {
 public:
  qor::gfxt::RenderingObjectGroup* GetRenderingObject() override { return &mesh; }
  qor::gfxt::StaticMeshComponent mesh;
};

bool ReadText(const char* path, std::string* out);

bool AddSampleMesh(qor::gfxt::SceneGraph& graph, const char* meshdef, float x) {
  std::string text, error;
  formats::MeshImageDesc desc;
  if (!ReadText((std::string(VELDRAKE_SOURCE_DIR "/data/sample/shapes/") + meshdef).c_str(), &text) ||
      !formats::ParseMeshManifest(text, &desc, &error)) {
    std::fprintf(stderr, "renderer_smoke: %s: %s\n", meshdef, error.c_str());
    return false;
  }
  const std::vector<uint8_t> image = formats::BuildMeshImage(desc);
  qor::gfxt::MeshResourcePtr resource =
      qor::gfxt::MakeMeshResource(image.data(), image.size(), true, qor::memory::GlobalAllocator());
  if (!resource) return false;
  auto* node = new SampleBoxNode;
  qor::gfxt::ResourceRef ref(node);
  node->mesh.Init(1, nullptr, 0, false, qor::memory::GlobalAllocator());
  node->mesh.SetLod(0, resource);
  qor::math::Matrix34 world{};
  world.m[0][0] = world.m[1][1] = world.m[2][2] = 1.0f;
  world.m[0][3] = x;
  world.m[2][3] = -6.0f;  // the camera looks down -z
  node->mesh.rendering_info().SetWorld(world);
  node->mesh.flags |= qor::gfxt::RenderingObjectGroup::kWorldBoundsStale;
  // The engine's mesh commands upload a new mesh's primitive constants; the smoke has no
  // engine, so the box uploads its own once.
  node->mesh.UpdateConstants(qor::gfx::MainContextSlot());
  graph.AddNode(ref);
  return true;
}

// The sample box placed four times as a clustered-instance mesh (one cluster), left of
// the box: its draws come from the GPU instance culling.
class SampleInstancesNode final : public qor::gfxt::BaseSceneGraphNode {
 public:
  qor::gfxt::RenderingObjectGroup* GetRenderingObject() override { return &mesh; }
  qor::gfxt::ClusterInstanceStaticMeshComponent mesh;
};

bool AddSampleInstances(qor::gfxt::SceneGraph& graph) {
  std::string text, error;
  formats::MeshImageDesc desc;
  if (!ReadText(VELDRAKE_SOURCE_DIR "/data/sample/shapes/sample_box.meshdef", &text) ||
      !formats::ParseMeshManifest(text, &desc, &error)) {
    std::fprintf(stderr, "renderer_smoke: the instanced sample: %s\n", error.c_str());
    return false;
  }
  const std::vector<uint8_t> image = formats::BuildMeshImage(desc);
  qor::gfxt::MeshResourcePtr resource =
      qor::gfxt::MakeMeshResource(image.data(), image.size(), true, qor::memory::GlobalAllocator());
  if (!resource) return false;
  auto* node = new SampleInstancesNode;
  qor::gfxt::ResourceRef ref(node);
  // Two levels of the same mesh: a single level kept at every distance has nothing to cull.
  const float distances[2] = {30.0f, 60.0f};
  node->mesh.Setup(4, 2, distances, 2, false, 9, qor::memory::GlobalAllocator());
  node->mesh.SetLod(0, resource);
  node->mesh.SetLod(1, resource);
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  float matrices[4][12] = {};
  for (int i = 0; i < 4; ++i) {
    matrices[i][0] = matrices[i][5] = matrices[i][10] = 1.0f;
    matrices[i][3] = -1.5f - 0.2f * static_cast<float>(i);
    matrices[i][11] = -6.0f - static_cast<float>(i);
  }
  const qor::gfxt::InstanceClusterRecord cluster{0, 4, {-2.6f, -0.5f, -9.5f, -1.0f, 0.5f, -5.5f}};
  if (!node->mesh.AddInstances(matrices[0], 4) || !node->mesh.BuildClusters(&cluster, 1)) return false;
  node->mesh.UpdateWorldBounds();
  node->mesh.UpdateConstants(qor::gfx::MainContextSlot());
  graph.AddNode(ref);
  return true;
}

// The main view's batch lists: each list's head(children) groups by packet distance.
void PrintMainViewLists() {
  const mirra::MeshPassState& s = mirra::GetMeshPassState();
  const struct {
    uint32_t index;
    const char* name;
  } lists[] = {{mirra::kDepthPrepassList, "depth pre-pass"},      {mirra::kOpaqueList, "opaque"},
               {mirra::kLateOpaqueList, "late opaque"},            {mirra::kOpaqueMode2List, "opaque mode 2"},
               {mirra::kLateOpaqueMode2List, "late opaque mode 2"}, {mirra::kBlendedGBufferList, "blended G-buffer"},
               {mirra::kTranslucentList, "translucent"},           {mirra::kSeparateDepthList, "separate depth"}};
  std::printf("main view lists of frame 1:\n");
  for (const auto& l : lists) {
    const mirra::RenderBatchList& list = s.lists[l.index];
    std::printf("  %s: %u nodes", l.name, list.total_count);
    for (const mirra::RenderBatchClusterNode* h = list.root.first_child; h != nullptr; h = h->next) {
      std::printf(" %.2f", h->packet->distance);
      if (h->first_child != nullptr) {
        std::printf("(");
        for (const mirra::RenderBatchClusterNode* c = h->first_child; c != nullptr; c = c->next) {
          std::printf(c == h->first_child ? "%.2f" : " %.2f", c->packet->distance);
        }
        std::printf(")");
      }
    }
    std::printf("\n");
  }
  std::printf("  arrays: depth pre-pass %u, opaque %u; layers present %u\n", s.depth_prepass_array.count,
              s.opaque_array.count, s.layers_present);
}

bool ReadText(const char* path, std::string* out) {

  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  *out = text.str();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!host::ui::RegisterWindowClass({u"RendererSmoke", &SmokeWindowProc, nullptr, nullptr, true})) {
    std::fprintf(stderr, "renderer_smoke: no video (set SDL_VIDEODRIVER=offscreen on a machine without display)\n");
    return 1;
  }
  host::ui::WindowHandle window = host::ui::CreateWindow(u"RendererSmoke", u"renderer_smoke", host::ui::kStylePopup,
                                                         host::ui::kDefaultPosition, host::ui::kDefaultPosition,
                                                         kWidth, kHeight);
  if (window == nullptr) {
    std::fprintf(stderr, "renderer_smoke: cannot create the window\n");
    return 1;
  }
  host::ui::Show(window, host::ui::ShowCmd::kDefault);
  qor::gfx::UseWindowMailbox();
  gpu::testing::SetCapture(true);
  host::os::testing::ScopedManualClock manual_clock{1};
  int status = 0;
  std::string sequence;
  {
    qor::gfxt::SceneGraph graph;
    qor::gfxt::CameraView camera;
    camera.projection_kind = qor::gfxt::CameraView::kPerspective;
    camera.projection_params[0] = 1.0f;
    camera.aspect = static_cast<float>(kWidth) / kHeight;
    camera.near_z = 0.5f;
    camera.far_z = 500.0f;
    camera.projection_dirty = camera.view_dirty = 1;
    camera.Update();
    try {
      qor::gfx::DeviceWindow device_window;
      device_window.handle = window;
      device_window.client_width = kWidth;
      device_window.client_height = kHeight;
      qor::gfx::CreateGraphicsDevice(device_window, 8);
      if (!LoadSampleShaders()) throw int32_t{-1};
      mirra::InitPostProcessVolumes();
      mirra::CreateRenderer(kWidth, kHeight, qor::memory::GlobalAllocator());
      // GPU times are wall times on the reference device: a loaded machine must not
      // change the printed viewports through dynamic resolution.
      mirra::RenderSettings().dynamic_resolution_enabled = 0;
      const uint32_t volumes = LoadSampleEnvironment();
      // The stage's zone: a sea below the camera.
      const mirra::ZoneEnvironment zone{-20.0f, 1};
      mirra::PostZoneEnvironment(&zone);
      mirra::RendererState& r = mirra::Renderer();
      r.scene_graph = &graph;
      r.main_camera = &camera;
      if (!AddSampleMesh(graph, "sample_box.meshdef", 0.0f) || !AddSampleMesh(graph, "sample_glass.meshdef", 1.5f) ||
          !AddSampleInstances(graph)) {
        throw int32_t{-1};
      }
      // A shadowed spot light above the box, looking down at it.
      qor::gfxt::LocalLight spot;
      const float spot_position[3] = {0, 4, -6}, spot_colour[3] = {1, 0.9f, 0.8f}, spot_direction[3] = {0, -1, 0};
      spot.InitSpot(spot_position, spot_colour, 50.0f, 12.0f, spot_direction, 0.6f, 0.4f, true);
      spot.enabled = 1;
      qor::gfxt::DynamicLightNode* spot_node = qor::gfxt::AddDynamicLight(spot);
      for (int frame = 1; frame <= 4; ++frame) {
        const std::string s = RunFrame();
        if (frame == 1) {
          sequence += "frame 1 at 320x180\n" + s;
          PrintMainViewLists();
          if (mirra::GetMeshPassState().opaque_array.count == 0) {
            std::fprintf(stderr, "renderer_smoke: the sample box is not in the main view's lists\n");
            status = 1;
          }
        }
      }
      SmokeWindowHost host;
      qor::gfx::GlobalWindowModes().RequestBackBufferResize(kResizedWidth, kResizedHeight, 1.0f);
      qor::gfx::GlobalWindowModes().HandleWindowResize(host);
      if (r.display_width != kResizedWidth || r.display_height != kResizedHeight) {
        std::fprintf(stderr, "renderer_smoke: the resize did not reach the renderer\n");
        status = 1;
      }
      // Post-filter anti-aliasing, no anisotropy: applied at the next hand-over.
      mirra::ApplyGraphicsSettings(mirra::GraphicsSettingsBlock{1, 3, 1, 1, 3, 1, 0});
      for (int frame = 5; frame <= 6; ++frame) {
        const std::string s = RunFrame();
        if (frame == 5) sequence += "frame 5 at 480x270, post-filter anti-aliasing\n" + s;
      }
      if (mirra::RenderSettings().graphics.antiAliasingMode != 1) {
        std::fprintf(stderr, "renderer_smoke: the settings change was not applied\n");
        status = 1;
      }
      // The camera stands in the sample chunk's inner room, which outranks the cave around it.
      const mirra::PostProcessVolume* chosen = mirra::PostProcessVolumes().current_volume;
      if (volumes == 0 || chosen == nullptr || chosen->id != 2 ||
          mirra::ActiveEnvironment().atmosphere.light_set_applied != 1 ||
          mirra::ActiveEnvironment().grading.reference_a == nullptr) {
        std::fprintf(stderr, "renderer_smoke: the sample light set or volume was not applied\n");
        status = 1;
      }
      if (!CheckReflections(sequence)) status = 1;
      if (!mirra::OceanActive() || !mirra::GetOcean().indices.resource) {
        std::fprintf(stderr, "renderer_smoke: the sea was not drawn\n");
        status = 1;
      }
      mirra::RemovePostProcessVolumesById(volumes);
      mirra::RemoveReflectionCapture(g_capture);
      mirra::RemoveIrradianceVolume(g_irradiance);
      if (mirra::GetLocalShadows().selected_count != 1) {
        std::fprintf(stderr, "renderer_smoke: the shadowed light got no shadow slot\n");
        status = 1;
      }
      qor::gfxt::RemoveDynamicLight(spot_node);
      mirra::RendererSyncFrame();
      r.scene_graph = nullptr;
      r.main_camera = nullptr;
      graph.Clear();
      mirra::RenderCommandQueue::Instance().ExecuteAll();
      mirra::ReleaseRenderer();
      mirra::ShutdownPostProcessVolumes();
      qor::gfxt::ReleaseShaderSets();
      qor::gfx::ShutdownGraphicsDevice();
    } catch (int32_t code) {
      std::fprintf(stderr, "renderer_smoke: failure 0x%08X\n", static_cast<uint32_t>(code));
      mirra::ReleaseRenderer();
      mirra::ShutdownPostProcessVolumes();
      qor::gfxt::ReleaseShaderSets();
      if (qor::gfx::Gfx().created) qor::gfx::ShutdownGraphicsDevice();
      status = 1;
    }
  }
  gpu::SetPresentSink(nullptr);
  std::fputs(sequence.c_str(), stdout);
  const std::vector<gpu::Diagnostic> diagnostics = gpu::testing::Diagnostics();
  for (const gpu::Diagnostic& d : diagnostics) std::fprintf(stderr, "renderer_smoke: diagnostic: %s\n", d.message.c_str());
  const size_t live = gpu::LiveDeviceObjects().size();
  if (live != 0) {
    std::fprintf(stderr, "renderer_smoke: %zu device objects outlived the device:\n%s", live,
                 gpu::DescribeLiveObjects(gpu::LiveDeviceObjects()).c_str());
  }
  if (!diagnostics.empty() || live != 0) status = 1;
  if (argc > 1) {
    std::string expected;
    if (!ReadText(argv[1], &expected)) {
      std::fprintf(stderr, "renderer_smoke: cannot read %s\n", argv[1]);
      status = 1;
    } else if (expected != sequence) {
      // The file was recorded from this program's output: a change is recorded again only
      // with a reason for each changed line in the commit.
      std::fprintf(stderr,
                   "renderer_smoke: the program sequence differs from %s (recorded from this program; record it "
                   "again only with a reason for each changed line in the commit)\n",
                   argv[1]);
      status = 1;
    }
  }
  host::ui::DestroyWindow(window);
  host::ui::UnregisterWindowClass(u"RendererSmoke");
  if (status == 0) std::printf("renderer_smoke: 6 frames, %zu diagnostics, no live device object\n", diagnostics.size());
  return status;
}
