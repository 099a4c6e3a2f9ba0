#include "script/event/event_control_api.h"

#include <atomic>

#include "control/manager/character_control_manager.h"
#include "engine/assets/data_path.h"
#include "engine/core/engine_proxy.h"
#include "game_data/database.h"
#include "game_data/save_data.h"
#include "script/event/fade_depth_types.h"
#include "script/event/script.h"
#include "script/event/script_links.h"
#include "script/event/script_system.h"
#include "script/system/system_api_targets.h"
#include "world/action/action_world.h"
#include "world/game_world/game_world.h"
#include "world/game_world/world_notifications.h"

namespace app::system {

using namespace AngelScript;
using script::GetCurrentScript;
using script::Script;
using script::ScriptSystem;
using script::ScriptValue;

namespace {

std::atomic<GameScriptRegistrar> g_game_registrar{nullptr};

constexpr uint32_t kGameClearFlag = 0xBF0C1E53u;
constexpr uint32_t kSceneRequestGameOver = 0x80000000u;
constexpr uint32_t kSceneRequestTitle = 0x80000001u;
constexpr float kBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};

// The running script's system. The functions are called only from event scripts, which
// their own system runs; outside one they do nothing.
ScriptSystem* SystemOf(Script* s) { return s != nullptr ? s->owner() : nullptr; }

GameWorld* CurrentWorld() {
  EngineLink* link = GetEngineLink();
  GameWorld* world = link != nullptr ? link->current_world() : nullptr;
  return world != nullptr && world->IsA(&GameWorld::kTypeTag) ? world : nullptr;
}

void LeaveWorld(uint32_t scene_request) {
  GameWorld* world = CurrentWorld();
  if (world == nullptr) return;
  if (ScriptEngineLink* engine = GetScriptEngineLink()) engine->set_scene_request(scene_request);
  world->RequestShutdown();
}

}  // namespace

void SetActionGameScriptRegistrar(GameScriptRegistrar registrar) { g_game_registrar.store(registrar); }

