#pragma once
// The engine's display concern. At the display step the shader sets and compute shaders
// are built from the scheme's three shader archives (base sets, material sets, compute
// shaders), which also gives the device its present-copy shaders; at shut-down they are
// released. For the views step it makes the main scene graph in the heap the engine
// hands in, and each view's own camera and, on 2D views, the two fade quads, keeps them
// sized, and draws the fades with the view constants the renderer fills.
#include <cstdint>

#include "engine/core/engine_services.h"

namespace qor::gfx {
class ConstantBuffer;
}
namespace qor::gfxt {
class CameraView;
class SceneGraph;
}  // namespace qor::gfxt

namespace zk {

// What the display needs from the renderer above it.
class DisplayRendererLink {
 public:
  virtual ~DisplayRendererLink() = default;
  // Engine view `view`'s constant buffer, null while the renderer has not made it.
  virtual const qor::gfx::ConstantBuffer* ViewConstantBuffer(uint32_t view) = 0;
};

// A view's camera for its mode and size: mode 2 orthographic over (0, 0, width, height)
// with depth -1000 to 1000; other modes perspective (vertical field of view 50 degrees,
// the view's aspect, near 0.1, far 10000, reversed depth) from (0, 0, 5) toward the
// origin. The camera is updated.
void SetupViewCamera(qor::gfxt::CameraView& camera, uint32_t mode, float width, float height);

class SceneDisplayServices : public EngineServices {
 public:
  // The fade quads' shader set and their constant colour (floats 24-27 of the material
  // block).
  static constexpr uint32_t kFadeShaderSet = 0x407A1CA9u;
  static constexpr uint32_t kConstantColourOffset = 24;

  SceneDisplayServices() = default;
  ~SceneDisplayServices() override;
  SceneDisplayServices(const SceneDisplayServices&) = delete;
  SceneDisplayServices& operator=(const SceneDisplayServices&) = delete;

  // Not owned; without a link 2D draws bind no view constants.
  void set_renderer_link(DisplayRendererLink* link) { link_ = link; }

  // Copies each archive into the global allocator (the shader stages keep pointers into
  // it until shut-down), loads the three kinds and builds the look-up tables. A shader
  // the device rejects throws its result code, with nothing left behind.
  void InitDisplay(const ShaderArchives& archives) override;
  void ShutdownDisplay() override;
  // A qor::gfxt::SceneGraph in `heap`; null when the heap has no memory.
  void* CreateSceneGraph(qor::memory::AllocatorBase* heap) override;
  void DestroySceneGraph(void* graph, qor::memory::AllocatorBase* heap) override;

  void CreateViewResources(uint32_t view, EngineView& record) override;
  void ResizeViewResources(uint32_t view, EngineView& record) override;
  void DestroyViewResources(uint32_t view, EngineView& record) override;
  void WriteFadeQuad(uint32_t view, uint32_t layer, const float colour[4]) override;
  void BindViewConstantBuffer(uint32_t view, void* context) override;
  // Draws the layer's quad when its constant colour is not transparent, alpha-blended
  // without depth or culling.
  void DrawFade(uint32_t view, uint32_t layer, void* context) override;

 private:
  bool built_ = false;
  DisplayRendererLink* link_ = nullptr;
};

}  // namespace zk
