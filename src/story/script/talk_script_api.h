#pragma once
// The talk functions of the game script API ("CTalkLoad", "CTalkStart", ...): thin bodies
// over the talk manager of the running action world and the Database.
#include <angelscript.h>

namespace app::game::action {

class TalkManager;

// The talk manager the script functions reach; the story managers set it with the
// world's game managers and clear it with them. Null: the functions do nothing and the
// queries answer 0 or false.
void SetScriptTalkManager(TalkManager* manager);
TalkManager* GetScriptTalkManager();

// Registers the talk table; negative when a registration fails. The byte-code compiler
// and the program must both call it so that the scripts match.
int RegisterTalkScriptFunctions(AngelScript::asIScriptEngine* engine);

}  // namespace app::game::action