namespace script_api {

void CVariableSetOrLoad(uint32_t key, int32_t value) {
  if (Script* s = GetCurrentScript()) s->variables().SetOrLoad(key, ScriptValue::Integer(value));
}

int32_t CVariableGet(uint32_t key) {
  Script* s = GetCurrentScript();
  const ScriptValue* value = s != nullptr ? s->variables().Find(key) : nullptr;
  return value != nullptr ? value->AsInteger() : 0;
}

void CVariableClearOrUnload(uint32_t key) {
  if (Script* s = GetCurrentScript()) s->variables().Remove(key);
}

void CVariableSet(uint32_t key, int32_t value) {
  if (Script* s = GetCurrentScript()) s->variables().Set(key, ScriptValue::Integer(value));
}

void CVariableClearOrUnloadAll() {
  if (Script* s = GetCurrentScript()) s->variables().Clear();
}

void CSystemVariableSetOrLoad(uint32_t key, int32_t value) {
  if (ScriptSystem* system = SystemOf(GetCurrentScript())) system->SetOrLoadSystemVariable(key, ScriptValue::Integer(value));
}

int32_t CSystemVariableGet(uint32_t key) {
  ScriptSystem* system = SystemOf(GetCurrentScript());
  return system != nullptr ? system->GetSystemVariable(key).AsInteger() : 0;
}

void CSystemVariableSet(uint32_t key, int32_t value) {
  if (ScriptSystem* system = SystemOf(GetCurrentScript())) system->SetSystemVariable(key, ScriptValue::Integer(value));
}

void CSystemVariableClearOrUnload(uint32_t key) {
  if (ScriptSystem* system = SystemOf(GetCurrentScript())) system->ClearSystemVariable(key);
}

void CAwake(int32_t wait_mode, int32_t pause_mode) {
  if (Script* s = GetCurrentScript()) s->Awake(wait_mode, pause_mode);
}

void CAddScript(uint32_t id) {
  if (Script* s = GetCurrentScript()) s->owner()->AddScript(id, s->group_id(), s->script_id(), true, nullptr);
}

void CReferScript(uint32_t id) {
  if (Script* s = GetCurrentScript()) s->owner()->ReferScripts(id, s->group_id());
}

void CUnreferScript(uint32_t id) {
  if (Script* s = GetCurrentScript()) s->owner()->UnreferScripts(id, s->group_id());
}

bool CIsReadyScript(uint32_t id) {
  Script* s = GetCurrentScript();
  return s != nullptr && s->owner()->IsScriptReady(id, s->group_id());
}

void CRemoveScript(uint32_t id) {
  if (Script* s = GetCurrentScript()) s->owner()->RemoveScript(id, s->group_id());
}

void CInterruptClearAll() {
  if (Script* s = GetCurrentScript()) s->ClearHandlers();
}

void CInterruptClear(int32_t key, const std::string& name) {
  if (Script* s = GetCurrentScript()) s->RemoveHandler(key, name);
}

void CInterruptSet(int32_t key, const std::string& name) {
  if (Script* s = GetCurrentScript()) s->AddHandler(key, name);
}

void CFadeOut(uint32_t, uint32_t, uint32_t, uint32_t frame) {
  if (ScriptEngineLink* engine = GetScriptEngineLink()) engine->StartFade(2, 0, 1, static_cast<float>(frame) / 60.0f, kBlack);
  if (game::action::ActionWorld* world = CurrentActionWorld()) world->MuteEventChannel();
}

void CFadeIn(uint32_t, uint32_t frame) {
  if (EngineLink* link = GetEngineLink()) link->EndFade(2, 0, 1, static_cast<float>(frame) / 60.0f);
}

// The manager's control-disabled byte is its player control's flags byte (a blocking
// game state, a script lock, the world not in play): any set bit silences the player's
// input, so character control counts as disabled.
bool CIsDisableCharacterControl() {
  game::action::ActionWorld* world = CurrentActionWorld();
  game::action::CharacterControlManager* control = world != nullptr ? world->control() : nullptr;
  return control != nullptr && control->player_control().control_flags() != 0;
}

bool CIsScriptPause() {
  Script* s = GetCurrentScript();
  return s != nullptr && s->IsPauseOwner();
}

bool CIsBusyUserData() {
  ScriptEngineLink* engine = GetScriptEngineLink();
  Database* database = engine != nullptr ? engine->database() : nullptr;
  return database != nullptr && database->IsBusy();
}

void CAutoSave(bool volatility) {
  // In an action world its save of kind 1 (the automatic slot) with the volatility as the
  // world's to-chosen-slot argument, and with the player's place unless a retire position
  // was set since the last one; then, in any world, the retire-position mark clears.
  ScriptSystem* system = SystemOf(GetCurrentScript());
  if (game::action::ActionWorld* world = CurrentActionWorld())
    world->SaveGame(true, volatility, system == nullptr || !system->retire_position_set());
  if (system != nullptr) system->set_retire_position_set(false);
}

bool CIsFailedUserData() {
  ScriptEngineLink* engine = GetScriptEngineLink();
  Database* database = engine != nullptr ? engine->database() : nullptr;
  return database != nullptr && database->save_data().save_state() == kSaveStateFailed;
}

void CShowSystemMessage(uint32_t message_id, uint32_t parameter) {
  EngineLink* link = GetEngineLink();
  if (link == nullptr) return;
  link->ShowSystemMessage(zk::FindMessageText(link->message_tables(), message_id), 0, parameter);
}

bool CGetSystemMessageResult(int32_t* result) {
  EngineLink* link = GetEngineLink();
  *result = -1;
  return link != nullptr && link->GetSystemMessageResult(result);
}

void CExitGame(int32_t status) {
  if (zk::EngineProxy* engine = zk::EngineProxy::Get()) engine->RequestQuitWithStatus(status);
}

void CGameClear() {
  ScriptEngineLink* engine = GetScriptEngineLink();
  if (engine == nullptr) return;
  if (Database* database = engine->database()) database->SetGameFlagAndUnlock(kGameClearFlag);
  if (game::action::ActionWorld* world = CurrentActionWorld()) world->ClearGame();
  for (uint32_t type = 0; type < kFadeDepthTypeCount; ++type) {
    if (IsFadeDepthTypeActive(engine, type)) EndFadeForDepthType(engine, type, 0.25f);
  }
  engine->StartFade(3, 0, 1, 0.0f, kBlack);
}

void CGameOver() { LeaveWorld(kSceneRequestGameOver); }
void CBackToTitle() { LeaveWorld(kSceneRequestTitle); }

void CStartTimeCount() {
  if (Script* s = GetCurrentScript()) s->StartTimeCount();
}

void CYieldSetWaitMode(int32_t wait_mode) {
  if (Script* s = GetCurrentScript()) s->SetWaitMode(wait_mode);
}

void CYieldSetWaitParam(int32_t wait_param) {
  if (Script* s = GetCurrentScript()) s->SetWaitParam(wait_param);
}

void NotifyMessageEnd(int32_t value) {
  if (GameWorld* world = CurrentWorld()) {
    const WorldNotificationForUIMessageResult payload{static_cast<uint32_t>(value)};
    world->PostNotification(kWorldNotifyUIMessageResult, &payload);
  }
}

void NotifyUIActionEnd(int32_t value) {
  if (GameWorld* world = CurrentWorld()) {
    const WorldNotificationForUIActionEnd payload{static_cast<uint32_t>(value)};
    world->PostNotification(kWorldNotifyUIActionEnd, &payload);
  }
}

void NotifyRequestSceneSkip() {
  if (GameWorld* world = CurrentWorld()) {
    const WorldNotificationForCutScene payload{{2, 0, 0}};
    world->PostNotification(kWorldNotifyCutScene, &payload);
  }
}

}  // namespace script_api

