#include <angelscript/scriptarray.h>
#include <angelscript/scriptdictionary.h>
#include <angelscript/scriptstdstring.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "engine/assets/asset_manager.h"
#include "runtime/memory/allocator_thread_safe_proxy.h"
#include "script/script_manager.h"

namespace app::system {

using namespace AngelScript;

namespace {

// The library's memory functions are process-wide, so the allocator they use is too.
qor::memory::AllocatorBase* g_script_allocator = nullptr;

void* ScriptAllocate(size_t size) { return g_script_allocator->Allocate(size, 0); }
void ScriptFree(void* pointer) {
  if (pointer != nullptr) g_script_allocator->Free(pointer);
}

void IgnoreMessage(const asSMessageInfo*, void*) {}
void IgnorePrint(const std::string&) {}

// Installs the memory functions once, before the first engine exists.
qor::memory::AllocatorBase* PublishAllocator(qor::memory::AllocatorBase* allocator) {
  static std::once_flag once;
  std::call_once(once, [allocator] {
    qor::memory::AllocatorBase* chosen = allocator != nullptr ? allocator : qor::memory::GlobalAllocator();
    if (!chosen->IsThreadSafe()) chosen = new qor::memory::AllocatorThreadSafeProxy(chosen);  // lives as long as the library
    g_script_allocator = chosen;
    asSetGlobalMemoryFunctions(ScriptAllocate, ScriptFree);
    asPrepareMultithread();
  });
  return g_script_allocator;
}

// The program's natives use the native calling convention, which a portable-only
// build of the library does not offer.
bool LibraryCallsNatives() {
  const char* options = asGetLibraryOptions();
  if (options != nullptr && std::strstr(options, "AS_MAX_PORTABILITY") != nullptr) {
    std::fprintf(stderr, "script: the script library is built with AS_MAX_PORTABILITY; native calls are unavailable\n");
    return false;
  }
  return true;
}

bool RegisterEngineInterface(asIScriptEngine* engine) {
  if (engine->SetMessageCallback(asFUNCTION(IgnoreMessage), nullptr, asCALL_CDECL) < 0) return false;
  if (engine->SetEngineProperty(asEP_ALLOW_MULTILINE_STRINGS, 1) < 0) return false;
  RegisterStdString(engine);
  RegisterScriptArray(engine, false);
  RegisterScriptDictionary(engine);
  // A plain 8-byte value through which natives hand each other pointers.
  if (engine->RegisterObjectType("vptr", 8, asOBJ_VALUE | asOBJ_POD | asOBJ_APP_PRIMITIVE) < 0) return false;
  if (engine->RegisterGlobalFunction("void print(const string &in)", asFUNCTION(IgnorePrint), asCALL_CDECL) < 0)
    return false;
  return engine->RegisterGlobalFunction("void yield()", asFUNCTION(ScriptYield), asCALL_CDECL) >= 0;
}

}  // namespace

// A read past the end copies nothing from the image and fails, as does every later read.
// The library goes on after a failed read with what is in the destination, so it gets
// zeros rather than whatever was there.
int ScriptManager::Reader::Read(void* destination, asUINT size) {
  if (size > left_) {
    if (size != 0) std::memset(destination, 0, size);
    left_ = 0;
    return asERROR;
  }
  if (size != 0) std::memcpy(destination, cursor_, size);
  cursor_ += size;
  left_ -= size;
  return 0;
}

int ScriptManager::Reader::Write(const void*, asUINT) { return 0; }

ScriptManager::ScriptManager(qor::memory::AllocatorBase* allocator) : allocator_(PublishAllocator(allocator)) {
  if (!LibraryCallsNatives()) return;
  engine_ = asCreateScriptEngine(ANGELSCRIPT_VERSION);
  if (engine_ == nullptr) {
    std::fprintf(stderr, "script: the script engine could not be created\n");
    return;
  }
  if (!RegisterEngineInterface(engine_)) {
    std::fprintf(stderr, "script: the engine-level script interface did not register\n");
    engine_->ShutDownAndRelease();
    engine_ = nullptr;
  }
}

ScriptManager::~ScriptManager() {
  if (loader_.IsStarted()) loader_.Close(true);
  loader_busy_ = false;
  DiscardQueuedModules(UINT32_MAX);
  zk::AssetManager* assets = zk::AssetManager::Instance();
  for (const auto& load : pending_) DropFiles(load.get(), load->state == kLoading);
  pending_.clear();
  if (assets != nullptr && catalogue_handle_ != 0) {
    if (catalogue_data_ != nullptr) assets->ReleaseAssetReference(catalogue_handle_);
    assets->ReleaseAsset(catalogue_handle_);
  }
  catalogue_.Release();
  if (engine_ != nullptr) engine_->ShutDownAndRelease();
}

void ScriptThreadCleanup() { asThreadCleanup(); }

}  // namespace app::system
