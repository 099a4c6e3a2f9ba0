#include "app_shell/engine_script_services.h"

#include <atomic>

#include "app_shell/engine.h"
#include "script/event/script.h"
#include "script/event/script_system.h"
#include "script/ui/ui_manager.h"
#include "story/script/action_game_script_system.h"
#include "world/game_world/game_event_holder.h"

namespace app {

namespace {

constexpr uint32_t kFieldManager = 0;
constexpr uint32_t kMenuManager = 1;
constexpr uint32_t kHudMode = 1;
struct FieldScreen {
  const char* name;
  uint32_t order;
};
constexpr FieldScreen kFieldScreens[] = {{"FieldDyingCaution", 0},
                                         {"FieldEnemyIcon", 0x1000000},
                                         {"FieldMisc", 0x2000000},
                                         {"FieldMinimap", 0x3000000},
                                         {"FieldMissionInfo", 0x4000000}};
constexpr FieldScreen kFreeBattleScreen = {"FieldFreeBattle", 0x8000000};
constexpr const char* kMenuScripts[] = {"KarmanMenu", "SkillMenu", "GameMenu", "PauseMenu", "MapMenu"};

}  // namespace

void* EngineScriptServices::AddScript(uint32_t script_id, uint32_t) {
  system::script::ScriptSystem* scripts = system::GetActiveScriptSystem();
  // Kept when it ends, so that the world can see it waiting and remove it.
  return scripts != nullptr ? scripts->AddScript(script_id, 0, 0, false, nullptr) : nullptr;
}

// Kept when they end, like AddScript's: the world holds the handle and removes the script.
void* EngineScriptServices::StartTalkScript(uint32_t talk_id, uint32_t flag) {
  system::script::ScriptSystem* scripts = system::GetActiveScriptSystem();
  if (scripts == nullptr) return nullptr;
  return game::action::script::StartTalkScript(scripts, talk_id, static_cast<uint8_t>(flag), 0, true);
}

void* EngineScriptServices::StartAutoTalkScript(uint32_t value, uint32_t second) {
  system::script::ScriptSystem* scripts = system::GetActiveScriptSystem();
  return scripts != nullptr ? game::action::script::StartAutoTalkScript(scripts, value, second, 0, true) : nullptr;
}

void* EngineScriptServices::StartCutSceneScript(uint32_t cut_scene_id, const float position[3],
                                                const float rotation[3], const uint32_t values[4], uint32_t group_id,
                                                bool skip_allowed) {
  system::script::ScriptSystem* scripts = system::GetActiveScriptSystem();
  if (scripts == nullptr) return nullptr;
  game::action::script::CutSceneScriptValues v;
  v.cut_scene_id = cut_scene_id;
  for (int i = 0; i < 3; ++i) v.floats[i] = position[i], v.floats[3 + i] = rotation[i];
  for (int i = 0; i < 4; ++i) v.words[i] = values[i];
  v.byte = skip_allowed ? 1 : 0;
  return game::action::script::StartCutSceneScript(scripts, v, group_id, true);
}

void EngineScriptServices::CancelScript(void* script) {
  if (script != nullptr) static_cast<system::script::Script*>(script)->RequestCancel();
}

bool EngineScriptServices::IsEventScriptSystemIdle() {
  system::script::ScriptSystem* scripts = system::GetActiveScriptSystem();
  return scripts == nullptr || scripts->IsIdle();
}

bool EngineScriptServices::IsScriptWaiting(void* script) {
  return script == nullptr || static_cast<system::script::Script*>(script)->IsWaiting();
}

void EngineScriptServices::RemoveScript(void* script) {
  system::script::ScriptSystem* scripts = system::GetActiveScriptSystem();
  if (script == nullptr || scripts == nullptr) return;
  const auto* s = static_cast<system::script::Script*>(script);
  scripts->RemoveScript(s->script_id(), s->group_id());
}

void EngineScriptServices::OpenFieldScreens(bool free_battle) {
  if (system::UIManager* field = engine_->ui_manager(kFieldManager)) {
    for (const FieldScreen& s : kFieldScreens) field->OpenScreen(s.name, kHudMode, s.order, nullptr, true, true);
    if (free_battle)
      field->OpenScreen(kFreeBattleScreen.name, kHudMode, kFreeBattleScreen.order, nullptr, true, true);
  }
  if (system::UIManager* menus = engine_->ui_manager(kMenuManager)) {
    for (const char* name : kMenuScripts) menus->PreloadScript(name);
  }
}

bool EngineScriptServices::AreFieldScreensReady() {
  const system::UIManager* field = engine_->ui_manager(kFieldManager);
  const system::UIManager* menus = engine_->ui_manager(kMenuManager);
  return (field == nullptr || field->AreScreensReady()) && (menus == nullptr || menus->IsPreloadIdle());
}

void EngineScriptServices::StartFieldScreens() {
  if (system::UIManager* field = engine_->ui_manager(kFieldManager)) {
    field->ResetFunctionNodes();
    field->BroadcastEvent(nullptr);
  }
}

void EngineScriptServices::CloseFieldScreens() {
  if (system::UIManager* field = engine_->ui_manager(kFieldManager)) field->CloseScreensOfMode(kHudMode);
  if (system::UIManager* menus = engine_->ui_manager(kMenuManager)) menus->ReleasePreloads();
}

void EngineScriptServices::SendPauseToFieldScreen(const char* name, bool paused) {
  if (system::UIManager* field = engine_->ui_manager(kFieldManager)) field->SendPauseToScreen(name, paused, true, true);
}

void EngineScriptServices::RefreshFieldScreens(const char* const* names, uint32_t count) {
  system::UIManager* field = engine_->ui_manager(kFieldManager);
  if (field == nullptr) return;
  field->ResetFunctionNodes();
  for (uint32_t i = 0; i < count; ++i) field->RefreshButtonDisplay(names[i]);
}

void EngineScriptServices::SetFieldScreensActive(bool active) {
  if (system::UIManager* field = engine_->ui_manager(kFieldManager)) field->SetScreensActive(active);
}

bool EngineScriptServices::OpenMenuScreen(const char* name, uint32_t mode, uint32_t order, bool input_lock) {
  system::UIManager* menus = engine_->ui_manager(kMenuManager);
  return menus != nullptr && menus->OpenScreen(name, mode, order, nullptr, false, input_lock) != nullptr;
}

bool EngineScriptServices::AreMenuScreensReady() {
  const system::UIManager* menus = engine_->ui_manager(kMenuManager);
  return menus == nullptr || menus->AreScreensReady();
}

bool EngineScriptServices::IsAnyMenuScreenOpen() {
  const system::UIManager* menus = engine_->ui_manager(kMenuManager);
  return menus != nullptr && menus->GetTopScreen() != nullptr;
}

void EngineScriptServices::BroadcastMenuEvent() {
  if (system::UIManager* menus = engine_->ui_manager(kMenuManager)) menus->BroadcastEvent(nullptr);
}

// The slot request is also set by the missions' scripts, which may run beside the frame:
// the word is reached atomically, as the engine's own take of it does.
game::action::ScriptServices::MenuOutcome EngineScriptServices::ReadMenuOutcome() {
  MenuOutcome outcome;
  system::UIManager* menus = engine_->ui_manager(kMenuManager);
  if (menus == nullptr) return outcome;
  outcome.return_to_title = menus->worldShutdownRequest != 0;
  outcome.exit_code = std::atomic_ref<uint32_t>(menus->requestedUserDataSlot).load(std::memory_order_acquire);
  outcome.photo_mode = menus->photoModeRequest != 0;
  return outcome;
}

void EngineScriptServices::ResetMenuOutcome() {
  system::UIManager* menus = engine_->ui_manager(kMenuManager);
  if (menus == nullptr) return;
  menus->worldShutdownRequest = 0;
  menus->photoModeRequest = 0;
  std::atomic_ref<uint32_t>(menus->requestedUserDataSlot).store(system::kNoUserDataSlot, std::memory_order_release);
}

}  // namespace app
