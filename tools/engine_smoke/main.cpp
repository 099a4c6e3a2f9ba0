// Runs the engine over the sample disc in a real window (headless under
// SDL_VIDEODRIVER=offscreen): the engine's run function with the system platform, the
// asset step on the disc, the display step building the shader sets from the disc's
// three shader archives and the rendering thread, and a request of the disc's sample
// mesh as a "Shape" asset (the run fails when it loads as none). The renderer is created
// with its scene targets and the outline texture of the disc's renderer resource
// archive, and draws its frame for the 3D view's camera over an empty scene graph (the
// run fails when no renderer frame was recorded); every frame the 2D view's hook then
// clears the output target, and present shows it. The run ends when the
// window closes (HOST_FRAMES=N closes it after N frames) or, with ENGINE_SMOKE_WAIT=S, once
// everything it checks has happened (a failure when that takes over S seconds); with HOST_SCREENSHOT=file.png
// the last presented image is written there. The 2D view's upper fade layer runs a
// transparent fade, which must find the view's fade quads. Exit code 0 when frames were presented,
// no start-up error was reported and no device object outlived the device; 1 otherwise.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/assets/asset_services.h"
#include "engine/core/engine_proxy.h"
#include "engine/core/system_platform.h"
#include "graphics_device/command_context.h"
#include "graphics_device/frame_submission.h"
#include "graphics_device/graphics_device.h"
#include "host/gpu/object.h"
#include "host/gpu/swap_chain.h"
#include "effects_sound/effects/screen_effect_services.h"
#include "renderer/engine_display_link.h"
#include "renderer/engine_renderer_hooks.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/resources/screen_quad.h"
#include "engine/assets/asset_new_manager.h"
#include "scene/meshes/asset_shape_kind.h"
#include "scene/display/rendering_thread.h"
#include "scene/nodes/scene_graph.h"
#include "scene/display/scene_display_services.h"
#include "run_watch.h"
#include "sample_model.h"
#include "sample_world.h"

