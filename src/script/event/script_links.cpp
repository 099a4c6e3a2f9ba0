#include "script/event/script_links.h"

#include "engine/core/engine_proxy.h"
#include "runtime/memory/linear_allocator.h"

namespace app::system {

ScriptEngineLink* GetScriptEngineLink() { return dynamic_cast<ScriptEngineLink*>(GetEngineLink()); }

ScriptStoryServices* GetScriptStoryServices() {
  return dynamic_cast<ScriptStoryServices*>(game::action::GetStoryServices());
}

bool ScriptEngineLink::OpenEventMovie(uint32_t slot, uint32_t folder, const char* name) {
  zk::EngineProxy* engine = zk::EngineProxy::Get();
  if (engine == nullptr) return false;
  qor::memory::LinearAllocator scratch;
  const char* path = zk::ResolveDataPath(folder, name, &scratch);
  return path != nullptr && engine->OpenMovie(slot, 0, path, 0, 1.0f);
}

void ScriptEngineLink::StartEventMovie(uint32_t slot) {
  if (zk::EngineProxy* engine = zk::EngineProxy::Get()) engine->PlayMovie(slot);
}

void ScriptEngineLink::CloseEventMovie(uint32_t slot) {
  if (zk::EngineProxy* engine = zk::EngineProxy::Get()) engine->CloseMovie(slot);
}

bool ScriptEngineLink::IsEventMoviePlaying(uint32_t slot) {
  zk::EngineProxy* engine = zk::EngineProxy::Get();
  return engine != nullptr && engine->IsMoviePlaying(slot);
}

bool ScriptEngineLink::IsEventMovieStopped(uint32_t slot) {
  zk::EngineProxy* engine = zk::EngineProxy::Get();
  return engine == nullptr || (engine->IsMovieReady(slot) && !engine->IsMoviePlaying(slot));
}

float ScriptEngineLink::GetEventMovieTime(uint32_t slot) {
  zk::EngineProxy* engine = zk::EngineProxy::Get();
  return engine != nullptr ? engine->GetMoviePlayTime(slot) : -1.0f;
}

}  // namespace app::system
