// The frame's drawing and present on the rendering thread, and the 3D-view draw hook
// the renderer calls back.
#include "engine/core/engine_proxy.h"

namespace zk {

void EngineProxy::DrawHook(void* context) {
  EngineProxy* engine = Get();
  if (engine == nullptr) return;
  const uint32_t v = engine->current_view_;
  engine->OnDrawOverlay(context, v);
  engine->DrawGraphicsItems(0, 1u << v, context);
  engine->OnDrawOverlayLate(context, v);
  engine->DrawGraphicsItems(1, 1u << v, context);
}

void EngineProxy::InvokeDrawHook(RendererHooks::DrawHook hook, void* context) { hook(context); }

void EngineProxy::Render() {
  RendererHooks& r = renderer();
  void* context = platform_->MainCommandContext();
  for (uint32_t i = 0; i < views_.size(); ++i) {
    if (views_[i].mode != 0) continue;
    current_view_ = i;
    r.RenderFrame();
    platform_->BindOutputTarget(context);
    r.ComposeFinal();
  }
  for (uint32_t i = 0; i < views_.size(); ++i) {
    if (views_[i].mode != 1) continue;
    display_services_->BindViewConstantBuffer(i, context);
    current_view_ = i;
    OnDrawOverlay(context, i);
    DrawGraphicsItems(0, 1u << i, context);
    OnDrawOverlayLate(context, i);
    DrawGraphicsItems(1, 1u << i, context);
  }
  if (services_->FlushGlyphUploads(context)) platform_->BindOutputTarget(context);
  bool first_2d = true;
  for (uint32_t i = 0; i < views_.size(); ++i) {
    if (views_[i].mode != 2) continue;
    display_services_->BindViewConstantBuffer(i, context);
    if (first_2d) {
      for (uint32_t j = 0; j < views_.size(); ++j)
        if (views_[j].mode != 2) DrawMoviesOf(j, context);
      first_2d = false;
    }
    display_services_->DrawFade(i, 0, context);
    DrawMoviesOf(i, context);
    OnDraw2D(context, i);
    DrawGraphicsItems(2, 1u << i, context);
    services_->DrawViewEffects(i, context);
    display_services_->DrawFade(i, 1, context);
    DrawGraphicsItems(3, 1u << i, context);
  }
}

void EngineProxy::Present() {
  platform_->PresentPlatformSteps();
  platform_->SubmitFrame(vsync_off_ ? 0 : 1);
  platform_->EndFrame();
}

}  // namespace zk