namespace {

constexpr float kClear[4] = {0.25f, 0.5f, 0.75f, 1.0f};

class SmokeExtension : public zk::EngineScheme::ExtensionForPlatform {
 public:
  void ShowStartupError(uint32_t kind) override {
    std::fprintf(stderr, "engine_smoke: the engine reported start-up error kind %u\n", kind);
    failed = true;
  }
  bool failed = false;
};

// The disc's graphics, user and compute shader archives, in the engine's order.
constexpr const char* kShaderArchives[3] = {"mirra/shaders/gfxShaders.qarc", "mirra/shaders/gfxUserShaders.qarc",
                                            "mirra/shaders/gfxComputeShaders.qarc"};

class SmokeScheme : public zk::EngineScheme {
 public:
  explicit SmokeScheme(ExtensionForPlatform* extension) : EngineScheme(extension) {
    for (uint32_t i = 0; i < 3; ++i) {
      std::ifstream in(std::string(VELDRAKE_DISC_DIR) + "/" + kShaderArchives[i], std::ios::binary);
      archives_[i].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  const char* GetDataRoot() override { return VELDRAKE_DISC_DIR; }
  // The game hands over its first start-up assets here; the smoke run reads the same
  // files from the disc. A missing archive gives no sets, which the display step reports.
  const void* GetShaderArchive(uint32_t which, uint64_t* size) override {
    *size = which < 3 ? archives_[which].size() : 0;
    return *size != 0 ? archives_[which].data() : nullptr;
  }
  void GetClientSize(uint32_t* width, uint32_t* height) override {
    *width = 320;
    *height = 180;
  }
  const void* GetRendererResourceArchive() override { return resources_.empty() ? nullptr : resources_.data(); }
  uint64_t GetRendererResourceArchiveSize() override { return resources_.size(); }

 private:
  std::vector<char> archives_[3];
  std::vector<char> resources_ = [] {
    std::ifstream in(std::string(VELDRAKE_DISC_DIR) + "/mirra/mirra_resource.qarc", std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
};

// The game's services until the application shell exists: the asset steps, and the 2-D
// views' screen-effect steps answered by the effect runtime's per-view graphs, which read
// the view constants the renderer keeps for each view.
class SmokeServices : public zk::AssetServices {
 public:
  SmokeServices(zk::EnginePlatform* platform, mirra::EngineDisplayLink* link)
      : AssetServices(nullptr, nullptr, platform), link_(link) {}
  void DrawViewEffects(uint32_t view, void* context) override {
    effects_.SetViewConstants(view, link_->ViewConstantBuffer(view));
    effects_.DrawViewEffects(view, context);
  }
  void UpdateViewEffectScene(uint32_t view) override { effects_.UpdateViewEffectScene(view); }

 private:
  mirra::EngineDisplayLink* link_;
  app::system::ScreenEffectServices effects_;
};

class SmokeEngine : public zk::EngineProxy {
 public:
  using EngineProxy::EngineProxy;
  void StartSystems(uint32_t) override {}
  // The rendering thread has stopped and the device is still up.
  void StopSystems() override {
    world.Stop(&graph);
    model.Stop();
  }
  void OnAfterTickPhase(uint32_t phase) override { world.AfterTickPhase(*this, phase); }
  // The 3D view looks through the sample world's camera manager, and through a camera of
  // its own until the manager has one.
  void* GetViewCamera(uint32_t view) override {
    if (void* managed = world.ViewCamera(view)) return managed;
    return view == 0 ? &camera : nullptr;
  }
  void ExecuteFrame() override {
    EngineProxy::ExecuteFrame();
    renderer_frames = mirra::Renderer().frames_recorded;
    outline_loaded = outline_loaded || mirra::Renderer().outline_texture.resource != nullptr;
    presents = qor::gfx::GetFrameStatistics().present_count;
    copy_ready = copy_ready || qor::gfx::Gfx().copy_ready;
    quad_ready = quad_ready || qor::gfxt::ScreenQuad().geometry.input_layouts[0] != nullptr;
    WatchSampleShape();
    WatchFade();
    world.Frame(*this);
    model.Frame(time_step());
    if (watch.ShouldEnd(Pending().empty())) RequestQuit();
  }
  // What the run checks and has not happened yet, comma-separated.
  std::string Pending() const {
    std::string out = shape_state == kShapeLoading ? "the sample mesh loading as a shape" : "";
    if (!fade_done) out += out.empty() ? "the 2D view's fade" : ", the 2D view's fade";
    for (const std::string& more : {world.Pending(), model.Pending()}) {
      if (!more.empty()) out += (out.empty() ? "" : ", ") + more;
    }
    return out;
  }
  // Starts a transparent fade on the 2D view's upper layer (nothing shows) and checks
  // that the view has its fade quads and that the fade runs through the frames.
  void WatchFade() {
    if (views().size() < 2 || views()[1].mode != 2) return;
    const float clear_white[4] = {1, 1, 1, 0};
    if (!fade_started) {
      fade_quads = views()[1].fades[0].mesh != nullptr && views()[1].fades[1].mesh != nullptr;
      StartFade(1, 1, 0, 0.0f, clear_white);
      fade_started = true;
    } else if (!IsFading(1, 1, 0)) {
      fade_quads = false;
    } else if (!IsFadingToColour(1, 1, 0)) {
      fade_done = true;  // the fade reached its colour and keeps covering the view
    }
  }
  // Requests the disc's sample mesh as a "Shape" asset once the asset manager runs and
  // follows it until it is a mesh resource (or failed).
  void WatchSampleShape() {
    zk::NewAssetManager* assets = zk::NewAssetManager::Instance();
    if (assets == nullptr || shape_state != kShapeLoading) return;
    if (shape == 0) shape = assets->Request(&zk::AssetOfShape::kTypeTag, "shape/sample_box.mesh", 2);
    if (assets->IsLoading(&zk::AssetOfShape::kTypeTag, shape)) return;
    shape_state = zk::FindShape(shape) ? kShapeLoaded : kShapeFailed;
    assets->Release(&zk::AssetOfShape::kTypeTag, shape);
  }
  enum ShapeState { kShapeLoading, kShapeLoaded, kShapeFailed };
  // The frame's only drawing: the whole output target in the clear colour.
  void OnDraw2D(void* context, uint32_t) override {
    if (context == nullptr || qor::gfx::Gfx().output_target == nullptr) return;
    (*static_cast<qor::gfx::CommandContext**>(context))->ClearRenderTarget(*qor::gfx::Gfx().output_target, kClear);
  }
  qor::gfxt::SceneGraph graph;
  smoke::SampleWorld world;
  qor::gfxt::CameraView camera = [] {
    qor::gfxt::CameraView c;
    c.projection_kind = qor::gfxt::CameraView::kPerspective;
    c.projection_params[0] = 1.0f;
    c.aspect = 16.0f / 9.0f;
    c.projection_dirty = c.view_dirty = 1;
    c.Update();
    return c;
  }();
  uint32_t renderer_frames = 0;
  bool outline_loaded = false;
  uint32_t presents = 0;
  bool copy_ready = false;  // the display step gave the device its present-copy shaders
  bool quad_ready = false;  // the renderer's create step built the full-screen triangle
  zk::AssetHandle shape = 0;
  ShapeState shape_state = kShapeLoading;
  bool fade_started = false;
  bool fade_quads = false;  // the 2D view has both fade quads and its fade stayed on
  bool fade_done = false;
  smoke::SampleModel model;
  smoke::RunWatch watch;
};

}  // namespace

int main() {
  qor::gfxt::RenderingThreadEngineHooks::RegisterWithEngine();
  mirra::EngineRendererHooks::RegisterWithEngine();
  zk::InstallShapeKinds();
  SmokeExtension extension;
  extension.window_title = u"engine_smoke";
  SmokeScheme scheme(&extension);
  zk::SystemPlatform platform;
  zk::SceneDisplayServices display;
  mirra::EngineDisplayLink display_link;
  SmokeServices services(&platform, &display_link);
  display.set_renderer_link(&display_link);
  int status = 0;
  std::string pending;  // what had not happened when the run ended
  bool timed_out = false, model_failed = false;
  double wait_cap = 0.0;
  uint32_t renderer_frames = 0;
  bool outline_loaded = false;
  uint32_t presents = 0;
  bool copy_ready = false;
  bool quad_ready = false;
  bool fade_quads = false;
  bool world_failed = false, mesh_in_scene = false;
  uint32_t effects_played = 0;
  uint32_t entity_actions = 0;
  uint32_t entity_updates = 0;
  uint32_t peak_particles = 0;
  uint32_t camera_frames = 0;
  bool sound_started = false, placement_loaded = false, area_sounded = false;
  SmokeEngine::ShapeState shape_state = SmokeEngine::kShapeLoading;
  const auto run_start = std::chrono::steady_clock::now();
  {
    SmokeEngine engine(&scheme);
    engine.set_platform(&platform);
    engine.set_services(&services);
    engine.set_display_services(&display);
    engine.set_scene_graph(&engine.graph);
    status = engine.RunEngine();
    renderer_frames = engine.renderer_frames;
    outline_loaded = engine.outline_loaded;
    presents = engine.presents;
    copy_ready = engine.copy_ready;
    quad_ready = engine.quad_ready;
    fade_quads = engine.fade_quads;
    shape_state = engine.shape_state;
    world_failed = engine.world.failed();
    mesh_in_scene = engine.world.mesh_in_scene();
    effects_played = engine.world.effects_played();
    entity_actions = engine.world.entity_actions();
    entity_updates = engine.world.entity_updates();
    peak_particles = engine.world.peak_particles();
    camera_frames = engine.world.camera_frames();
    sound_started = engine.world.sound_started();
    placement_loaded = engine.world.placement_loaded();
    area_sounded = engine.world.area_sounded();
    pending = engine.Pending();
    timed_out = engine.watch.timed_out();
    wait_cap = engine.watch.cap_seconds();
    model_failed = engine.model.failed();
  }
  host::gpu::SetPresentSink(nullptr);
  if (status != 0) std::fprintf(stderr, "engine_smoke: the run function answered %d\n", status);
  if (extension.failed) status = 1;
  if (presents == 0) {
    std::fprintf(stderr, "engine_smoke: no frame was presented\n");
    status = 1;
  }
  if (!copy_ready) {
    std::fprintf(stderr, "engine_smoke: the display step built no present-copy shaders\n");
    status = 1;
  }
  if (!quad_ready) {
    std::fprintf(stderr, "engine_smoke: the renderer built no full-screen triangle\n");
    status = 1;
  }
  if (renderer_frames == 0) {
    std::fprintf(stderr, "engine_smoke: the renderer recorded no frame\n");
    status = 1;
  }
  if (!outline_loaded) {
    std::fprintf(stderr, "engine_smoke: the renderer made no outline texture from its resource archive\n");
    status = 1;
  }
  if (!fade_quads) {
    std::fprintf(stderr, "engine_smoke: the 2D view has no working fade quads\n");
    status = 1;
  }
  if (shape_state == SmokeEngine::kShapeFailed) {
    std::fprintf(stderr, "engine_smoke: the sample mesh did not load as a shape\n");
    status = 1;
  } else if (shape_state == SmokeEngine::kShapeLoading) {
    std::fprintf(stderr, "engine_smoke: the sample mesh was still loading when the run ended\n");
    status = 1;
  }
  if (world_failed) status = 1;  // said by the sample world
  if (effects_played == 0) {
    std::fprintf(stderr, "engine_smoke: no sample effect was played\n");
    status = 1;
  }
  if (!mesh_in_scene) {
    std::fprintf(stderr, "engine_smoke: the streamed sample mesh was not in the scene when the run ended\n");
    status = 1;
  }
  if (entity_actions == 0 || entity_updates == 0) {
    std::fprintf(stderr, "engine_smoke: the sample entity ran no state action (%u) or hierarchy update (%u)\n",
                 entity_actions, entity_updates);
    status = 1;
  }
  if (camera_frames == 0) {
    std::fprintf(stderr, "engine_smoke: the camera manager gave the 3D view no camera\n");
    status = 1;
  }
  if (!sound_started) {
    std::fprintf(stderr, "engine_smoke: the sound start-up never ran\n");
    status = 1;
  }
  // Everything else the run checks, each a failure when it did not happen.
  if (model_failed) status = 1;  // said by the sample model
  if (!pending.empty()) {
    if (timed_out) {
      std::fprintf(stderr, "engine_smoke: after %g s still waiting for: %s\n", wait_cap, pending.c_str());
    } else {
      std::fprintf(stderr, "engine_smoke: the run ended before: %s\n", pending.c_str());
    }
    status = 1;
  }
  if (size_t live = host::gpu::LiveDeviceObjects().size(); live != 0) {
    std::fprintf(stderr, "engine_smoke: %zu device objects outlived the device:\n%s", live,
                 host::gpu::DescribeLiveObjects(host::gpu::LiveDeviceObjects()).c_str());
    status = 1;
  }
  if (status == 0)
    std::printf("engine_smoke: %u frames presented, %u renderer frames%s%s, %u effects played, %u particles at peak\n",
                presents,
                renderer_frames, shape_state == SmokeEngine::kShapeLoaded ? ", sample mesh loaded as a shape" : "",
                mesh_in_scene ? ", streamed mesh in the scene" : "", effects_played, peak_particles);
  if (const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - run_start).count(); status == 0)
    std::printf("engine_smoke: %.1f frames presented per second (%u in %.2f s)\n", presents / s, presents, s);
  if (status == 0)
    std::printf("engine_smoke: the sample entity ran %u state actions and %u hierarchy updates; the camera manager "
                "gave the 3D view %u frames\n",
                entity_actions, entity_updates, camera_frames);
  if (status == 0)
    std::printf("engine_smoke: the game sound controller started; the sample placement %s%s\n",
                placement_loaded ? "loaded" : "did not load", area_sounded ? " and its area sounded" : "");
  return status;
}
