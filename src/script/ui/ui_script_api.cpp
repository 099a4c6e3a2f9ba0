#include "script/ui/ui_script_api.h"

#include <cmath>
#include <string>

#include "script/ui/script_ui_node.h"
#include "script/ui/ui_node_methods.h"
#include "script/ui/ui_manager.h"

namespace app::system {

using namespace AngelScript;

namespace {

// The screen whose script is running: the running module's user data.
UIPlayer* RunningScreen() {
  asIScriptContext* context = asGetActiveContext();
  if (context == nullptr) return nullptr;
  asIScriptFunction* function = context->GetFunction();
  asIScriptModule* module = function != nullptr ? function->GetModule() : nullptr;
  return module != nullptr ? static_cast<UIPlayer*>(module->GetUserData()) : nullptr;
}

ScriptUINode* NodeFactory(uint32_t type, const std::string& name, ScriptUINode* parent) {
  auto* node = new ScriptUINode(RunningScreen(), type, name.c_str(), parent);
  ReleaseHandle(parent);
  return node;
}

void NodeAddRef(ScriptUINode* node) { node->AddRef(); }
void NodeRelease(ScriptUINode* node) { node->Release(); }

}  // namespace

int RegisterUiScriptApi(asIScriptEngine* engine) {
  if (engine == nullptr) return -1;
  int r = engine->RegisterObjectType("ui_node", 0, asOBJ_REF);
  if (r < 0) return r;
  r = engine->RegisterObjectBehaviour("ui_node", asBEHAVE_FACTORY, "ui_node@ f(uint type,const string &in,ui_node@)",
                                      asFUNCTION(NodeFactory), asCALL_CDECL);
  if (r < 0) return r;
  r = engine->RegisterObjectBehaviour("ui_node", asBEHAVE_ADDREF, "void f()", asFUNCTION(NodeAddRef),
                                      asCALL_CDECL_OBJFIRST);
  if (r < 0) return r;
  r = engine->RegisterObjectBehaviour("ui_node", asBEHAVE_RELEASE, "void f()", asFUNCTION(NodeRelease),
                                      asCALL_CDECL_OBJFIRST);
  if (r < 0) return r;
  for (const UiNodeMethod& method : UiNodeMethods()) {
    r = engine->RegisterObjectMethod("ui_node", method.declaration, method.function, asCALL_CDECL_OBJFIRST);
    if (r < 0) return r;
  }
  return 0;
}

}  // namespace app::system
