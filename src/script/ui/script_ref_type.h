#pragma once
// Registers a script reference type the screen API offers: the type, its factories, its
// reference count's add and release, then its methods (each called object first).
#include <angelscript.h>

#include <span>

namespace app::system {

struct ScriptFunction {
  const char* declaration;
  AngelScript::asSFuncPtr function;
};

// Answers the first negative result of the script engine, or 0.
int RegisterScriptRefType(AngelScript::asIScriptEngine* engine, const char* type,
                          std::span<const ScriptFunction> factories, AngelScript::asSFuncPtr add_ref,
                          AngelScript::asSFuncPtr release, std::span<const ScriptFunction> methods);

}  // namespace app::system
