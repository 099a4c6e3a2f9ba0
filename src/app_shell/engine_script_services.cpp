#include "app_shell/engine_script_services.h"

#include "app_shell/engine.h"
#include "script/event/script.h"
#include "script/event/script_system.h"
#include "script/ui/ui_manager.h"
#include "story/script/action_game_script_system.h"
#include "world/game_world/game_event_holder.h"

namespace app {

namespace {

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
  if (system::UIManager* field = engine_->ui_manager(0)) {
    for (const FieldScreen& s : kFieldScreens) field->OpenScreen(s.name, kHudMode, s.order, nullptr, true, true);
    if (free_battle)
      field->OpenScreen(kFreeBattleScreen.name, kHudMode, kFreeBattleScreen.order, nullptr, true, true);
  }
  if (system::UIManager* menus = engine_->ui_manager(1)) {
    for (const char* name : kMenuScripts) menus->PreloadScript(name);
  }
}

bool EngineScriptServices::AreFieldScreensReady() {
  const system::UIManager* field = engine_->ui_manager(0);
  const system::UIManager* menus = engine_->ui_manager(1);
  return (field == nullptr || field->AreScreensReady()) && (menus == nullptr || menus->IsPreloadIdle());
}

void EngineScriptServices::StartFieldScreens() {
  if (system::UIManager* field = engine_->ui_manager(0)) {
    field->ResetFunctionNodes();
    field->BroadcastEvent(nullptr);
  }
}

void EngineScriptServices::CloseFieldScreens() {
  if (system::UIManager* field = engine_->ui_manager(0)) field->CloseScreensOfMode(kHudMode);
  if (system::UIManager* menus = engine_->ui_manager(1)) menus->ReleasePreloads();
}

}  // namespace app
