#pragma once
// The engine's screen-effect steps for its 2-D views: one effect scene graph per view,
// created on first request, whose pending node changes are applied at the hand-over
// (UpdateViewEffectScene) and whose draws are recorded in the render step
// (DrawViewEffects) with the view's constant buffer.
#include <cstdint>

#include "effects_sound/effects/effect_2d_scene_graph.h"
#include "engine/core/engine_services.h"

namespace app::system {

class ScreenEffectServices : public zk::EngineServices {
 public:
  static constexpr uint32_t kMaxViews = 8;

  ScreenEffectServices() = default;
  ~ScreenEffectServices() override;
  ScreenEffectServices(const ScreenEffectServices&) = delete;
  ScreenEffectServices& operator=(const ScreenEffectServices&) = delete;

  // The view's graph, created on first use; null for a view past kMaxViews.
  qor::node::Effect2DSceneGraph* GraphForView(uint32_t view);
  // The constant buffer the view's effects read as buffer 0 (not owned; null: not drawn).
  void SetViewConstants(uint32_t view, const qor::gfx::ConstantBuffer* constants);

  // `context` is a qor::gfx::CommandContext**.
  void DrawViewEffects(uint32_t view, void* context) override;
  void UpdateViewEffectScene(uint32_t view) override;

 private:
  qor::node::Effect2DSceneGraph* graphs_[kMaxViews] = {};
  const qor::gfx::ConstantBuffer* constants_[kMaxViews] = {};
};

}  // namespace app::system
