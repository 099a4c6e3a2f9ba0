#pragma once
// The renderer's side of the engine frame: what the engine hands over (scene graph,
// main camera, render scale, renderer resource archive, 3D-view draw hook) goes into
// the renderer's state, and the engine's create, release, hand-over, frame and present
// steps call the renderer's own. Register it once at start-up.
#include <atomic>

#include "engine/core/engine_services.h"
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

  // Creates the renderer at the render size with the global allocator; release also
  // drops the engine views' constants.
  // Post-process volumes around the renderer's life: their state is reset before the
  // renderer is made and shut down after it is released.
  void InitPostProcessVolumes() override;
  void ShutdownPostProcessVolumes() override;
  // Creates the renderer and hands blending its stage base: the active environment
  // block with the outline on and the exposure value 1.0.
  void CreateRenderer(uint32_t width, uint32_t height) override;
  void ReleaseRenderer() override;
  void SetDrawHook(DrawHook hook, DrawInvoker invoker) override;
  // Creates the outline's stroke texture from the image.
  void SetResourceArchive(const void* data, uint64_t size) override;
  void SetSceneGraph(void* graph) override { SetMainSceneGraph(static_cast<qor::gfxt::SceneGraph*>(graph)); }
  void SetMainCamera(void* camera) override;
  void SetRenderScale(float scale) override;
  // Fills and uploads engine view `view`'s constants from its camera (a
  // qor::gfxt::CameraView) at the engine's render scale; one scene view per engine view.
  void SetupViewParameters(uint32_t view, void* camera, float width, float height) override;
  // The renderer's hand-over, frame and present.
  void SyncFrame() override;
  void RenderFrame() override;
  void ComposeFinal() override;

  // The 3D world's scene graph (not owned); null until the engine hands it over.
  void SetMainSceneGraph(qor::gfxt::SceneGraph* graph);
  qor::gfxt::SceneGraph* main_scene_graph() const;

  // Calls the engine's 3D-view draw hook through its invoker (rendering thread).
  void InvokeDrawHook(void* context) const;
  const void* main_camera() const;
  float render_scale() const { return render_scale_.load(std::memory_order_acquire); }
  uint32_t commands_replayed() const;
  // The scene view of engine view i, null before that view was first set up.
  qor::gfxt::SceneView* engine_view(uint32_t i) const { return i < engine_views_.size() ? &engine_views_[i] : nullptr; }
  bool created() const;

 private:
  std::atomic<float> render_scale_{1.0f};
  qor::util::AllocatedArray<qor::gfxt::SceneView> engine_views_;
};

}  // namespace mirra
