#include "app_shell/app_services.h"

#include "renderer/engine_display_link.h"

namespace app {

void AppServices::DrawViewEffects(uint32_t view, void* context) {
  if (display_link_ != nullptr) effects_.SetViewConstants(view, display_link_->ViewConstantBuffer(view));
  effects_.DrawViewEffects(view, context);
}

void AppServices::UpdateViewEffectScene(uint32_t view) { effects_.UpdateViewEffectScene(view); }

}  // namespace app
