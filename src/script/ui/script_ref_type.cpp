#include "script/ui/script_ref_type.h"

namespace app::system {

using namespace AngelScript;

int RegisterScriptRefType(asIScriptEngine* engine, const char* type, std::span<const ScriptFunction> factories,
                          asSFuncPtr add_ref, asSFuncPtr release, std::span<const ScriptFunction> methods) {
  int r = engine->RegisterObjectType(type, 0, asOBJ_REF);
  if (r < 0) return r;
  for (const ScriptFunction& f : factories) {
    r = engine->RegisterObjectBehaviour(type, asBEHAVE_FACTORY, f.declaration, f.function, asCALL_CDECL);
    if (r < 0) return r;
  }
  r = engine->RegisterObjectBehaviour(type, asBEHAVE_ADDREF, "void f()", add_ref, asCALL_CDECL_OBJFIRST);
  if (r < 0) return r;
  r = engine->RegisterObjectBehaviour(type, asBEHAVE_RELEASE, "void f()", release, asCALL_CDECL_OBJFIRST);
  if (r < 0) return r;
  for (const ScriptFunction& m : methods) {
    r = engine->RegisterObjectMethod(type, m.declaration, m.function, asCALL_CDECL_OBJFIRST);
    if (r < 0) return r;
  }
  return 0;
}

}  // namespace app::system
