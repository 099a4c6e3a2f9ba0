// The application engine as the game world sees it: the loading screen's and the system
// message's requests, the cursor requests; the parameter tables, game flags and talk hold
// of the root layer's database (before it exists: no table pending or loading, no flag).
#include "app_shell/engine.h"
#include "game_data/database.h"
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

// The database's tables and flags once the root layer has made it; before that no table
// request is pending or loading and no flag is set.
bool Engine::IsParamTableRequestPending() { return database_ != nullptr && database_->table_set_requested(); }
bool Engine::AreParamTablesLoading(const uint32_t* list, uint32_t count) {
  return database_ != nullptr && database_->AreParamTablesLoading(list, count);
}
void Engine::LoadParamTables(const uint32_t* list, uint32_t count) {
  if (database_ != nullptr) database_->LoadParamTables(list, count);
}
void Engine::ReleaseParamTables(const uint32_t* list, uint32_t count) {
  if (database_ != nullptr) database_->ReleaseParamTables(list, count);
}
void Engine::RetainParamTables(const uint32_t* list, uint32_t count) {
  if (database_ != nullptr) database_->RetainParamTables(list, count);
}
void Engine::DropParamTables(const uint32_t* list, uint32_t count) {
  if (database_ != nullptr) database_->DropParamTables(list, count);
}
bool Engine::IsGameFlagSet(uint32_t flag) { return database_ != nullptr && database_->IsGameFlagSet(flag); }
void Engine::ClearTalkHold() {
  if (database_ != nullptr) database_->set_talk_in_progress(false);
}
// The add-on archive check runs in the per-frame hook (not built); the gate stays open.
bool Engine::addon_check_passed() { return true; }

void Engine::EndFade(uint32_t view, int32_t layer, int32_t slot, float duration) {
  zk::EngineProxy::EndFade(view, layer, slot, duration);
}

// Loading screen and system messages. The screens' scripts are opened by their state
// machines; until those are set up no screen is open, so the end and result polls answer
// as closed instead of waiting for a screen that cannot come.
void Engine::BeginLoadingScreen() {
  loading_progress_.Reset();
  loading_screen_.Request();
  if (!loading_screen_open_) {
    if (database_ != nullptr) database_->BuildTutorialList();
    loading_screen_open_ = true;
  }
}

void Engine::SetLoadingProgress(float percent, float seconds) { loading_progress_.Set(percent, seconds); }

bool Engine::EndLoadingScreen() {
  if (loading_screen_.open()) return true;
  if (loading_screen_open_) {
    if (database_ != nullptr) database_->ReleaseTutorialList();
    loading_screen_open_ = false;
  }
  return false;
}

void Engine::ShowSystemMessage(const char16_t* text, uint32_t kind, uint32_t parameter) {
  system_message_record_.SetText(text);
  system_message_record_.kind = static_cast<uint8_t>(kind);
  system_message_record_.parameter = parameter;
  system_message_record_.result = -1;
  system_message_.Request();
}

void Engine::HideSystemMessage() { system_message_.requests = 0; }

// True with the answer once the message is closed (the seam's contract); false while open.
// A message no script has answered (no screen set up) answers 0.
bool Engine::GetSystemMessageResult(uint32_t* answer) {
  if (system_message_.open()) {
    if (answer != nullptr) *answer = 0;
    return false;
  }
  const int32_t result = system_message_record_.result;
  if (answer != nullptr) *answer = result < 0 ? 0u : static_cast<uint32_t>(result);
  return true;
}

// The cursor request word: one bit per reason; the cursor shows while any bit is set.
void Engine::ShowCursor(uint32_t reasons) {
  if ((cursor_request_ & reasons) != 0) return;
  if (cursor_request_ == 0) SetCursorVisible(true);
  cursor_request_ |= reasons;
}

void Engine::HideCursor(uint32_t reasons) {
  if ((cursor_request_ & reasons) == 0) return;
  cursor_request_ &= ~reasons;
  if (cursor_request_ == 0) {
    CenterCursor();
    SetCursorVisible(false);
  }
}

void Engine::HideOverlay(uint32_t) {}
bool Engine::IsBackToTitleRequested() { return boot_state_ == 4 && user_changed_ != 0; }

}  // namespace app
