#include "script/event/script.h"

#include <cstdio>
#include <cstring>

#include "effects_sound/game_sound/game_sound_controller.h"
#include "runtime/name_hash.h"
#include "script/event/script_system.h"
#include "world/game_world/game_scene_manager.h"

namespace app::system::script {

namespace {

std::atomic<Script*> g_current{nullptr};

void ModuleName(uint32_t id, char (&name)[16]) { std::snprintf(name, sizeof(name), "%08x", id); }

}  // namespace

Script* GetCurrentScript() { return g_current.load(std::memory_order_acquire); }
void SetCurrentScript(Script* script) { g_current.store(script, std::memory_order_release); }

Script::Script(ScriptSystem* owner, uint32_t allocator_id, uint32_t script_id, uint32_t group_id, uint32_t parent_id,
               bool delete_when_ended, ScriptCallArgument* argument)
    : qor::util::LinkedListPrioNode(parent_id != 0 ? 0 : 1),
      owner_(owner),
      allocator_id_(allocator_id),
      script_id_(script_id),
      group_id_(group_id),
      parent_id_(parent_id),
      argument_(argument),
      flags_(delete_when_ended ? uint32_t{kDeleteWhenEnded} : 0u),
      priority_word_(parent_id != 0 ? 0 : 1) {}

Script::~Script() {
  owner_->TakeBackPause(this);
  GameSceneManager* scenes = owner_->game_scene_manager();
  if (hand_over_ != kPauseTakenOver && scenes != nullptr) scenes->ReleasePause(GetPauseId(), nullptr, 0);
  if (owner_->pause_owner_ == this) owner_->pause_owner_ = nullptr;
  if (owner_->HasCutScenePlayer()) UnloadCutScene();
  ReleaseModuleRef();
  delete argument_;
  argument_ = nullptr;
  ScriptThreadCleanup();
}

void Script::ReleaseModuleRef() {
  if (context_ != nullptr) {
    context_->Release();
    context_ = nullptr;
  }
  char name[16];
  ModuleName(script_id_, name);
  if (shared_module_ == 0 && module_ref_ != nullptr) delete module_ref_;
  // AddScript queued a load of the name unless the module was shared then.
  if (module_queued_ != 0 && owner_->manager() != nullptr) owner_->manager()->ReleaseModule(name);
  module_ref_ = nullptr;
  shared_module_ = 0;
  module_queued_ = 0;
}

void Script::LoadStep() {
  char name[16];
  ModuleName(script_id_, name);
  if (state_ == kScriptWaitingForModule) {
    if (cancel_requested_ != 0) {
      state_ = kScriptEnded;
      return;
    }
    ScriptManager* manager = owner_->manager();
    if (owner_->FindSharedModule(script_id_) == nullptr && manager != nullptr && !manager->IsModuleReady(name)) return;
    state_ = kScriptModuleLoaded;
  }
  if (state_ == kScriptModuleLoaded) {
    if (cancel_requested_ != 0) {
      state_ = kScriptEnded;
      return;
    }
    if (ScriptModuleRef* shared = owner_->FindSharedModule(script_id_)) {
      module_ref_ = shared;
      shared_module_ = 1;
    } else {
      module_ref_ = new ScriptModuleRef{};
      ScriptManager* manager = owner_->manager();
      if (manager != nullptr && manager->engine() != nullptr) {
        module_ref_->module = manager->engine()->GetModule(name, AngelScript::asGM_ONLY_IF_EXISTS);
      }
      std::memcpy(module_ref_->text, name, sizeof(name));
      // The story waits on what its event scripts do: one whose file did not load ends
      // the run with the file named rather than leaving it waiting.
      if (module_ref_->module == nullptr && module_queued_ != 0) EndRunOnFailedModule(manager, name);
    }
    state_ = kScriptConstructing;
  }
  if (state_ == kScriptConstructing) {
    RunOnce("ctor");
    state_ = cancel_requested_ != 0 ? kScriptStartCancel : kScriptStartMain;
  }
}

void Script::RunOnce(const char* name) {
  if (AngelScript::asIScriptContext* context = PrepareScriptFunction(module_ref_, name)) {
    context->Execute();
    context->Release();
  }
}

uint32_t Script::Step() {
  for (;;) {
    switch (state_.load(std::memory_order_relaxed)) {
      case kScriptWaitingForModule:
      case kScriptModuleLoaded:
      case kScriptConstructing:
        return 1;
      case kScriptRunDestructor:
        RunOnce("dtor");
        state_ = kScriptEnded;
        continue;
      case kScriptStartMain:
      case kScriptResume:
      case kScriptStartCancel:
      case kScriptResumeCancelled:
        if (!RunEntry()) return 0;
        continue;
      case kScriptEnded:
        if ((flags_ & kDeleteWhenEnded) != 0) flags_ |= kFinished;
        owner_->MoveToWaiting(this);
        return 0;
      case kScriptGiveBackPause:
        if (!GiveBackPauseStep(kScriptWaitPauseGivenBack)) return 0;
        continue;
      case kScriptWaitPauseGivenBack:
        if ((flags_ & kPauseReleased) == 0) return 0;
        if (owner_->pause_owner_ == this) owner_->pause_owner_ = nullptr;
        flags_ &= ~(kPauseGranted | kPauseReleased);
        state_ = kScriptWaitingForEvent;
        owner_->MoveToWaiting(this);
        return 0;
      case kScriptWaiting:
        if (!TestWaitMode()) return 0;
        continue;
      case kScriptWaitPauseGranted:
        if (!PauseGrantedStep()) return 0;
        continue;
      case kScriptWaitPauseReleased:
        if (!PauseReleasedStep()) return 0;
        continue;
      default:  // 12, and anything unknown, waits
        return 0;
    }
  }
}

bool Script::RunEntry() {
  if (parent_id_ != 0) {
    // Only priorities 0 and 1 exist, so the raised priority keeps the list in order
    // wherever the script stands among the scripts started before it.
    priority_word_ |= 1;
    set_priority(1);
    parent_id_ = 0;
  }
  const uint32_t state = state_;
  uint32_t result = 0;
  if (state == kScriptStartCancel) {
    if (context_ != nullptr) {
      context_->Release();
      context_ = nullptr;
    }
    result = argument_ != nullptr ? argument_->RunCancel(&context_, module_ref_)
                                  : RunScriptFunction(module_ref_, &context_, "cancel");
  } else if (state == kScriptStartMain) {
    result = argument_ != nullptr ? argument_->RunMain(&context_, module_ref_)
                                  : RunScriptFunction(module_ref_, &context_, "main");
  } else {
    result = context_ != nullptr ? ExecuteScriptContext(&context_) : 0;
  }
  if (context_ != nullptr) {  // yielded
    if (wait_mode_ == kWaitEventPauseReturned) {
      state_ = kScriptGiveBackPause;
      return false;
    }
    if (wait_mode_ == kWaitEvent) {
      state_ = kScriptWaitingForEvent;
      owner_->MoveToWaiting(this);
      return false;
    }
    state_ = kScriptWaiting;
    wait_counter_ = 0;
    return true;
  }
  if (result == 0) {
    state_ = kScriptRunDestructor;
    return true;
  }
  if (result == 1) {
    state_ = kScriptStartMain;
    return false;
  }
  // A resumed function that ended with another result has no context left to resume:
  // it has ended. A fresh start keeps its state and starts again on the next pass.
  if (state == kScriptResume || state == kScriptResumeCancelled) {
    state_ = kScriptRunDestructor;
    return true;
  }
  return false;
}

void Script::RequestCancel() {
  cancel_requested_ = 1;
  if (state_ >= kScriptConstructing) state_ = kScriptStartCancel;
}

void Script::Awake(int32_t wait_mode, int32_t parameter) {
  wait_mode_ = wait_mode;
  wait_parameter_ = parameter;
  if (wait_mode == kWaitEvent) {
    state_ = kScriptWaitingForEvent;
    owner_->MoveToWaiting(this);
  } else {
    state_ = kScriptWaiting;
    wait_counter_ = 0;
    owner_->MoveToRunning(this);
  }
}

void Script::AddHandler(int32_t key, std::string_view name) {
  if (key < 0 || key >= static_cast<int32_t>(kHandlerKeys)) return;
  HandlerName entry{};
  const size_t length = name.size() < kHandlerNameCapacity ? name.size() : kHandlerNameCapacity - 1;
  std::memcpy(entry.name, name.data(), length);
  entry.name[length] = '\0';
  entry.length = length;
  handlers_[key].push_back(entry);
}

void Script::RemoveHandler(int32_t key, std::string_view name) {
  if (key < 0 || key >= static_cast<int32_t>(kHandlerKeys)) return;
  HandlerList& list = handlers_[key];
  for (uint32_t i = 0; i < list.size(); ++i) {
    if (list[i].length == name.size() && std::memcmp(list[i].name, name.data(), name.size()) == 0) {
      list.erase(i);
      return;
    }
  }
}

void Script::ClearHandlers() {
  for (HandlerList& list : handlers_) list.clear();
}

uint32_t Script::HandlerCount(int32_t key) const {
  if (key < 0 || key >= static_cast<int32_t>(kHandlerKeys)) return 0;
  return handlers_[key].size();
}

void Script::CallHandlers(uint32_t key, const uint32_t values[4]) {
  if (key >= kHandlerKeys || module_ref_ == nullptr || module_ref_->module == nullptr) return;
  AngelScript::asIScriptModule* module = module_ref_->module;
  HandlerList& list = handlers_[key];
  AngelScript::asIScriptContext* context = nullptr;
  // A handler may change the list (CInterruptClear, CInterruptSet): walk by index against
  // the live size and keep nothing of an entry across the call.
  for (uint32_t i = 0; i < list.size(); ++i) {
    HandlerName& entry = list[i];
    if (entry.module != module) {
      // Entry functions are found by name alone: an overloaded name finds nothing.
      entry.function = module->GetFunctionByName(entry.name);
      entry.module = module;
    }
    AngelScript::asIScriptFunction* function = entry.function;
    if (function == nullptr) continue;
    if (context == nullptr) {
      context = module->GetEngine()->RequestContext();
      if (context == nullptr) return;
    }
    context->SetUserData(module_ref_, 0);
    if (context->Prepare(function) < 0) continue;
    for (uint32_t a = 0; a < 4; ++a) context->SetArgDWord(a, values[a]);
    // A handler that yields is dropped unfinished.
    if (context->Execute() == AngelScript::asEXECUTION_SUSPENDED) context->Abort();
  }
  if (context != nullptr) {
    context->SetUserData(nullptr, 0);
    module->GetEngine()->ReturnContext(context);
  }
}

void Script::StartTimeCount() {
  timer_start_ = qor::util::TimeStamp::ToMilliseconds(qor::util::TimeStamp::Now());
}

uint32_t Script::GetPauseId() {
  if (stored_pause_id_ != 0) {
    const uint32_t id = stored_pause_id_;
    stored_pause_id_ = 0;
    return id;
  }
  const uint64_t address = reinterpret_cast<uintptr_t>(this);
  const uint32_t seeded = qor::util::NameHashBytesContinue(&address, sizeof(address), script_id_);
  return qor::util::NameHashBytesContinue(&pause_kind_, sizeof(pause_kind_), seeded);
}

bool Script::IsPauseOwner() const { return owner_->pause_owner_ == this; }

void Script::LoadCutScene(uint32_t cut_scene_id) {
  if (CutSceneLink* player = owner_->GetCutScenePlayer()) player->LoadCutSceneScript(cut_scene_id, cut_scene_value_);
  cut_scene_id_ = cut_scene_id;
}

void Script::StartCutScene() {
  if (CutSceneLink* player = owner_->GetCutScenePlayer()) player->RunCutSceneScript(cut_scene_id_, cut_scene_value_);
  // The event channel a movie start silenced is heard again.
  ScriptEngineLink* engine = GetScriptEngineLink();
  if (GameSoundController* sound = engine != nullptr ? engine->sound_controller() : nullptr)
    sound->SetVolume(kEventVolumeChannel, 1.0f, 0.25f);
}

bool Script::IsCutSceneStarted() {
  CutSceneLink* player = owner_->GetCutScenePlayer();
  return player == nullptr || player->IsStarted();
}

void Script::UnloadCutScene() {
  if (CutSceneLink* player = owner_->GetCutScenePlayer()) {
    player->Reset();
    player->UnloadCutSceneScript(cut_scene_id_);
  }
  cut_scene_id_ = 0;
}

bool Script::OnPauseGranted(uint32_t, void* owner, uint32_t*) {
  static_cast<Script*>(owner)->flags_ |= kPauseGranted;
  return false;
}

void Script::OnPauseReleased(uint32_t, uint64_t argument) {
  reinterpret_cast<Script*>(static_cast<uintptr_t>(argument))->flags_ |= kPauseReleased;
}

}  // namespace app::system::script
