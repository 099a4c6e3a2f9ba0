// The cut-scene scripts and preloads of the player. Each cut scene has a script module
// named by the eight hexadecimal digits of its id; "main" (id, value) runs as a coroutine,
// resumed once per frame. A preload requests the module, the scene data archive and the
// effect archive ahead of time and holds them until released.
#include <algorithm>
#include <cstdio>

#include "engine/core/engine_heaps.h"
#include "script/event/script_system.h"
#include "script/script_manager.h"
#include "story/cut/cut_scene_player.h"
#include "story/cut/cut_scene_player_internal.h"

namespace app::game::action {

using namespace cut_internal;
using Scope = qor::async::ScopedCriticalSection;


namespace {

struct ModuleName {
  char text[16];
  char file[24];
  explicit ModuleName(uint32_t id) {
    std::snprintf(text, sizeof(text), "%08x", id);
    std::snprintf(file, sizeof(file), "%08x.asb", id);
  }
};

bool EngineHasModule(app::system::ScriptManager* scripts, const char* name) {
  AngelScript::asIScriptEngine* engine = scripts != nullptr ? scripts->engine() : nullptr;
  return engine != nullptr && engine->GetModule(name, AngelScript::asGM_ONLY_IF_EXISTS) != nullptr;
}

void ReleaseContext(AngelScript::asIScriptContext** context) {
  if (*context != nullptr) (*context)->Release();
  *context = nullptr;
}

}  // namespace

app::system::ScriptManager* CutScenePlayer::script_manager() {
  if (scripts_ != nullptr) return scripts_;
  app::system::script::ScriptSystem* system = Scripts();
  return system != nullptr ? system->manager() : nullptr;
}

void CutScenePlayer::LoadCutSceneScript(uint32_t cut_scene_id, uint32_t value) {
  Scope hold(lock_);
  auto at = std::lower_bound(scripts_table_.begin(), scripts_table_.end(), cut_scene_id,
                             [](const std::unique_ptr<ScriptEntry>& e, uint32_t id) { return e->id < id; });
  if (at != scripts_table_.end() && (*at)->id == cut_scene_id) return;
  auto entry = std::make_unique<ScriptEntry>();
  entry->id = cut_scene_id;
  entry->value = value;
  if (!std::binary_search(resident_scripts_.begin(), resident_scripts_.end(), cut_scene_id)) {
    const ModuleName name(cut_scene_id);
    if (app::system::ScriptManager* scripts = script_manager()) scripts->AddModule(kCutSceneScriptFolder, name.file, name.text);
  } else {
    entry->resident = 1;
  }
  scripts_table_.insert(at, std::move(entry));
}

void CutScenePlayer::RunCutSceneScript(uint32_t cut_scene_id, uint32_t) {
  Scope hold(lock_);
  for (auto& entry : scripts_table_)
    if (entry->id == cut_scene_id) entry->run = 1;
}

bool CutScenePlayer::IsCutSceneScriptFinished(uint32_t cut_scene_id) {
  Scope hold(lock_);
  for (auto& entry : scripts_table_)
    if (entry->id == cut_scene_id) return entry->state >= 3 && entry->context == nullptr;
  return true;
}

bool CutScenePlayer::IsCutSceneScriptLoaded(uint32_t cut_scene_id) {
  Scope hold(lock_);
  for (auto& entry : scripts_table_) {
    if (entry->id != cut_scene_id) continue;
    app::system::ScriptManager* scripts = script_manager();
    return scripts == nullptr || scripts->IsModuleReady(ModuleName(cut_scene_id).text);
  }
  return true;
}

void CutScenePlayer::UnloadCutSceneScript(uint32_t cut_scene_id) {
  Scope step(script_step_lock_);
  std::unique_ptr<ScriptEntry> entry;
  {
    Scope hold(lock_);
    auto at = std::find_if(scripts_table_.begin(), scripts_table_.end(),
                           [&](const std::unique_ptr<ScriptEntry>& e) { return e->id == cut_scene_id; });
    if (at == scripts_table_.end()) return;
    entry = std::move(*at);
    scripts_table_.erase(at);
  }
  // The script runs outside the player's lock: "cancel" may call the player.
  if (entry->context != nullptr) {
    AngelScript::asIScriptContext* cancel = app::system::PrepareScriptFunction(entry->module.get(), "cancel");
    if (cancel != nullptr) {
      cancel->SetArgDWord(0, entry->id);
      cancel->SetArgDWord(1, entry->value);
      app::system::ExecuteScriptContext(&cancel);
      ReleaseContext(&cancel);
    }
    ReleaseContext(&entry->context);
  }
  entry->module.reset();
  if (entry->resident == 0) {
    if (app::system::ScriptManager* scripts = script_manager()) scripts->ReleaseModule(ModuleName(entry->id).text);
  }
}

void CutScenePlayer::ReleaseAllCutSceneScripts() {
  Scope step(script_step_lock_);
  std::vector<std::unique_ptr<ScriptEntry>> entries;
  {
    Scope hold(lock_);
    entries.swap(scripts_table_);
  }
  app::system::ScriptManager* scripts = script_manager();
  for (auto& entry : entries) {
    if (scripts != nullptr) scripts->ReleaseModule(ModuleName(entry->id).text);
    ReleaseContext(&entry->context);
  }
}

void CutScenePlayer::PreloadCutScene(uint32_t cut_scene_id) {
  Scope hold(lock_);
  const ModuleName name(cut_scene_id);
  auto resident = std::lower_bound(resident_scripts_.begin(), resident_scripts_.end(), cut_scene_id);
  if (resident == resident_scripts_.end() || *resident != cut_scene_id) {
    app::system::ScriptManager* scripts = script_manager();
    if (scripts != nullptr && !EngineHasModule(scripts, name.text))
      scripts->AddModule(kCutSceneScriptFolder, name.file, name.text);
    resident_scripts_.insert(resident, cut_scene_id);
  }
  for (uint32_t kind : {kSceneDataNumber, kEffectArchivePreload}) {
    const bool held = std::any_of(preloads_.begin(), preloads_.end(),
                                  [&](const PreloadEntry& p) { return p.id == cut_scene_id && p.kind == kind; });
    if (held) continue;
    char file[256];
    PreloadEntry entry{cut_scene_id, kind, 0};
    if (kind == kSceneDataNumber) {
      std::snprintf(file, sizeof(file), "%08x/%08x.qarc", cut_scene_id, kSceneDataNumber);
      Request(&entry.handle, kCutSceneFolder, file);
    } else {
      std::snprintf(file, sizeof(file), "%08x.qarc", cut_scene_id);
      Request(&entry.handle, kCutSceneEffectFolder, file);
    }
    auto at = std::lower_bound(preloads_.begin(), preloads_.end(), entry, [](const PreloadEntry& a, const PreloadEntry& b) {
      return a.id != b.id ? a.id < b.id : a.kind < b.kind;
    });
    preloads_.insert(at, entry);
  }
}

void CutScenePlayer::ReleaseCutScenePreload(uint32_t cut_scene_id) {
  Scope hold(lock_);
  for (auto it = preloads_.begin(); it != preloads_.end();) {
    if (it->id == cut_scene_id) {
      Release(&it->handle);
      it = preloads_.erase(it);
    } else {
      ++it;
    }
  }
  auto resident = std::lower_bound(resident_scripts_.begin(), resident_scripts_.end(), cut_scene_id);
  if (resident != resident_scripts_.end() && *resident == cut_scene_id) {
    if (app::system::ScriptManager* scripts = script_manager()) scripts->ReleaseModule(ModuleName(cut_scene_id).text);
    resident_scripts_.erase(resident);
  }
}

bool CutScenePlayer::IsPreloadReady(uint32_t cut_scene_id) {
  Scope hold(lock_);
  for (const PreloadEntry& p : preloads_)
    if (p.id == cut_scene_id && Loading(p.handle)) return false;
  if (std::binary_search(resident_scripts_.begin(), resident_scripts_.end(), cut_scene_id)) return true;
  return EngineHasModule(script_manager(), ModuleName(cut_scene_id).text);
}

void CutScenePlayer::ReleasePreloads() {
  {
    Scope hold(lock_);
    for (PreloadEntry& p : preloads_) Release(&p.handle);
    preloads_.clear();
  }
  ReleaseAllCutSceneScripts();
}

void CutScenePlayer::StepCutSceneScripts() {
  // Scripts run outside the player's lock (they call the player); the step lock keeps an
  // unload on another thread from taking an entry away while it is stepped, and the
  // fields the queries read are written under the player's lock.
  Scope step(script_step_lock_);
  std::vector<uint32_t> ids;
  {
    Scope hold(lock_);
    for (auto& entry : scripts_table_) ids.push_back(entry->id);
  }
  app::system::ScriptManager* scripts = script_manager();
  for (uint32_t id : ids) {
    ScriptEntry* entry = nullptr;
    uint32_t state = 0;
    uint8_t run = 0;
    AngelScript::asIScriptContext* context = nullptr;
    {
      Scope hold(lock_);
      for (auto& e : scripts_table_)
        if (e->id == id) entry = e.get();
      if (entry == nullptr) continue;
      state = entry->state;
      run = entry->run;
      context = entry->context;
    }
    const ModuleName name(id);
    if (state == 0) {
      if (scripts != nullptr && !scripts->IsModuleReady(name.text)) continue;
      if (entry->module == nullptr) {
        auto module = std::make_unique<app::system::ScriptModuleRef>();
        AngelScript::asIScriptEngine* engine = scripts != nullptr ? scripts->engine() : nullptr;
        module->module = engine != nullptr ? engine->GetModule(name.text, AngelScript::asGM_ONLY_IF_EXISTS) : nullptr;
        std::snprintf(module->text, sizeof(module->text), "%s", name.text);
        entry->module = std::move(module);
      }
      state = 1;
      Scope hold(lock_);
      entry->state = state;
    }
    if (state == 1) {
      if (run == 0) continue;
      context = app::system::PrepareScriptFunction(entry->module.get(), "main");
      if (context != nullptr) {
        context->SetArgDWord(0, entry->id);
        context->SetArgDWord(1, entry->value);
        app::system::ExecuteScriptContext(&context);
      }
      state = 2;
      Scope hold(lock_);
      entry->context = context;
      entry->state = state;
    }
    if (state == 2) {
      if (context != nullptr) app::system::ExecuteScriptContext(&context);
      else state = 3;
      Scope hold(lock_);
      entry->context = context;
      entry->state = state;
    }
  }
}

}  // namespace app::game::action
