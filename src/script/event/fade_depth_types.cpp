#include "script/event/fade_depth_types.h"

#include "script/event/script_links.h"

namespace app::system {

namespace {

constexpr FadeAddress kAddresses[kFadeDepthTypeCount] = {
    {1, 0, 0}, {1, 0, 1}, {1, 1, 1}, {2, 0, 1}, {3, 0, 1}, {3, 1, 1},
};

}  // namespace

bool FadeDepthTypeAddress(uint32_t type, FadeAddress* address) {
  if (type >= kFadeDepthTypeCount) return false;
  *address = kAddresses[type];
  return true;
}

bool IsFadeDepthTypeActive(ScriptEngineLink* engine, uint32_t type) {
  FadeAddress a;
  return engine != nullptr && FadeDepthTypeAddress(type, &a) && engine->IsFading(a.view, a.layer, a.slot);
}

bool IsFadeDepthTypeFadingToColour(ScriptEngineLink* engine, uint32_t type) {
  FadeAddress a;
  return engine != nullptr && FadeDepthTypeAddress(type, &a) && engine->IsFadingToColour(a.view, a.layer, a.slot);
}

bool IsFadeDepthTypeChanging(ScriptEngineLink* engine, uint32_t type) {
  FadeAddress a;
  return engine != nullptr && FadeDepthTypeAddress(type, &a) &&
         (engine->IsFadingToColour(a.view, a.layer, a.slot) || engine->IsFadingToClear(a.view, a.layer, a.slot));
}

bool IsFadeDepthTypeClearing(ScriptEngineLink* engine, uint32_t type) {
  FadeAddress a;
  return engine != nullptr && FadeDepthTypeAddress(type, &a) && engine->IsFadingToClear(a.view, a.layer, a.slot);
}

void StartFadeForDepthType(ScriptEngineLink* engine, uint32_t type, float duration, float alpha) {
  FadeAddress a;
  if (engine == nullptr || !FadeDepthTypeAddress(type, &a)) return;
  const float colour[4] = {0.0f, 0.0f, 0.0f, alpha};
  engine->StartFade(a.view, a.layer, a.slot, duration, colour);
}

void EndFadeForDepthType(ScriptEngineLink* engine, uint32_t type, float duration) {
  FadeAddress a;
  if (engine == nullptr || !FadeDepthTypeAddress(type, &a)) return;
  engine->EndFade(a.view, a.layer, a.slot, duration);
}

}  // namespace app::system