namespace {

struct Native {
  const char* declaration;
  asSFuncPtr function;
};

}  // namespace

int RegisterActionScriptApi(asIScriptEngine* engine) {
  using namespace script_api;
  const Native natives[] = {
      {"void CVariableSetOrLoad(const uint key, const int value)", asFUNCTION(CVariableSetOrLoad)},
      {"int CVariableGet(const uint key)", asFUNCTION(CVariableGet)},
      {"void CVariableClearOrUnload(const uint key)", asFUNCTION(CVariableClearOrUnload)},
      {"void CVariableSet(const uint key, const int value)", asFUNCTION(CVariableSet)},
      {"void CVariableClearOrUnloadAll()", asFUNCTION(CVariableClearOrUnloadAll)},
      {"void CSystemVariableSetOrLoad(const uint key, const int value)", asFUNCTION(CSystemVariableSetOrLoad)},
      {"int CSystemVariableGet(const uint key)", asFUNCTION(CSystemVariableGet)},
      {"void CSystemVariableSet(const uint key, const int value)", asFUNCTION(CSystemVariableSet)},
      {"void CSystemVariableClearOrUnload(const uint key)", asFUNCTION(CSystemVariableClearOrUnload)},
      {"void CAwake(const int waitmode, const int pause_mode)", asFUNCTION(CAwake)},
      {"void CAddScript(const uint id)", asFUNCTION(CAddScript)},
      {"void CReferScript(const uint id)", asFUNCTION(CReferScript)},
      {"void CUnreferScript(const uint id)", asFUNCTION(CUnreferScript)},
      {"bool CIsReadyScript(const uint id)", asFUNCTION(CIsReadyScript)},
      {"void CRemoveScript(const uint id)", asFUNCTION(CRemoveScript)},
      {"void CInterruptClearAll()", asFUNCTION(CInterruptClearAll)},
      {"void CInterruptClear(const int key, const string& in name)", asFUNCTION(CInterruptClear)},
      {"void CInterruptSet(const int key, const string& in name)", asFUNCTION(CInterruptSet)},
      {"void CFadeOut(const uint fade_index, const uint fade_type, const uint fade_mask, const uint frame)",
       asFUNCTION(CFadeOut)},
      {"void CFadeIn(const uint fade_index, const uint frame)", asFUNCTION(CFadeIn)},
      {"bool CIsDisableCharacterControl()", asFUNCTION(CIsDisableCharacterControl)},
      {"bool CIsScriptPause()", asFUNCTION(CIsScriptPause)},
      {"bool CIsBusyUserData()", asFUNCTION(CIsBusyUserData)},
      {"void CAutoSave(const bool volatility)", asFUNCTION(CAutoSave)},
      {"void CGameClear()", asFUNCTION(CGameClear)},
      {"void CGameOver()", asFUNCTION(CGameOver)},
      {"void CBackToTitle()", asFUNCTION(CBackToTitle)},
      {"void CStartTimeCount()", asFUNCTION(CStartTimeCount)},
      {"void CYieldSetWaitMode(const int wait_mode)", asFUNCTION(CYieldSetWaitMode)},
      {"void CYieldSetWaitParam(const int wait_param)", asFUNCTION(CYieldSetWaitParam)},
      // Our own, for scripts that save and must know how it went.
      {"bool CIsFailedUserData()", asFUNCTION(CIsFailedUserData)},
      {"void CShowSystemMessage(const uint message_id, const uint parameter)", asFUNCTION(CShowSystemMessage)},
      {"bool CGetSystemMessageResult(int &out result)", asFUNCTION(CGetSystemMessageResult)},
      {"void CExitGame(const int status)", asFUNCTION(CExitGame)},
  };
  for (const Native& native : natives) {
    const int result = engine->RegisterGlobalFunction(native.declaration, native.function, asCALL_CDECL);
    if (result < 0) return result;
  }
  const GameScriptRegistrar registrar = g_game_registrar.load();
  return registrar != nullptr ? registrar(engine) : 0;
}

int RegisterWorldNotificationFunctions(asIScriptEngine* engine) {
  using namespace script_api;
  const Native natives[] = {
      {"void notify_message_end(int)", asFUNCTION(NotifyMessageEnd)},
      {"void notify_ui_action_end(int)", asFUNCTION(NotifyUIActionEnd)},
      {"void notify_request_scene_skip()", asFUNCTION(NotifyRequestSceneSkip)},
  };
  for (const Native& native : natives) {
    const int result = engine->RegisterGlobalFunction(native.declaration, native.function, asCALL_CDECL);
    if (result < 0) return result;
  }
  return 0;
}

}  // namespace app::system
