#pragma once
// Fade depth types: the small numbers by which cut scenes, talks and event scripts name a
// full-screen fade instead of its (view, layer, slot) address. Types 6 and above mean no
// fade: the operations do nothing and the queries answer false, as they do without a
// script engine link.
#include <cstdint>

namespace app::system {

class ScriptEngineLink;

struct FadeAddress {
  uint32_t view;
  int32_t layer;
  int32_t slot;
};

inline constexpr uint32_t kFadeDepthTypeCount = 6;
inline constexpr uint32_t kFadeDepthTypeNone = 6;

// False for types without a fade.
bool FadeDepthTypeAddress(uint32_t type, FadeAddress* address);

bool IsFadeDepthTypeActive(ScriptEngineLink* engine, uint32_t type);
bool IsFadeDepthTypeFadingToColour(ScriptEngineLink* engine, uint32_t type);
bool IsFadeDepthTypeChanging(ScriptEngineLink* engine, uint32_t type);
bool IsFadeDepthTypeClearing(ScriptEngineLink* engine, uint32_t type);
// Towards (0, 0, 0, alpha) over `duration` seconds.
void StartFadeForDepthType(ScriptEngineLink* engine, uint32_t type, float duration, float alpha);
void EndFadeForDepthType(ScriptEngineLink* engine, uint32_t type, float duration);

}  // namespace app::system
