#include "script/ui/ui_script_api.h"

#include <string>

#include "script/ui/script_ref_type.h"
#include "script/ui/script_ui_effect.h"
#include "script/ui/script_ui_motion.h"
#include "script/ui/script_ui_node.h"
#include "script/ui/script_ui_text.h"
#include "script/ui/ui_manager.h"
#include "script/ui/ui_node_methods.h"

namespace app::system {

using namespace AngelScript;

namespace {

ScriptUINode* NodeFactory(uint32_t type, const std::string& name, ScriptUINode* parent) {
  auto* node = new ScriptUINode(GetActiveScreen(), type, name.c_str(), parent);
  ReleaseHandle(parent);
  return node;
}

void NodeAddRef(ScriptUINode* node) { node->AddRef(); }
void NodeRelease(ScriptUINode* node) { node->Release(); }

int RegisterUiNodeType(asIScriptEngine* engine) {
  const ScriptFunction factories[] = {{"ui_node@ f(uint type,const string &in,ui_node@)", asFUNCTION(NodeFactory)}};
  return RegisterScriptRefType(engine, "ui_node", factories, asFUNCTION(NodeAddRef), asFUNCTION(NodeRelease), {});
}

int RegisterUiNodeMethods(asIScriptEngine* engine) {
  for (const UiNodeMethod& method : UiNodeMethods()) {
    const int r = engine->RegisterObjectMethod("ui_node", method.declaration, method.function, asCALL_CDECL_OBJFIRST);
    if (r < 0) return r;
  }
  return 0;
}

}  // namespace

int RegisterUiScriptApi(asIScriptEngine* engine) {
  if (engine == nullptr) return -1;
  // "ui_text" first: node methods take it. Node methods after "ui_node" is complete.
  using Step = int (*)(asIScriptEngine*);
  const Step steps[] = {RegisterUiTextType,  RegisterUiNodeType,         RegisterUiNodeMethods,
                        RegisterUiMotionType, RegisterUiEffectType, RegisterUiPopupOptionType};
  for (Step step : steps) {
    if (const int r = step(engine); r < 0) return r;
  }
  for (const UiGlobalFunction& function : UiGlobalFunctions()) {
    const int r = engine->RegisterGlobalFunction(function.declaration, function.function, asCALL_CDECL);
    if (r < 0) return r;
  }
  return RegisterGameScriptApi(engine);
}

}  // namespace app::system
