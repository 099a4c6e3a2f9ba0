#pragma once
// The script interface of event scripts: 30 control functions (variables, waking and wait
// modes, other scripts, event handlers, the script fade, pause queries, saving and leaving
// the game), four of our own (a save's failure, the system message and its answer, leaving
// with a status), then the game's own functions through the registrar the story installs; and
// the three world notifications that menu and event scripts post.
#include <angelscript.h>

#include <cstdint>
#include <string>

namespace app::system {

// Registers the 30 functions, then calls the installed game-script registrar.
int RegisterActionScriptApi(AngelScript::asIScriptEngine* engine);
// "void notify_message_end(int)", "void notify_ui_action_end(int)" and
// "void notify_request_scene_skip()".
int RegisterWorldNotificationFunctions(AngelScript::asIScriptEngine* engine);

// The story's registrar of the game's script functions. Until the story installs one,
// RegisterActionScriptApi registers only its own functions.
using GameScriptRegistrar = int (*)(AngelScript::asIScriptEngine* engine);
void SetActionGameScriptRegistrar(GameScriptRegistrar registrar);

// The functions' bodies, callable from C++ as the scripts call them.
namespace script_api {
void CVariableSetOrLoad(uint32_t key, int32_t value);
int32_t CVariableGet(uint32_t key);
void CVariableClearOrUnload(uint32_t key);
void CVariableSet(uint32_t key, int32_t value);
void CVariableClearOrUnloadAll();
void CSystemVariableSetOrLoad(uint32_t key, int32_t value);
int32_t CSystemVariableGet(uint32_t key);
void CSystemVariableSet(uint32_t key, int32_t value);
void CSystemVariableClearOrUnload(uint32_t key);
void CAwake(int32_t wait_mode, int32_t pause_mode);
void CAddScript(uint32_t id);
void CReferScript(uint32_t id);
void CUnreferScript(uint32_t id);
bool CIsReadyScript(uint32_t id);
void CRemoveScript(uint32_t id);
void CInterruptClearAll();
void CInterruptClear(int32_t key, const std::string& name);
void CInterruptSet(int32_t key, const std::string& name);
void CFadeOut(uint32_t fade_index, uint32_t fade_type, uint32_t fade_mask, uint32_t frame);
void CFadeIn(uint32_t fade_index, uint32_t frame);
bool CIsDisableCharacterControl();
bool CIsScriptPause();
bool CIsBusyUserData();
void CAutoSave(bool volatility);
void CGameClear();
void CGameOver();
void CBackToTitle();
void CStartTimeCount();
void CYieldSetWaitMode(int32_t wait_mode);
void CYieldSetWaitParam(int32_t wait_param);
// Our own: the last save or load of the database failed (its save state is "failed").
bool CIsFailedUserData();
// Our own: the system message with the text of message `message_id` from the application's
// tables (kind 0); parameter 1 lets the user close it, 2 asks for a choice.
void CShowSystemMessage(uint32_t message_id, uint32_t parameter);
// Our own: true while the system message is open; once closed, false with its answer
// (the chosen index, -1 for none).
bool CGetSystemMessageResult(int32_t* result);
// Our own: ends the game as exit_game does, the program then answering `status`.
void CExitGame(int32_t status);

void NotifyMessageEnd(int32_t value);
void NotifyUIActionEnd(int32_t value);
void NotifyRequestSceneSkip();
}  // namespace script_api

}  // namespace app::system
