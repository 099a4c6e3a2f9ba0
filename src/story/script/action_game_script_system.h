#pragma once
// The action game's event script system: the base system with the cut-scene module kept
// loaded beside the talk module, and the starters of talk, automatic talk, cut-scene and
// plain event scripts with their typed arguments. One shared module serves every talk (or
// cut scene): its "main" receives the arguments of the request.
#include <cstdint>

#include "script/event/script.h"
#include "script/event/script_system.h"

namespace app::game::action::script {

using app::system::script::Script;
using app::system::script::ScriptCallArgument;
using app::system::ScriptModuleRef;

inline constexpr uint32_t kCutSceneScriptModuleId = 0x0B7B5502u;
inline constexpr uint32_t kAutoTalkScriptModuleId = 0x92F420B9u;

// "main" (talk id); no cancel function.
class ActionGameTalkScript : public ScriptCallArgument {
 public:
  explicit ActionGameTalkScript(uint32_t talk_id) : talk_id_(talk_id) {}
  uint32_t RunMain(AngelScript::asIScriptContext** slot, ScriptModuleRef* module) override;
  uint32_t RunCancel(AngelScript::asIScriptContext** slot, ScriptModuleRef* module) override;
  uint32_t talk_id() const { return talk_id_; }

 private:
  uint32_t talk_id_;
};

// "main" (first, second); no cancel function.
class ActionGameAutoTalkScript : public ScriptCallArgument {
 public:
  ActionGameAutoTalkScript(uint32_t first, uint32_t second) : first_(first), second_(second) {}
  uint32_t RunMain(AngelScript::asIScriptContext** slot, ScriptModuleRef* module) override;
  uint32_t RunCancel(AngelScript::asIScriptContext** slot, ScriptModuleRef* module) override;

 private:
  uint32_t first_;
  uint32_t second_;
};

struct CutSceneScriptValues {
  uint32_t cut_scene_id = 0;
  float floats[6] = {};
  uint32_t words[4] = {};
  uint8_t byte = 0;
};

// "main" with the 12 values in order; "cancel" (cut-scene id).
class ActionGameCutSceneScript : public ScriptCallArgument {
 public:
  explicit ActionGameCutSceneScript(const CutSceneScriptValues& values) : values_(values) {}
  uint32_t RunMain(AngelScript::asIScriptContext** slot, ScriptModuleRef* module) override;
  uint32_t RunCancel(AngelScript::asIScriptContext** slot, ScriptModuleRef* module) override;

 private:
  CutSceneScriptValues values_;
};

class ActionGameScriptSystem : public app::system::script::ScriptSystem {
 public:
  explicit ActionGameScriptSystem(app::system::ScriptManager* manager, uint32_t allocator_id = 4);
  ~ActionGameScriptSystem() override;
};

// Each starts the script of its kind, deleted when it ends unless `kept` (then it stays,
// ended, until its holder removes it); the group id is the talk, cut scene or event the
// script belongs to. `byte` of StartTalkScript has no effect.
Script* StartTalkScript(app::system::script::ScriptSystem* system, uint32_t talk_id, uint8_t byte, uint32_t group_id,
                        bool kept = false);
Script* StartAutoTalkScript(app::system::script::ScriptSystem* system, uint32_t first, uint32_t second,
                            uint32_t group_id, bool kept = false);
Script* StartCutSceneScript(app::system::script::ScriptSystem* system, const CutSceneScriptValues& values,
                            uint32_t group_id, bool kept = false);
Script* StartEventScript(app::system::script::ScriptSystem* system, uint32_t script_id, uint32_t group_id);

}  // namespace app::game::action::script
