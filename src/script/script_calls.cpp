#include "script/script_manager.h"

namespace app::system {

using namespace AngelScript;

namespace {

asIScriptModule* ModuleOf(void* module_ref) {
  return module_ref == nullptr ? nullptr : *static_cast<asIScriptModule**>(module_ref);
}

}  // namespace

asIScriptContext* PrepareScriptFunction(void* module_ref, const char* name) {
  asIScriptModule* module = ModuleOf(module_ref);
  if (module == nullptr) return nullptr;
  // Finds nothing when the name is overloaded: entry functions are found by name alone.
  asIScriptFunction* function = module->GetFunctionByName(name);
  if (function == nullptr) return nullptr;
  asIScriptContext* context = module->GetEngine()->CreateContext();
  if (context == nullptr) return nullptr;
  context->SetUserData(module_ref, 0);
  if (context->Prepare(function) < 0) {
    context->Release();
    return nullptr;
  }
  return context;
}

void BindScriptFunction(void* module_ref, ScriptFunctionHolder* holder, const char* name) {
  asIScriptModule* module = ModuleOf(module_ref);
  holder->function = module == nullptr ? nullptr : module->GetFunctionByName(name);
  if (holder->function != nullptr && holder->context == nullptr) {
    holder->context = module->GetEngine()->CreateContext();
    if (holder->context != nullptr) holder->context->SetUserData(module_ref, 0);
  }
}

void UnbindScriptFunction(ScriptFunctionHolder* holder) {
  holder->function = nullptr;
  if (holder->context != nullptr) {
    holder->context->Release();
    holder->context = nullptr;
  }
}

uint32_t ExecuteScriptContext(asIScriptContext** slot) {
  asIScriptContext* context = *slot;
  const int result = context->Execute();
  if (result == asEXECUTION_SUSPENDED) return 0;
  const uint32_t value = result == asEXECUTION_FINISHED ? context->GetReturnDWord() : 0;
  context->Release();
  *slot = nullptr;
  return value;
}

uint32_t RunScriptFunction(void* module_ref, asIScriptContext** slot, const char* name) {
  *slot = PrepareScriptFunction(module_ref, name);
  if (*slot == nullptr) return 0;
  return ExecuteScriptContext(slot);
}

void ScriptYield() {
  if (asIScriptContext* context = asGetActiveContext()) context->Suspend();
}

void* GetActiveScriptOwner() {
  asIScriptContext* context = asGetActiveContext();
  return context == nullptr ? nullptr : context->GetUserData(0);
}

}  // namespace app::system
