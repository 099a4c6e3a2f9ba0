#include "script/event/script_system.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <new>

#include "engine/core/engine_heaps.h"
#include "game_data/database.h"
#include "world/game_world/world_notifications.h"

namespace app::system::script {

namespace {

using Lock = qor::async::ScopedCriticalSection;

void ModuleName(uint32_t id, char (&name)[16]) { std::snprintf(name, sizeof(name), "%08x", id); }

bool Matches(const Script* s, uint32_t script_id, uint32_t group_id) {
  return (script_id == 0 || s->script_id() == script_id) && (group_id == 0 || s->group_id() == group_id);
}

Script* Next(Script* s) { return static_cast<Script*>(s->next()); }

}  // namespace

ScriptSystem::ScriptSystem(ScriptManager* manager, uint32_t allocator_id)
    : allocator_id_(allocator_id), manager_(manager) {
  shared_modules_.reserve(64);
  registered_ids_.reserve(128);
  LoadSharedModule(kTalkScriptModuleId);
}

ScriptSystem::~ScriptSystem() {
  std::vector<Script*> scripts;
  {
    Lock hold(lock_);
    while (LoadNode* node = load_head_) {
      load_head_ = node->next;
      delete node;
    }
    load_tail_ = nullptr;
    for (qor::util::PrioList* list : {&running_, &waiting_}) {
      while (auto* s = static_cast<Script*>(list->PopFront())) {
        s->listed_ = 0;
        scripts.push_back(s);
      }
    }
    current_ = nullptr;
  }
  // Outside the lock: a script's destruction calls the cut-scene player, which takes this
  // lock inside its own.
  for (Script* s : scripts) DestroyScript(s);
  ReleaseSharedModules();
  ReleaseMovieSubtitles();
}

bool ScriptSystem::AcceptsNotification(uint32_t kind) { return kind == kWorldNotifyCutScene; }

void ScriptSystem::OnNotification(const GameWorld::Notification& notification) {
  if (notification.kind != kWorldNotifyCutScene || notification.payload == nullptr) return;
  Lock hold(lock_);
  if (notification.As<WorldNotificationForCutScene>().words[0] == 2 && skip_window_ != 0) skip_requested_ = 1;
}

void ScriptSystem::QueueModuleLoad(uint32_t id) {
  if (manager_ == nullptr) return;
  uint32_t mission = 0;
  if (ScriptEngineLink* engine = GetScriptEngineLink()) {
    if (Database* database = engine->database()) mission = database->save_data().slot_data().general.current_mission;
  }
  char path[32];
  std::snprintf(path, sizeof(path), "%08x/%08x.asb", mission, id);
  char name[16];
  ModuleName(id, name);
  manager_->AddModule(kEventScriptFolder, path, name);
}

void ScriptSystem::LoadSharedModule(uint32_t id) {
  QueueModuleLoad(id);
  Lock hold(lock_);
  auto it = std::lower_bound(shared_modules_.begin(), shared_modules_.end(), id,
                             [](const SharedModule& m, uint32_t k) { return m.id < k; });
  if (it != shared_modules_.end() && it->id == id) {
    // Already listed: the second load only added a user, which goes with the entry.
    if (manager_ != nullptr) {
      char name[16];
      ModuleName(id, name);
      manager_->ReleaseModule(name);
    }
    return;
  }
  shared_modules_.insert(it, SharedModule{id, nullptr});
}

ScriptModuleRef* ScriptSystem::FindSharedModule(uint32_t id) {
  Lock hold(lock_);
  auto it = std::lower_bound(shared_modules_.begin(), shared_modules_.end(), id,
                             [](const SharedModule& m, uint32_t k) { return m.id < k; });
  return it != shared_modules_.end() && it->id == id ? it->ref : nullptr;
}

void ScriptSystem::UpdateSharedModules() {
  if (manager_ == nullptr) return;
  Lock hold(lock_);
  for (SharedModule& m : shared_modules_) {
    if (m.ref != nullptr) continue;
    char name[16];
    ModuleName(m.id, name);
    if (!manager_->IsModuleReady(name)) continue;
    m.ref = new ScriptModuleRef{};
    if (manager_->engine() != nullptr) m.ref->module = manager_->engine()->GetModule(name, AngelScript::asGM_ONLY_IF_EXISTS);
    std::snprintf(m.ref->text, sizeof(m.ref->text), "%s", name);
    if (m.ref->module == nullptr) EndRunOnFailedModule(manager_, name);
  }
}

void ScriptSystem::ReleaseSharedModules() {
  Lock hold(lock_);
  for (SharedModule& m : shared_modules_) {
    delete m.ref;
    if (manager_ != nullptr) {
      char name[16];
      ModuleName(m.id, name);
      manager_->ReleaseModule(name);
    }
  }
  shared_modules_.clear();
}

Script* ScriptSystem::AddScript(uint32_t script_id, uint32_t group_id, uint32_t parent_id, bool delete_when_ended,
                                ScriptCallArgument* argument) {
  const bool queued = FindSharedModule(script_id) == nullptr;
  if (queued) QueueModuleLoad(script_id);
  Script* s = CreateScript(script_id, group_id != 0 ? group_id : script_id, parent_id, delete_when_ended, argument);
  s->module_queued_ = queued && manager_ != nullptr ? 1 : 0;
  return s;
}

Script* ScriptSystem::CreateScript(uint32_t script_id, uint32_t group_id, uint32_t parent_id, bool delete_when_ended,
                                   ScriptCallArgument* argument) {
  void* memory = zk::AllocatorAt(allocator_id_)->Allocate(sizeof(Script), alignof(Script));
  if (memory == nullptr) throw std::bad_alloc();
  Script* s = new (memory) Script(this, allocator_id_, script_id, group_id, parent_id, delete_when_ended, argument);
  {
    Lock hold(lock_);
    auto* node = new LoadNode{nullptr, load_tail_, s};
    if (load_tail_ != nullptr) load_tail_->next = node; else load_head_ = node;
    load_tail_ = node;
  }
  MoveToRunning(s);
  return s;
}

void ScriptSystem::DestroyScript(Script* s) {
  qor::memory::AllocatorBase* allocator = zk::AllocatorAt(s->allocator_id_);
  s->~Script();
  allocator->Free(s);
}

void ScriptSystem::Unlink(Script* s) {
  if (s->listed_ == 1) running_.Remove(s);
  if (s->listed_ == 2) waiting_.Remove(s);
  s->listed_ = 0;
}

void ScriptSystem::UnlinkLoadNode(LoadNode* node) {
  if (node->previous != nullptr) node->previous->next = node->next; else load_head_ = node->next;
  if (node->next != nullptr) node->next->previous = node->previous; else load_tail_ = node->previous;
  delete node;
}

void ScriptSystem::DropLoadNode(Script* s) {
  for (LoadNode* node = load_head_; node != nullptr; node = node->next) {
    if (node->script == s) {
      UnlinkLoadNode(node);
      return;
    }
  }
}

void ScriptSystem::MoveToRunning(Script* s) {
  Lock hold(lock_);
  if (s->listed_ == 1) return;
  Unlink(s);
  running_.Insert(s);
  s->listed_ = 1;
}

void ScriptSystem::MoveToWaiting(Script* s) {
  Lock hold(lock_);
  if (s->listed_ == 2) return;
  Unlink(s);
  waiting_.Insert(s);
  s->listed_ = 2;
}

Script* ScriptSystem::FindIn(const qor::util::PrioList& list, uint32_t script_id, uint32_t group_id) const {
  for (auto* s = static_cast<Script*>(list.head()); s != nullptr; s = Next(s)) {
    if (Matches(s, script_id, group_id)) return s;
  }
  return nullptr;
}

Script* ScriptSystem::FindScript(uint32_t script_id, uint32_t group_id) {
  Lock hold(lock_);
  if (Script* s = FindIn(waiting_, script_id, group_id)) return s;
  return FindIn(running_, script_id, group_id);
}

bool ScriptSystem::IsScriptReady(uint32_t script_id, uint32_t group_id) {
  Lock hold(lock_);
  Script* s = FindScript(script_id, group_id);
  return s != nullptr && s->IsLoaded();
}

void ScriptSystem::RemoveScript(uint32_t script_id, uint32_t group_id) {
  Lock hold(lock_);
  if (Script* s = FindScript(script_id, group_id)) s->MarkFinished();
}

void ScriptSystem::ReferScripts(uint32_t script_id, uint32_t group_id) {
  Lock hold(lock_);
  for (qor::util::PrioList* list : {&running_, &waiting_}) {
    for (auto* s = static_cast<Script*>(list->head()); s != nullptr; s = Next(s)) {
      if (Matches(s, script_id, group_id)) s->AddReference();
    }
  }
}

void ScriptSystem::UnreferScripts(uint32_t script_id, uint32_t group_id) {
  Lock hold(lock_);
  for (qor::util::PrioList* list : {&running_, &waiting_}) {
    for (auto* s = static_cast<Script*>(list->head()); s != nullptr; s = Next(s)) {
      if (Matches(s, script_id, group_id)) s->RemoveReference();
    }
  }
}

void ScriptSystem::DeleteScript(Script* s) {
  if (s == nullptr) return;
  {
    Lock hold(lock_);
    Unlink(s);
    DropLoadNode(s);
    if (current_ == s) current_ = nullptr;
  }
  DestroyScript(s);
}

bool ScriptSystem::IsIdle() {
  Lock hold(lock_);
  return current_ == nullptr && running_.empty();
}

void ScriptSystem::PostEvent(uint32_t kind, uint32_t group, uint32_t v0, uint32_t v1, uint32_t v2, uint32_t v3) {
  const ScriptEvent event{kind, group, {v0, v1, v2, v3}};
  Lock hold(lock_);
  for (const ScriptEvent& e : events_) {
    if (e.kind == kind && e.group == group && e.values[0] == v0 && e.values[1] == v1 && e.values[2] == v2 &&
        e.values[3] == v3) {
      return;
    }
  }
  events_.push_back(event);
}

uint32_t ScriptSystem::queued_event_count() {
  Lock hold(lock_);
  return events_.size();
}

bool ScriptSystem::IsRegisteredLocked(uint32_t id) const {
  return std::binary_search(registered_ids_.begin(), registered_ids_.end(), id);
}

Script* ScriptSystem::DispatchEvents(uint32_t kind) {
  // The calls are collected under the lock and made after it: handlers may call the
  // cut-scene player, which takes this lock inside its own.
  std::vector<HandlerCall> calls;
  {
    Lock hold(lock_);
    if (events_.empty()) return nullptr;
    for (uint32_t i = 0; i < events_.size();) {
      const ScriptEvent event = events_[i];
      if (kind != kAllEventKinds && event.kind != kind) {
        ++i;
        continue;
      }
      for (auto* s = static_cast<Script*>(waiting_.head()); s != nullptr; s = Next(s)) {
        if (s->state() != kScriptWaitingForEvent) continue;
        if (event.group != 0 && s->group_id() != event.group) continue;
        if (event_pause_ != 0 && !IsRegisteredLocked(s->group_id())) continue;
        calls.push_back(HandlerCall{s, event});
      }
      events_.erase(i);
    }
  }
  Script* woken = nullptr;
  for (const HandlerCall& call : calls) {
    // An event reaches only scripts still parked for events when it is delivered: a
    // handler of an earlier event may have woken the script (CAwake).
    if (call.script->state() != kScriptWaitingForEvent || call.script->listed_ != 2) continue;
    SetCurrentScript(call.script);
    call.script->CallHandlers(call.event.kind, call.event.values);
    SetCurrentScript(nullptr);
    if (woken == nullptr && call.script->listed_ == 1) woken = call.script;
  }
  return woken;
}

void ScriptSystem::SetPaused() {
  Lock hold(lock_);
  event_pause_ = 1;
}
void ScriptSystem::ClearPaused() {
  Lock hold(lock_);
  event_pause_ = 0;
}
bool ScriptSystem::IsPaused() {
  Lock hold(lock_);
  return event_pause_ != 0;
}

void ScriptSystem::RegisterId(uint32_t id) {
  Lock hold(lock_);
  auto it = std::lower_bound(registered_ids_.begin(), registered_ids_.end(), id);
  if (it == registered_ids_.end() || *it != id) registered_ids_.insert(it, id);
}
void ScriptSystem::UnregisterId(uint32_t id) {
  Lock hold(lock_);
  auto it = std::lower_bound(registered_ids_.begin(), registered_ids_.end(), id);
  if (it != registered_ids_.end() && *it == id) registered_ids_.erase(it);
}
bool ScriptSystem::IsIdRegistered(uint32_t id) {
  Lock hold(lock_);
  return IsRegisteredLocked(id);
}

void ScriptSystem::SetCutScenePlayer(CutSceneLink* player) {
  Lock hold(lock_);
  cut_scene_player_ = player;
}
void ScriptSystem::ClearCutScenePlayer() {
  Lock hold(lock_);
  cut_scene_player_ = nullptr;
}
CutSceneLink* ScriptSystem::GetCutScenePlayer() {
  Lock hold(lock_);
  return cut_scene_player_;
}
bool ScriptSystem::HasCutScenePlayer() { return GetCutScenePlayer() != nullptr; }

ScriptValue ScriptSystem::GetSystemVariable(uint32_t key) {
  Lock hold(lock_);
  const ScriptValue* value = system_variables_.Find(key);
  return value != nullptr ? *value : ScriptValue{};
}
void ScriptSystem::SetOrLoadSystemVariable(uint32_t key, const ScriptValue& value) {
  Lock hold(lock_);
  system_variables_.SetOrLoad(key, value);
}
void ScriptSystem::SetSystemVariable(uint32_t key, const ScriptValue& value) {
  Lock hold(lock_);
  system_variables_.Set(key, value);
}
void ScriptSystem::ClearSystemVariable(uint32_t key) {
  Lock hold(lock_);
  system_variables_.Remove(key);
}

void ScriptSystem::DeliverPause(Script* s, uint32_t kind) {
  Lock hold(lock_);
  if ((s->flags() & Script::kPauseGranted) == 0) return;
  s->hand_over_ = Script::kPauseOffered;
  const uint32_t id = s->GetPauseId();
  if (id != 0 && pause_owner_ == s && offer_.script == nullptr) offer_ = PauseOffer{s, kind, id};
}

void ScriptSystem::ReceivePause(Script* s, uint32_t kind) {
  Lock hold(lock_);
  if (offer_.script == nullptr || offer_.script == s || offer_.kind != kind) return;
  if (pause_owner_ == offer_.script) {
    s->stored_pause_id_ = offer_.id;
    offer_.script->hand_over_ = Script::kPauseTakenOver;
  }
  offer_ = PauseOffer{};
}

void ScriptSystem::TakeBackPause(Script* s) {
  Lock hold(lock_);
  if (offer_.script != s || s == nullptr) return;
  s->hand_over_ = Script::kOwnPause;
  s->stored_pause_id_ = offer_.id;
  offer_ = PauseOffer{};
}

void ScriptSystem::AllowSkip() { movie_active_ = 1; }
bool ScriptSystem::IsSkipRequested() { return skip_requested_ != 0; }
bool ScriptSystem::IsSkipPromptShown() { return skip_window_ != 0 && skip_requested_ == 0; }
void ScriptSystem::ResetSkipState() {
  Lock hold(lock_);
  skip_timer_ = 0.0f;
  movie_active_ = 0;
  skip_requested_ = 0;
}

void ScriptSystem::UpdateSkipWindow() {
  if (movie_active_ == 0) return;
  ScriptEngineLink* engine = GetScriptEngineLink();
  Lock hold(lock_);
  if (skip_window_ != 0) {
    if (skip_timer_ < 3.0f && engine != nullptr) skip_timer_ += engine->frame_time();
    if (skip_timer_ >= 3.0f) {
      skip_timer_ = 0.0f;
      skip_window_ = 0;
    }
    return;
  }
  Database* database = engine != nullptr ? engine->database() : nullptr;
  if (database == nullptr) return;
  for (uint32_t device = 0; device < 3; ++device) {
    if (database->HasAnyInputBinding(device)) {
      skip_window_ = 1;
      return;
    }
  }
}

void ScriptSystem::RunLoads() {
  LoadNode* node;
  {
    Lock hold(lock_);
    node = load_head_;
  }
  while (node != nullptr) {
    Script* s = node->script;
    SetCurrentScript(s);
    s->LoadStep();
    SetCurrentScript(nullptr);
    Lock hold(lock_);
    LoadNode* next = node->next;
    if (s->state() >= kScriptConstructing && s->state() <= kScriptWaitPauseReleased) UnlinkLoadNode(node);
    node = next;
  }
}

void ScriptSystem::DeleteFinished(qor::util::PrioList& list) {
  std::vector<Script*> doomed;
  {
    Lock hold(lock_);
    for (auto* s = static_cast<Script*>(list.head()); s != nullptr;) {
      Script* next = Next(s);
      if ((s->flags() & Script::kFinished) != 0 && s->references() == 0 && s != current_) {
        Unlink(s);
        doomed.push_back(s);
      }
      s = next;
    }
  }
  // A finished script that still loads keeps its load node until here.
  for (Script* s : doomed) {
    {
      Lock hold(lock_);
      DropLoadNode(s);
    }
    DestroyScript(s);
  }
}

void ScriptSystem::Update() {
  // One thread runs event scripts at a time: the current-script pointer is process-wide.
  [[maybe_unused]] const bool overlapping = in_pass_.exchange(true, std::memory_order_acq_rel);
  assert(!overlapping && "two event-script passes overlap");
  struct EndPass {
    std::atomic<bool>& flag;
    ~EndPass() { flag.store(false, std::memory_order_release); }
  } end_pass{in_pass_};
  UpdateSharedModules();
  if (IsIdle()) DispatchEvents(kAllEventKinds);
  UpdateSkipWindow();
  RunLoads();
  DeleteFinished(running_);
  DeleteFinished(waiting_);
  Script* stepped = current_;
  if (stepped != nullptr) {
    SetCurrentScript(stepped);
    const uint32_t held = stepped->Step();
    SetCurrentScript(nullptr);
    if (held == 1) return;
    current_ = nullptr;
  }
  Script* s;
  {
    Lock hold(lock_);
    s = static_cast<Script*>(running_.head());
  }
  while (s != nullptr) {
    Script* next;
    {
      Lock hold(lock_);
      next = Next(s);
    }
    // The script that held the last pass back has had its step in this pass already.
    if (s != stepped) {
      SetCurrentScript(s);
      const uint32_t held = s->Step();
      SetCurrentScript(nullptr);
      if (held == 1) {
        current_ = s;
        return;
      }
    }
    s = next;
  }
  current_ = nullptr;
}

std::vector<Script*> ScriptSystem::RunningScripts() {
  Lock hold(lock_);
  std::vector<Script*> out;
  for (auto* s = static_cast<Script*>(running_.head()); s != nullptr; s = Next(s)) out.push_back(s);
  return out;
}

std::vector<Script*> ScriptSystem::WaitingScripts() {
  Lock hold(lock_);
  std::vector<Script*> out;
  for (auto* s = static_cast<Script*>(waiting_.head()); s != nullptr; s = Next(s)) out.push_back(s);
  return out;
}

size_t ScriptSystem::load_count() {
  Lock hold(lock_);
  size_t n = 0;
  for (LoadNode* node = load_head_; node != nullptr; node = node->next) ++n;
  return n;
}

}  // namespace app::system::script
