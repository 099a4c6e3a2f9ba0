#pragma once
// The engine's one services object for the game: the asset step, the 2-D views' screen
// effects (each view's effect scene graph, drawn with the view constants the renderer
// keeps) and the text system's glyph uploads. Display, movies and the renderer have
// seams of their own.
#include "effects_sound/effects/screen_effect_services.h"
#include "engine/assets/asset_services.h"
#include "ui/text/glyph_upload_services.h"

namespace mirra {
class EngineDisplayLink;
}

namespace app {

class AppServices : public zk::AssetServices {
 public:
  AppServices(zk::EnginePlatform* platform, zk::AddonSource* addons, mirra::EngineDisplayLink* display_link)
      : zk::AssetServices(nullptr, addons, platform), display_link_(display_link) {}

  void DrawViewEffects(uint32_t view, void* context) override;
  void UpdateViewEffectScene(uint32_t view) override;
  bool FlushGlyphUploads(void* context) override { return glyphs_.FlushGlyphUploads(context); }

  system::ScreenEffectServices& screen_effects() { return effects_; }

 private:
  mirra::EngineDisplayLink* display_link_;
  system::ScreenEffectServices effects_;
  qor::gfxt::GlyphUploadServices glyphs_;
};

}  // namespace app
