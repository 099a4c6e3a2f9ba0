#pragma once
// Services the engine object calls in subsystems above it (renderer, rendering
// thread, effects, text, game world) and in engine parts that plug in later (assets,
// movies, views and fades, graphics items, shader sets). Each is an interface
// the implementing code registers; the defaults do nothing, which is what the frame
// does when the service is absent.
#include <cstdint>

#include "runtime/async/task_exit_event_handler.h"

namespace qor::system {
void ClearInputDeviceStates();
}
namespace qor::memory {
class AllocatorBase;
}

namespace zk {

class EngineProxy;
struct EngineView;

// The renderer's frame, as the engine drives it.
class RendererHooks {
 public:
  using DrawHook = void (*)(void* context);
  using DrawInvoker = void (*)(DrawHook hook, void* context);

  virtual ~RendererHooks() = default;
  virtual void InitPostProcessVolumes() {}
  virtual void ShutdownPostProcessVolumes() {}
  virtual void CreateRenderer(uint32_t width, uint32_t height) { (void)width, (void)height; }
  virtual void ReleaseRenderer() {}
  virtual void SetDrawHook(DrawHook hook, DrawInvoker invoker) { (void)hook, (void)invoker; }
  // The renderer resource archive image of the scheme (null, 0 when it has none).
  virtual void SetResourceArchive(const void* data, uint64_t size) { (void)data, (void)size; }
  // The 3D world's scene graph (a qor::gfxt::SceneGraph, not owned; null to clear).
  virtual void SetSceneGraph(void* graph) { (void)graph; }
  virtual void SetMainCamera(void* camera) { (void)camera; }
  virtual void SetRenderScale(float scale) { (void)scale; }
  virtual void SetupViewParameters(uint32_t view, void* camera, float width, float height) {
    (void)view, (void)camera, (void)width, (void)height;
  }
  // The frame hand-over on the main thread: copies the main camera, replays every
  // thread's render commands and applies the scene's pending changes.
  virtual void SyncFrame() {}
  // On the rendering thread: the render passes of one 3D view, then the final
  // composition after the caller bound the back buffer.
  virtual void RenderFrame() {}
  virtual void ComposeFinal() {}
};

// The rendering thread: the thread of task slot 1, which runs the frame's rendering
// and present tasks.
class RenderingThreadHooks {
 public:
  using Pump = void (*)(void* context);
  virtual ~RenderingThreadHooks() = default;
  // Returns once the thread is attached to slot 1.
  virtual void Start() = 0;
  // Lets the tasks queued for slot 1 finish, then ends and joins the thread.
  virtual void Stop() = 0;
  // True while slot 1 has a thread running its loop.
  virtual bool running() const = 0;
  // Waits until the task has finished, calling pump(context) after every wait step
  // of at most `step_ms` that timed out; releases and clears the handle.
  virtual void PostTaskAndWait(qor::async::TaskHandle* handle, uint32_t step_ms, Pump pump, void* context) = 0;
};

// The scheme's graphics, user and compute shader archives (null data when absent).
struct ShaderArchives {
  const void* data[3] = {nullptr, nullptr, nullptr};
  uint64_t size[3] = {0, 0, 0};
};

// Frame steps of other subsystems and of engine parts outside the run loop.
class EngineServices {
 public:
  virtual ~EngineServices() = default;
  // Assets: file system, asset manager, start-up archive.
  virtual void InitAssets(uint32_t asset_loaders, uint32_t fs_loaders, uint32_t extra_binds, const char* root) {
    (void)asset_loaders, (void)fs_loaders, (void)extra_binds, (void)root;
  }
  virtual bool IsStartupArchiveReady() { return true; }
  // The start-up archive can never become ready (missing, unbindable, or without a
  // usable table): the asset step reports it instead of waiting.
  virtual bool IsStartupArchiveFailed() { return false; }
  // Releases every archive; the application's asset kinds are unregistered after it.
  virtual void StopArchives() {}
  virtual void ShutdownAssets() {}
  virtual void UpdateAssets() {}
  // Lets the add-on scan run again after the engine resumes.
  virtual void AllowAddonScan() {}
  // Shader sets and the scene the display step makes.
  virtual void InitDisplay(const ShaderArchives& archives) { (void)archives; }
  virtual void ShutdownDisplay() {}
  // The 3D world's scene graph (a qor::gfxt::SceneGraph) for the views step, made in and
  // freed back to `heap` (display services); null without them.
  virtual void* CreateSceneGraph(qor::memory::AllocatorBase* heap) {
    (void)heap;
    return nullptr;
  }
  virtual void DestroySceneGraph(void* graph, qor::memory::AllocatorBase* heap) { (void)graph, (void)heap; }
  // Views (the display services): the scene-side parts of a view record. Creation makes
  // the view's own camera for its mode and size, and on 2D views the two fade quads;
  // resizing resets the camera for the record's new size; destruction releases both.
  virtual void CreateViewResources(uint32_t view, EngineView& record) { (void)view, (void)record; }
  virtual void ResizeViewResources(uint32_t view, EngineView& record) { (void)view, (void)record; }
  virtual void DestroyViewResources(uint32_t view, EngineView& record) { (void)view, (void)record; }
  // Writes fade layer `layer`'s full-view quad of view `view` in `colour` and publishes it.
  virtual void WriteFadeQuad(uint32_t view, uint32_t layer, const float colour[4]) {
    (void)view, (void)layer, (void)colour;
  }
  // Per-frame steps.
  virtual void UpdateMovies(float time_step) { (void)time_step; }
  // Binds a view's constant buffer to vertex-shader slot 0 (display services).
  virtual void BindViewConstantBuffer(uint32_t view, void* context) { (void)view, (void)context; }
  virtual void DrawMovies(uint32_t view, void* context) { (void)view, (void)context; }
  // Draws a fade layer's quad when it is not transparent (display services).
  virtual void DrawFade(uint32_t view, uint32_t layer, void* context) { (void)view, (void)layer, (void)context; }
  // Draws a 2D view's effect scene graph (effects).
  virtual void DrawViewEffects(uint32_t view, void* context) { (void)view, (void)context; }
  // Applies pending node changes of a 2D view's effect scene graph.
  virtual void UpdateViewEffectScene(uint32_t view) { (void)view; }
  // Uploads changed glyph pages; false when no font manager exists (text).
  virtual bool FlushGlyphUploads(void* context) {
    (void)context;
    return false;
  }
  // Clears pad, mouse and keyboard states while input is not read: the pads' buttons,
  // edges and sticks, the mouse state and the keyboard's key tables.
  // default is the game's answer: the game's devices are the platform layer's.
  virtual void ClearInputDeviceStates(EngineProxy& engine) {
    (void)engine;
    qor::system::ClearInputDeviceStates();
  }
};

// The engine's movie slots: full-view movies on a view (movie players with a black
// quad behind them). Registered by the movie player's folder; without it the engine's
// movie calls answer as for a closed slot. Slot indices reach it below the slot count.
class MovieSlotServices {
 public:
  virtual ~MovieSlotServices() = default;
  virtual void CreateMoviePlayers(uint32_t slot_count) = 0;
  virtual void DestroyMoviePlayers() = 0;
  virtual bool OpenMovie(uint32_t slot, uint32_t view, const char* path, uint8_t loop, float volume) = 0;
  virtual void PlayMovie(uint32_t slot) = 0;
  virtual void CloseMovie(uint32_t slot) = 0;
  virtual void FadeMovieVolume(uint32_t slot, float target, float duration) = 0;
  virtual bool IsMovieVolumeFading(uint32_t slot) = 0;
  virtual bool IsMoviePlaying(uint32_t slot) = 0;
  virtual bool IsMovieReady(uint32_t slot) = 0;
  virtual float GetMoviePlayTime(uint32_t slot) = 0;
  // The bodies of the frame's movie steps (EngineServices::UpdateMovies and DrawMovies).
  virtual void UpdateMovies(float time_step) = 0;
  virtual void DrawMovies(uint32_t view, void* context) = 0;
};

// The engine's post-process animation slots: an animation bound to a post-process volume
// of the renderer. Registered by the renderer; without it the engine's calls do nothing.
// Slot indices reach it below the slot count.
class PostProcessMotionServices {
 public:
  virtual ~PostProcessMotionServices() = default;
  // `image` (null: no animation) stays the caller's and alive while the slot holds it.
  virtual void CreatePostProcessMotion(uint32_t slot, void* image, uint64_t size, uint8_t kind) = 0;
  // Shapes: a 3 x 4 placement and three half extents.
  virtual void AddPostProcessMotionVolume(uint32_t slot, const float* placement, const float* half_extents,
                                          float weight) = 0;
  virtual void SetPostProcessMotionParameters(uint32_t slot, const void* parameters) = 0;
  virtual void ApplyPostProcessMotion(uint32_t slot, float time) = 0;
  virtual void DestroyPostProcessMotion(uint32_t slot) = 0;
};

}  // namespace zk
