#pragma once
// The renderer's side of the engine frame: what the engine hands over (main camera,
// render scale, 3D-view draw hook) and the hand-over itself, which replays every
// thread's render commands. Register it once at start-up.
#include <atomic>

#include "engine/engine_services.h"
#include "renderer/resources/scene_view.h"
#include "runtime/memory/allocated_array.h"

namespace qor::gfxt {
class SceneGraph;
}  // namespace qor::gfxt

namespace mirra {

class EngineRendererHooks : public zk::RendererHooks {
 public:
  // The process's instance, registered with the engine by RegisterWithEngine.
  static EngineRendererHooks& Instance();
  static void RegisterWithEngine();

  // Create step: keeps the render-target size the main view's traversal culls against
  // and makes the full-screen triangle and the sampler table for the current anisotropy
  // setting. Release step: those, the state slots and the view constants.
  void CreateRenderer(uint32_t width, uint32_t height) override;
  void ReleaseRenderer() override;
  void SetDrawHook(DrawHook hook, DrawInvoker invoker) override;
  void SetMainCamera(void* camera) override { main_camera_ = camera; }
  void SetRenderScale(float scale) override { render_scale_.store(scale, std::memory_order_release); }
  // Fills and uploads engine view `view`'s constants from its camera (a
  // qor::gfxt::CameraView) at the engine's render scale; one scene view per engine view.
  void SetupViewParameters(uint32_t view, void* camera, float width, float height) override;
  // Replays and empties every thread's render-command list in registration order, then
  // activates the nodes the commands added to the main scene graph.
  void SyncFrame() override;

  // On the rendering thread: traverses the main scene graph for the main camera (a
  // qor::gfxt::CameraView) into its view-0 packets. Constant flushes and shadow views
  // belong to the render passes, which take them from the graph.
  void RenderFrame() override;

  // The 3D world's scene graph (not owned); null until the engine creates it.
  void SetMainSceneGraph(qor::gfxt::SceneGraph* graph) { main_scene_graph_ = graph; }
  qor::gfxt::SceneGraph* main_scene_graph() const { return main_scene_graph_; }

  // Calls the engine's 3D-view draw hook through its invoker (rendering thread).
  void InvokeDrawHook(void* context) const;
  void* main_camera() const { return main_camera_; }
  float render_scale() const { return render_scale_.load(std::memory_order_acquire); }
  uint32_t commands_replayed() const { return commands_replayed_; }
  // The scene view of engine view i, null before that view was first set up.
  qor::gfxt::SceneView* engine_view(uint32_t i) const { return i < engine_views_.size() ? &engine_views_[i] : nullptr; }
  bool created() const { return created_; }

 private:
  DrawHook hook_ = nullptr;
  DrawInvoker invoker_ = nullptr;
  void* main_camera_ = nullptr;
  qor::gfxt::SceneGraph* main_scene_graph_ = nullptr;
  std::atomic<float> render_scale_{1.0f};
  uint32_t commands_replayed_ = 0;
  uint32_t width_ = 1280;
  uint32_t height_ = 720;
  qor::util::AllocatedArray<qor::gfxt::SceneView> engine_views_;
  bool created_ = false;
};

}  // namespace mirra
