#include "script/system/system_script_api.h"

#include <atomic>

namespace app::system {

using namespace AngelScript;

namespace {
std::atomic<StoryScriptApiRegistrar> g_story_registrar{nullptr};
}  // namespace

void SetStoryScriptApiRegistrar(StoryScriptApiRegistrar registrar) {
  g_story_registrar.store(registrar, std::memory_order_release);
}

std::vector<UiGlobalFunction> SystemScriptFunctions() {
  std::vector<UiGlobalFunction> all;
  for (const auto* family : {&GeneralScriptFunctions(), &DisplayScriptFunctions(), &OptionScriptFunctions(), &SaveScriptFunctions(),
                             &ItemScriptFunctions(), &AbilityScriptFunctions(),
                             &MapScriptFunctions(), &MusicScriptFunctions()})
    all.insert(all.end(), family->begin(), family->end());
  return all;
}

// Registered after the screen functions, on the one script engine, so every module
// loaded later (menu or event script) can call every function.
int RegisterGameScriptApi(asIScriptEngine* engine) {
  if (engine == nullptr) return -1;
  for (const UiGlobalFunction& function : SystemScriptFunctions()) {
    const int r = engine->RegisterGlobalFunction(function.declaration, function.function, asCALL_CDECL);
    if (r < 0) return r;
  }
  const StoryScriptApiRegistrar story = g_story_registrar.load(std::memory_order_acquire);
  return story != nullptr ? story(engine) : 0;
}

}  // namespace app::system
