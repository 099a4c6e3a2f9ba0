#include "app_shell/engine_scheme.h"

#include "app_shell/engine.h"
#include "app_shell/engine_scheme_extension.h"
#include "engine/core/engine_heaps.h"
#include "game_data/game_settings.h"
#include "game_data/settings_apply.h"

namespace app {

const zk::TypeTag EngineScheme::kTypeTag{"app::EngineScheme"};

EngineScheme::EngineScheme(EngineSchemeExtension* extension) : zk::EngineScheme(extension), extension_(extension) {}

uint32_t EngineScheme::GetHeapCount() { return zk::kGameHeapCount; }
const zk::HeapTableEntry* EngineScheme::GetHeapTable() { return zk::kGameHeapTable; }

const char* EngineScheme::GetDataRoot() { return extension_ != nullptr ? extension_->data_root() : ""; }

float EngineScheme::GetFrameRate() {
  const GameSettings* settings = GetGameSettings();
  return settings != nullptr ? GetFrameRateSetting(settings) : 30.0f;
}

const void* EngineScheme::GetShaderArchive(uint32_t which, uint64_t* size) {
  if (size != nullptr) *size = 0;
  Engine* engine = Engine::Get();
  return engine != nullptr && which < 3 ? engine->StartupAssetData(0, which, size) : nullptr;
}

const void* EngineScheme::GetRendererResourceArchive() {
  Engine* engine = Engine::Get();
  return engine != nullptr ? engine->StartupAssetData(0, 3, nullptr) : nullptr;
}

uint64_t EngineScheme::GetRendererResourceArchiveSize() {
  uint64_t size = 0;
  if (Engine* engine = Engine::Get()) engine->StartupAssetData(0, 3, &size);
  return size;
}

void EngineScheme::GetClientSize(uint32_t* width, uint32_t* height) {
  const GameSettings* settings = GetGameSettings();
  const GameSettingsValues values = settings != nullptr ? settings->pending : GameSettingsValues{};
  *width = values.width;
  *height = values.height;
}

}  // namespace app
