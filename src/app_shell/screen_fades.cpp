#include "app_shell/screen_fades.h"

#include "app_shell/engine.h"

namespace app {

namespace {
constexpr float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr float kBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
}  // namespace

void ResetScreenFades(Engine& engine, bool cover_white, bool overlay_white) {
  engine.EndFade(1, 0, 0, 0.0f);
  engine.EndFade(1, 1, 1, 0.0f);
  engine.EndFade(2, 0, 1, 0.0f);
  engine.EndFade(3, 0, 1, 0.0f);
  const bool overlay_kept = engine.IsFading(3, 1, 1) && !engine.IsFadingToColour(3, 1, 1);
  if (!overlay_kept) engine.StartFade(3, 1, 1, 0.0f, overlay_white ? kWhite : kBlack);
  engine.StartFade(1, 0, 1, 0.0f, cover_white ? kWhite : kBlack);
}

void FadeOverlay(Engine& engine, bool white, float seconds) {
  engine.StartFade(3, 1, 1, seconds, white ? kWhite : kBlack);
}

void ClearOverlay(Engine& engine, float seconds) { engine.zk::EngineProxy::EndFade(3, 1, 1, seconds); }

bool IsOverlayMoving(const Engine& engine) {
  return engine.IsFadingToColour(3, 1, 1) || engine.IsFadingToClear(3, 1, 1);
}

}  // namespace app
