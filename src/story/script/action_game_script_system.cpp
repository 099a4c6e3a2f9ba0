#include "story/script/action_game_script_system.h"

#include <angelscript.h>

#include "script/script_manager.h"

namespace app::game::action::script {
namespace {

using AngelScript::asIScriptContext;

// Prepares `name` of the module into the slot; null (slot empty) when it has none.
asIScriptContext* Prepare(asIScriptContext** slot, ScriptModuleRef* module, const char* name) {
  asIScriptContext* context = app::system::PrepareScriptFunction(module, name);
  *slot = context;
  return context;
}

}  // namespace

uint32_t ActionGameTalkScript::RunMain(asIScriptContext** slot, ScriptModuleRef* module) {
  asIScriptContext* context = Prepare(slot, module, "main");
  if (context == nullptr) return 0;
  context->SetArgDWord(0, talk_id_);
  return app::system::ExecuteScriptContext(slot);
}

uint32_t ActionGameTalkScript::RunCancel(asIScriptContext**, ScriptModuleRef*) { return 0; }

uint32_t ActionGameAutoTalkScript::RunMain(asIScriptContext** slot, ScriptModuleRef* module) {
  asIScriptContext* context = Prepare(slot, module, "main");
  if (context == nullptr) return 0;
  context->SetArgDWord(0, first_);
  context->SetArgDWord(1, second_);
  return app::system::ExecuteScriptContext(slot);
}

uint32_t ActionGameAutoTalkScript::RunCancel(asIScriptContext**, ScriptModuleRef*) { return 0; }

uint32_t ActionGameCutSceneScript::RunMain(asIScriptContext** slot, ScriptModuleRef* module) {
  asIScriptContext* context = Prepare(slot, module, "main");
  if (context == nullptr) return 0;
  AngelScript::asUINT arg = 0;
  context->SetArgDWord(arg++, values_.cut_scene_id);
  for (float value : values_.floats) context->SetArgFloat(arg++, value);
  for (uint32_t value : values_.words) context->SetArgDWord(arg++, value);
  context->SetArgByte(arg, values_.byte != 0 ? 1 : 0);
  return app::system::ExecuteScriptContext(slot);
}

uint32_t ActionGameCutSceneScript::RunCancel(asIScriptContext** slot, ScriptModuleRef* module) {
  asIScriptContext* context = Prepare(slot, module, "cancel");
  if (context == nullptr) return 0;
  context->SetArgDWord(0, values_.cut_scene_id);
  return app::system::ExecuteScriptContext(slot);
}

ActionGameScriptSystem::ActionGameScriptSystem(app::system::ScriptManager* manager, uint32_t allocator_id)
    : ScriptSystem(manager, allocator_id) {
  LoadSharedModule(kCutSceneScriptModuleId);
}

// The base destroys the remaining scripts first and then releases every shared module, the
// cut-scene module among them, so that no script outlives the module it runs.
ActionGameScriptSystem::~ActionGameScriptSystem() = default;

Script* StartTalkScript(app::system::script::ScriptSystem* system, uint32_t talk_id, uint8_t, uint32_t group_id,
                        bool kept) {
  return system->AddScript(app::system::script::kTalkScriptModuleId, group_id, 0, !kept,
                           new ActionGameTalkScript(talk_id));
}

Script* StartAutoTalkScript(app::system::script::ScriptSystem* system, uint32_t first, uint32_t second,
                            uint32_t group_id, bool kept) {
  return system->AddScript(kAutoTalkScriptModuleId, group_id, 0, !kept, new ActionGameAutoTalkScript(first, second));
}

Script* StartCutSceneScript(app::system::script::ScriptSystem* system, const CutSceneScriptValues& values,
                            uint32_t group_id, bool kept) {
  return system->AddScript(kCutSceneScriptModuleId, group_id, 0, !kept, new ActionGameCutSceneScript(values));
}

Script* StartEventScript(app::system::script::ScriptSystem* system, uint32_t script_id, uint32_t group_id) {
  return system->AddScript(script_id, group_id, 0, true, nullptr);
}

}  // namespace app::game::action::script
