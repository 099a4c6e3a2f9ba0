// The application engine as the game world sees it: the loading screen's and the system
// message's requests, the cursor requests; the parameter tables, game flags and talk hold
// of the root layer's database (before it exists: no table pending or loading, no flag).
#include "app_shell/engine.h"

#include <cstring>

#include "app_shell/heap_readings.h"
#include "engine/assets/addon_manager.h"
#include "engine/assets/asset_new_manager.h"
#include "engine/core/run_log.h"
#include "engine/objects/engine_layer.h"
#include "game_data/database.h"
#include "host/os/text.h"
#include "script/ui/ui_manager.h"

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
// The application engine's frame has no add-on archive check of its own (the title's
// boot-up checks the add-ons and reports through its messages): the gate stays open.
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
    if (action_world_ != nullptr) {
      NoteStageLoadedForHeapReadings(frame_counter());
      zk::LogRunStep("stage loaded");
    }
  }
  return false;
}

// The record and its request are shared with event scripts, which run beside the frame
// start's system-message step: both go under the system-message lock.
void Engine::ShowSystemMessage(const char16_t* text, uint32_t kind, uint32_t parameter) {
  qor::async::ScopedCriticalSection hold(system_message_lock_);
  system_message_record_.SetText(text);
  system_message_record_.kind = static_cast<uint8_t>(kind);
  system_message_record_.parameter = parameter;
  system_message_record_.result = -1;
  system_message_.Request();
}

void Engine::HideSystemMessage() {
  qor::async::ScopedCriticalSection hold(system_message_lock_);
  system_message_.requests = 0;
}

// True while the message is open (0 written); once closed, false with the record's
// result, which stays -1 when no screen answered it. A request the idle state machine has
// not opened yet counts as open: a caller on another thread may ask before the next step.
bool Engine::GetSystemMessageResult(int32_t* result) {
  qor::async::ScopedCriticalSection hold(system_message_lock_);
  const bool open = system_message_.open() || (system_message_.state == 2 && system_message_.requests != 0);
  if (result != nullptr) *result = open ? 0 : system_message_record_.result;
  return open;
}

bool Engine::IsSystemMessageShown() {
  qor::async::ScopedCriticalSection hold(system_message_lock_);
  if (system_message_.state == 0 || ui_managers_[2] == nullptr) return true;
  // A screen still open for an earlier request is not this message's.
  return system_message_.state == 4 && system_message_.shown == system_message_.requests;
}

// The "SystemMessage" screen's request. The screen reads the kind 2 manager's exchange
// area: the record goes there when the screen opens, and the screen's answer comes back
// when a served or withdrawn request closes it (a renewed one brings its own record).
void Engine::StepSystemMessage() {
  qor::async::ScopedCriticalSection hold(system_message_lock_);
  const uint8_t before = system_message_.state;
  StepScreenRequest(system_message_, "SystemMessage");
  system::UIManager* screens = ui_managers_[2];
  if (screens == nullptr) return;
  if (before == 2 && system_message_.state == 3) {
    static_assert(sizeof(screens->systemMessageText) == sizeof(system_message_record_.text));
    std::memcpy(screens->systemMessageText, system_message_record_.text, sizeof(screens->systemMessageText));
    screens->systemMessageFlag = system_message_record_.kind;
    screens->systemMessageValue = system_message_record_.parameter;
    screens->systemMessageResult = -1;
    zk::LogRunStep("message \"%s\"", host::os::Utf16ToUtf8(system_message_record_.text).c_str());
  } else if (before == 4 && system_message_.state == 2 && system_message_.requests == 0) {
    system_message_record_.result = screens->systemMessageResult;
    if (system_message_record_.result >= 0) zk::LogRunStep("message answered %d", system_message_record_.result);
  }
}

// The cursor request word: one bit per reason; the cursor shows while any bit is set.
// The first reason to show the cursor also ends the centring the last hide asked for, so
// a shown cursor is not pulled back to the middle of view 0 every frame.
void Engine::ShowCursor(uint32_t reasons) {
  if ((cursor_request_ & reasons) != 0) return;
  if (cursor_request_ == 0) {
    ReleaseCursor();
    SetCursorVisible(true);
  }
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

// Empty on purpose: the application engine has no overlays besides its screen fades,
// which the world drives itself, so there is nothing to hide.
void Engine::HideOverlay(uint32_t) {}
bool Engine::IsBackToTitleRequested() { return boot_state_ == 4 && user_changed_ != 0; }

}  // namespace app
