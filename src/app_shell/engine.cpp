#include "app_shell/engine.h"

#include "app_shell/engine_scheme.h"
#include "app_shell/engine_scheme_extension.h"
#include "app_shell/font_assets.h"
#include "app_shell/heap_readings.h"
#include "app_shell/language.h"
#include "game_data/database.h"
#include "platform/input_device.h"
#include "platform/input_devices.h"
#include "effects_sound/service/effect_service.h"
#include "script/event/script_system.h"
#include "script/script_manager.h"
#include "script/ui/ui_manager.h"
#include "world/game_world/game_event_holder.h"
#include "world/game_world/game_event_manager.h"
#include "world/game_world/game_scene_manager.h"
#include "engine/assets/asset_new_manager.h"
#include "engine/core/engine_heaps.h"
#include "engine/objects/engine_layer.h"
#include "game_data/game_settings.h"
#include "game_data/settings_apply.h"
#include "game_data/settings_file.h"
#include "host/client/client.h"
#include "platform/game_window.h"
#include "runtime/async/parallel_for_task.h"
#include "runtime/memory/allocator.h"
#include "runtime/message/language.h"

namespace app {

const zk::TypeTag Engine::kTypeTag{"app::Engine"};

namespace {
Engine* g_engine = nullptr;
}  // namespace

Engine* Engine::Get() { return g_engine; }

zk::MessageTables CurrentMessageTables() { return g_engine != nullptr ? g_engine->message_tables() : zk::MessageTables{}; }

Engine::Engine(EngineScheme* scheme) : zk::EngineProxy(scheme), game_scheme_(scheme) {
  g_engine = this;
  SetLoadingJobList(&loading_jobs_);
  system::SetEngineLink(this);
}

Engine::~Engine() {
  if (system::GetEngineLink() == this) system::SetEngineLink(nullptr);
  if (GetLoadingJobList() == &loading_jobs_) SetLoadingJobList(nullptr);
  if (g_engine == this) g_engine = nullptr;
}

void Engine::SelectLanguage() {
  zk::EngineProxy::SelectLanguage();
  const char* platform_name = host::client::IsRunning() ? host::client::GameLanguage() : nullptr;
  EngineSchemeExtension* extension = game_scheme_->game_extension();
  const LanguageChoice choice =
      ChooseLanguage(platform_name, extension != nullptr ? extension->language_override() : kNoLanguageOverride,
                     extension != nullptr ? extension->variant_override() : kNoVariantOverride);
  set_language(choice.language, choice.variant);
  qor::util::SetLanguage(choice.language);
  qor::util::SetUiVariant(choice.variant);
}

void Engine::InitMemory() {
  zk::EngineProxy::InitMemory();
  if (GetGameSettings() == nullptr) {
    qor::memory::AllocatorBase* heap = zk::AllocatorAt(0);
    SetGameSettings(qor::memory::New<GameSettings>(heap, heap));
  }
}

void Engine::ShutdownMemory() {
  if (GameSettings* settings = GetGameSettings()) {
    SetGameSettings(nullptr);
    qor::memory::Delete(zk::AllocatorAt(0), settings);
  }
  zk::EngineProxy::ShutdownMemory();
}

void Engine::InitPlatform() {
  zk::EngineProxy::InitPlatform();
  // Without a save folder the defaults stay: no "setting.ini" is read from elsewhere.
  const char* folder = GetSaveDirectory(game_scheme_);
  if (GameSettings* settings = GetGameSettings(); settings != nullptr && *folder != '\0') LoadSettings(settings, folder);
}

void Engine::InitDisplay() {
  qor::system::RegisterRawKeyboard(false);
  // The keyboard's menu key would open the window menu and stall the frame; the mouse's stays.
  qor::system::SetSystemMenuSwallowing(true, false);
  if (GameSettings* settings = GetGameSettings()) ApplyUserSettings(settings);
  zk::EngineProxy::InitDisplay();
}

void Engine::InitViews() {
  zk::EngineProxy::InitViews();
  if (GameSettings* settings = GetGameSettings()) ApplyRenderSettings(settings, this);
}

void Engine::RegisterAssetKinds() { RegisterApplicationAssetKinds(zk::NewAssetManager::Instance()); }

void Engine::UnregisterAssetKinds() { UnregisterApplicationAssetKinds(zk::NewAssetManager::Instance()); }

void Engine::OnAfterTickPhase(uint32_t phase) {
  const float seconds = frame_time_;
  switch (phase) {
    case 0:
      RunFrameStart(seconds);
      break;
    case 2:
      if (effect_service_ != nullptr) effect_service_->Update(seconds);
      break;
    case 5: {
      // The system message is modal: while it is open the other managers' HUD screens
      // stand still, so the decide input reaches the message and no field screen. So does
      // a locking menu for the field's screens under it.
      const bool modal = system_message_.open();
      for (uint32_t kind = 0; kind < 3; ++kind) {
        const bool held = ui_paused_ != 0 || modal || (kind == 0 && menu_input_lock_ != 0);
        if (ui_managers_[kind] != nullptr) ui_managers_[kind]->Update(seconds * 60.0f, kind < 2 && held);
      }
      break;
    }
    case 6:
      if (effect_service_ != nullptr) effect_service_->PrepareRender(seconds);
      break;
    default:
      break;
  }
}

// Phase 0. The three jobs run as one parallel loop (the main thread takes items too; with
// at most two scheduler slots they run in order here): they touch disjoint objects.
void Engine::RunFrameStart(float seconds) {
  StepHeapReadings(frame_counter());
  StepBroadcastCheck();
  StepVolumeOptions();
  StepUserState();
  StepMainArchive();
  StepInputKind();
  if (delete_next_frame_ != nullptr) {
    delete delete_next_frame_;
    delete_next_frame_ = nullptr;
  }
  if (system::ScriptManager* scripts = GetScriptManager()) scripts->Update();
  qor::async::ParallelFor(3, [this, seconds](uint32_t job) { RunFrameStartJob(job, seconds); });
  if (game_scene_manager_ != nullptr) game_scene_manager_->Update(seconds * 60.0f);
}

void Engine::RunFrameStartJob(uint32_t job, float seconds) {
  switch (job) {
    case 0:
      // The vibration, the notices, the loading screen (with its progress while it is
      // shown), the system message and the spinner.
      StepVibration(seconds);
      StepScreenItems(seconds);
      StepScreenRequest(loading_screen_, "LoadingScreen");
      if (loading_screen_.state == 4) loading_progress_.Advance(seconds);
      StepSystemMessage();
      StepSpinner(seconds);
      break;
    case 1:
      if (system::script::ScriptSystem* events = system::GetActiveScriptSystem()) events->Update();
      break;
    default:
      if (system::GameEventManager* events = system::GetGameEventManager()) events->Update();
      break;
  }
}

void Engine::SetVibrationAllowed(bool allowed) {
  vibration_allowed_ = allowed ? 1 : 0;
  if (allowed) return;
  vibration_seconds_ = 0.0f;
  if (qor::system::InputDevice* pad = qor::system::GetInputDevice(0)) {
    pad->ClearFeedback(0);
    pad->ClearFeedback(1);
  }
  vibrating_ = 0;
}

void Engine::RequestVibration(uint32_t pad, float seconds, uint32_t kind) {
  if (pad != 0) return;
  vibration_seconds_ = seconds;
  vibration_kind_ = kind;
}

void Engine::StepVibration(float seconds) {
  constexpr uint8_t kStrengths[3] = {32, 64, 128};
  uint8_t strength = 0;
  if (vibration_seconds_ > 0.0f) {
    vibration_seconds_ = vibration_seconds_ > seconds ? vibration_seconds_ - seconds : 0.0f;
    strength = kStrengths[vibration_kind_ < 3 ? vibration_kind_ : 2];
  }
  if (database_ != nullptr && database_->loaded() && (database_->save_data().system_data.system.option_a & 4u) != 0)
    strength = 0;
  if (vibration_allowed_ == 0) strength = 0;
  qor::system::InputDevice* pad = qor::system::GetInputDevice(0);
  if (pad == nullptr || pad->not_connected()) {
    vibrating_ = 0;
    return;
  }
  if (strength != 0) {
    pad->SetFeedback(0, strength, 0);
    pad->SetFeedback(1, strength, 0);
    vibrating_ = 1;
    return;
  }
  if (vibrating_ != 0) {
    pad->ClearFeedback(0);
    pad->ClearFeedback(1);
  }
  vibrating_ = 0;
}

void Engine::HoldDeferredReleases() {
  if (zk::EngineLayer* layer = zk::EngineLayer::Get()) layer->HoldDeferredReleases();
}

void Engine::ReleaseDeferredReleases() {
  if (zk::EngineLayer* layer = zk::EngineLayer::Get()) layer->ReleaseDeferredReleases();
}

}  // namespace app
