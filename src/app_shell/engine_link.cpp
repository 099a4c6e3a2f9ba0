// The application engine as the game world sees it. The loading screen, the system
// messages and the overlays belong to the loading-screen work, and the parameter tables,
// game flags and talk hold to the database the root layer creates; neither is built yet,
// so those calls answer as a closed screen, an empty database and open gates.
#include "app_shell/engine.h"
#include "engine/assets/addon_manager.h"
#include "engine/assets/asset_new_manager.h"
#include "engine/objects/engine_layer.h"

namespace app {

void Engine::ClearInputDeviceStates() { services().ClearInputDeviceStates(*this); }

void Engine::RequestFullRelease() {
  if (zk::EngineLayer* layer = zk::EngineLayer::Get()) layer->RequestFullRelease(true);
}

bool Engine::IsAddonScanBusy() {
  zk::NewAssetManager* assets = zk::NewAssetManager::Instance();
  return assets != nullptr && assets->addon_manager() != nullptr && assets->addon_manager()->IsBusy();
}

void Engine::RequestAddonScan(bool forced) {
  zk::NewAssetManager* assets = zk::NewAssetManager::Instance();
  if (assets != nullptr && assets->addon_manager() != nullptr) assets->addon_manager()->RequestScan(forced);
}

// No database yet: no table request is pending or loading and no flag is set.
bool Engine::IsParamTableRequestPending() { return false; }
bool Engine::AreParamTablesLoading(const uint32_t*, uint32_t) { return false; }
void Engine::LoadParamTables(const uint32_t*, uint32_t) {}
void Engine::ReleaseParamTables(const uint32_t*, uint32_t) {}
bool Engine::IsGameFlagSet(uint32_t) { return false; }
void Engine::ClearTalkHold() {}
// The add-on archive check runs in the per-frame hook (not built); the gate stays open.
bool Engine::addon_check_passed() { return true; }

void Engine::EndFade(uint32_t view, int32_t layer, int32_t slot, float duration) {
  zk::EngineProxy::EndFade(view, layer, slot, duration);
}

// Loading screen and system messages (not built): the screen is always closed and a
// message is answered at once with 0.
void Engine::BeginLoadingScreen() {}
void Engine::SetLoadingProgress(float, float) {}
bool Engine::EndLoadingScreen() { return false; }
void Engine::ShowSystemMessage(const char16_t*, uint32_t, uint32_t) {}
void Engine::HideSystemMessage() {}
bool Engine::GetSystemMessageResult(uint32_t* answer) {
  if (answer != nullptr) *answer = 0;
  return true;
}

// The cursor request word: the per-frame hook shows the cursor while any reason bit is set.
void Engine::ShowCursor(uint32_t reasons) { cursor_request_ |= reasons; }
void Engine::HideCursor(uint32_t reasons) { cursor_request_ &= ~reasons; }
void Engine::HideOverlay(uint32_t) {}
bool Engine::IsBackToTitleRequested() { return false; }

}  // namespace app
