// Character control's talks, cut scenes and discovery reports through the story services,
// and the cut-scene scripts of its character events through the script services. The
// script services hand out opaque pointers; control keeps 32-bit handles, so the adapter
// numbers the scripts it started in a small table and never narrows a pointer.
#include <cstring>

#include "world/action/control_world_hooks_adapter.h"
#include "world/action/script_services.h"
#include "world/action/story_services.h"

namespace app::game::action {

namespace {

// A talk control asks for: a type-0 talk, auto-started, queued by the talk manager's
// own rule (mode 0).
constexpr uint32_t kControlTalkType = 0;
constexpr uint32_t kControlTalkMode = 0;
// The further values of a character event's cut-scene script.
constexpr uint32_t kEventScriptValues[4] = {0, 2, 0xFFFFFFFFu, 0};

}  // namespace

bool ControlWorldHooksAdapter::IsInteractionAllowed(uint32_t event_object_id) const {
  StoryServices* story = GetStoryServices();
  return story == nullptr || story->IsInteractionAllowed(event_object_id);
}

uint32_t ControlWorldHooksAdapter::TalkCounter() const {
  StoryServices* story = GetStoryServices();
  return story != nullptr ? story->GetTalkCounter() : 0u;
}

bool ControlWorldHooksAdapter::RequestTalk(uint32_t talk_id) {
  StoryServices* story = GetStoryServices();
  return story != nullptr && talk_id != 0 && story->RequestTalk(talk_id, kControlTalkType, true, kControlTalkMode) != 0;
}

bool ControlWorldHooksAdapter::IsTalkRunning(uint32_t talk_id) const {
  StoryServices* story = GetStoryServices();
  return story != nullptr && story->IsTalking(talk_id);
}

uint32_t ControlWorldHooksAdapter::SelectTalk(uint32_t key1, uint32_t key2, uint32_t kind) const {
  StoryServices* story = GetStoryServices();
  return story != nullptr ? story->SelectTalk(key1, key2, kind) : 0u;
}

uint32_t ControlWorldHooksAdapter::ActiveCutSceneId() const {
  StoryServices* story = GetStoryServices();
  return story != nullptr ? story->GetActiveCutSceneId() : 0u;
}

bool ControlWorldHooksAdapter::IsCutSceneStarted() const {
  StoryServices* story = GetStoryServices();
  return story != nullptr && story->IsCutSceneStarted();
}

// Without story services no cut scene plays, so none is left to end.
bool ControlWorldHooksAdapter::IsCutSceneEnded() const {
  StoryServices* story = GetStoryServices();
  return story == nullptr || story->IsCutSceneEnded();
}

void ControlWorldHooksAdapter::OnGroupDiscovered(uint32_t code) {
  if (StoryServices* story = GetStoryServices()) story->OnGroupDiscovered(code);
}

void* ControlWorldHooksAdapter::HeldEventScript(uint32_t handle) const {
  if (handle == 0) return nullptr;
  qor::async::ScopedCriticalSection hold(event_lock_);
  for (const EventScript& e : event_scripts_)
    if (e.state == EventScript::kHeld && e.handle == handle) return e.script;
  return nullptr;
}

uint32_t ControlWorldHooksAdapter::StartEventCutScene(uint32_t cut_scene_id, const float position[3],
                                                      uint32_t rotation) {
  ScriptServices* scripts = GetScriptServices();
  if (scripts == nullptr || position == nullptr) return 0;
  SweepDroppedEventScripts();
  // The slot is reserved before the start, so that a full table starts nothing.
  EventScript* slot = nullptr;
  uint32_t handle = 0;
  {
    qor::async::ScopedCriticalSection hold(event_lock_);
    for (EventScript& e : event_scripts_) {
      if (e.state == EventScript::kFree) {
        slot = &e;
        break;
      }
    }
    if (slot == nullptr) return 0;
    if (++next_event_handle_ == 0) ++next_event_handle_;
    handle = next_event_handle_;
    *slot = EventScript{nullptr, handle, EventScript::kStarting};
  }
  float yaw;
  std::memcpy(&yaw, &rotation, 4);
  const float turn[3] = {0.0f, yaw, 0.0f};
  void* script = scripts->StartCutSceneScript(cut_scene_id, position, turn, kEventScriptValues, cut_scene_id, false);
  qor::async::ScopedCriticalSection hold(event_lock_);
  // The table may have been forgotten meanwhile: then the slot is no longer ours.
  const bool ours = slot->state == EventScript::kStarting && slot->handle == handle;
  if (script == nullptr || !ours) {
    if (ours) *slot = EventScript{};
    return 0;
  }
  slot->script = script;
  slot->state = EventScript::kHeld;
  return handle;
}

bool ControlWorldHooksAdapter::IsEventScriptWaiting(uint32_t handle) const {
  void* script = HeldEventScript(handle);
  ScriptServices* scripts = GetScriptServices();
  return script == nullptr || scripts == nullptr || scripts->IsScriptWaiting(script);
}

void ControlWorldHooksAdapter::CancelEventScript(uint32_t handle) {
  void* script = HeldEventScript(handle);
  ScriptServices* scripts = GetScriptServices();
  if (script != nullptr && scripts != nullptr) scripts->CancelScript(script);
}

void ControlWorldHooksAdapter::DropEventScript(uint32_t handle) {
  if (handle == 0) return;
  {
    qor::async::ScopedCriticalSection hold(event_lock_);
    for (EventScript& e : event_scripts_) {
      if (e.state == EventScript::kHeld && e.handle == handle) {
        e.state = EventScript::kDropped;
        break;
      }
    }
  }
  SweepDroppedEventScripts();
}

void ControlWorldHooksAdapter::SweepDroppedEventScripts() {
  ScriptServices* scripts = GetScriptServices();
  if (scripts == nullptr) return;
  EventScript taken[kEventScriptCapacity];
  uint32_t n = 0;
  {
    qor::async::ScopedCriticalSection hold(event_lock_);
    for (EventScript& e : event_scripts_) {
      if (e.state != EventScript::kDropped) continue;
      e.state = EventScript::kSweeping;
      taken[n++] = e;
    }
  }
  // The script system is asked with no lock of ours held.
  bool ended[kEventScriptCapacity] = {};
  for (uint32_t i = 0; i < n; ++i) {
    ended[i] = scripts->IsScriptWaiting(taken[i].script);
    if (ended[i]) scripts->RemoveScript(taken[i].script);
  }
  qor::async::ScopedCriticalSection hold(event_lock_);
  for (uint32_t i = 0; i < n; ++i) {
    for (EventScript& e : event_scripts_) {
      if (e.state != EventScript::kSweeping || e.handle != taken[i].handle) continue;
      if (ended[i]) e = EventScript{};
      else e.state = EventScript::kDropped;
    }
  }
}

void ControlWorldHooksAdapter::ForgetEventScripts() {
  qor::async::ScopedCriticalSection hold(event_lock_);
  for (EventScript& e : event_scripts_) e = EventScript{};
}

}  // namespace app::game::action
