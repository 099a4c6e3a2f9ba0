#pragma once
// The event scripts of one world: a running list stepped each pass in ascending priority,
// a waiting list of scripts parked until an event or a wake-up, the loads under way, the
// event queue, system variables, shared modules, the event pause and the script pause.
// It is a world observer for the cut-scene notification (the skip request).
#include <atomic>
#include <cstdint>
#include <vector>

#include "runtime/async/critical_section.h"
#include "runtime/util/prio_list.h"
#include "engine/assets/asset_base.h"
#include "script/event/cut_scene_subtitle_track.h"
#include "script/event/inline_array.h"
#include "script/event/script.h"
#include "script/event/script_links.h"
#include "script/event/script_value.h"
#include "world/game_world/game_world.h"

namespace app::system {
class GameSceneManager;
}

namespace app::system::script {

// The talk script every world loads as a shared module.
inline constexpr uint32_t kTalkScriptModuleId = 0x06936F59u;
// Data folder of the event scripts ("event/script").
inline constexpr uint32_t kEventScriptFolder = 41;
// Dispatches every kind.
inline constexpr uint32_t kAllEventKinds = 4;

class ScriptSystem : public GameWorld::Observer {
 public:
  // `manager` loads the modules; the system's scripts come from allocator `allocator_id`.
  ScriptSystem(ScriptManager* manager, uint32_t allocator_id = 4);
  ~ScriptSystem() override;
  ScriptSystem(const ScriptSystem&) = delete;
  ScriptSystem& operator=(const ScriptSystem&) = delete;

  bool AcceptsNotification(uint32_t kind) override;
  void OnNotification(const GameWorld::Notification& notification) override;
  // One pass over the scripts.
  virtual void Update();

  // Starts script `script_id` (group 0 = its own id); its module loads unless shared.
  Script* AddScript(uint32_t script_id, uint32_t group_id, uint32_t parent_id, bool delete_when_ended,
                    ScriptCallArgument* argument);
  void MoveToRunning(Script* script);
  void MoveToWaiting(Script* script);
  // The first script of the waiting list, then of the running list, with this id and
  // group (0 = any); null when none.
  Script* FindScript(uint32_t script_id, uint32_t group_id);
  bool IsScriptReady(uint32_t script_id, uint32_t group_id);
  void RemoveScript(uint32_t script_id, uint32_t group_id);
  void ReferScripts(uint32_t script_id, uint32_t group_id);
  void UnreferScripts(uint32_t script_id, uint32_t group_id);
  // Unlinks and deletes the script now.
  void DeleteScript(Script* script);
  bool IsIdle();

  // Queued unless an equal event is; delivered while the system is idle.
  void PostEvent(uint32_t kind, uint32_t group, uint32_t v0, uint32_t v1, uint32_t v2, uint32_t v3);
  void PostEvent(uint32_t kind, uint32_t v0, uint32_t v1, uint32_t v2, uint32_t v3) {
    PostEvent(kind, 0, v0, v1, v2, v3);
  }
  // Calls the handlers of the queued events of `kind` (kAllEventKinds = every kind) and
  // drops those events. The first handled script that a handler woke, or null.
  Script* DispatchEvents(uint32_t kind);
  uint32_t queued_event_count();

  // While the event pause is set, events reach only scripts whose group id is registered.
  void SetPaused();
  void ClearPaused();
  bool IsPaused();
  void RegisterId(uint32_t id);
  void UnregisterId(uint32_t id);
  bool IsIdRegistered(uint32_t id);

  void SetCutScenePlayer(CutSceneLink* player);
  void ClearCutScenePlayer();
  CutSceneLink* GetCutScenePlayer();
  bool HasCutScenePlayer();
  // The keeper of the script pause; null = none, and pauses are granted at once.
  void SetGameSceneManager(GameSceneManager* manager) { scene_manager_.store(manager, std::memory_order_release); }
  GameSceneManager* game_scene_manager() const { return scene_manager_.load(std::memory_order_acquire); }

  // System variables (under the lock).
  ScriptValue GetSystemVariable(uint32_t key);
  void SetOrLoadSystemVariable(uint32_t key, const ScriptValue& value);
  void SetSystemVariable(uint32_t key, const ScriptValue& value);
  void ClearSystemVariable(uint32_t key);

  // Pause hand-over between two scripts (the mission pause functions pass the mission id
  // as the kind).
  void DeliverPause(Script* script, uint32_t kind);
  void ReceivePause(Script* script, uint32_t kind);
  void TakeBackPause(Script* script);
  Script* pause_owner() const { return pause_owner_.load(); }

  // Skip handling of movies and cut scenes.
  void AllowSkip();
  bool IsSkipRequested();
  bool IsSkipPromptShown();
  void ResetSkipState();
  bool skip_window() const { return skip_window_.load(std::memory_order_acquire) != 0; }
  // Opens or closes the skip window as an input or its timer does (tests, diagnostics).
  void set_skip_window(bool open) { skip_window_.store(open ? 1 : 0, std::memory_order_release); }
  bool movie_active() const { return movie_active_.load(std::memory_order_acquire) != 0; }
  float skip_timer() const { return skip_timer_; }

  // The running movie's subtitles: the requested subtitle archive and the track made
  // when the movie starts (null before and after). The queries read the track's shown
  // text (as a 64-bit value) and its change counter, 0 without a track.
  zk::AssetHandle subtitle_handle() const { return subtitle_handle_; }
  CutSceneSubtitleTrack* subtitle_track() const { return subtitle_track_; }
  uint64_t GetSubtitleRecord();
  uint32_t GetSubtitleValue();

  void LoadSharedModule(uint32_t id);
  // The shared module of `id` once loaded, else null.
  ScriptModuleRef* FindSharedModule(uint32_t id);
  ScriptManager* manager() const { return manager_; }
  uint32_t allocator_id() const { return allocator_id_; }
  Script* current_script() const { return current_.load(); }
  // For tests and diagnostics: the lists in order.
  std::vector<Script*> RunningScripts();
  std::vector<Script*> WaitingScripts();
  size_t load_count();
  qor::async::CriticalSection& lock() { return lock_; }
  // True when a retire position was set since the last automatic save; cleared by it.
  bool retire_position_set() const { return retire_position_set_ != 0; }
  void set_retire_position_set(bool set) { retire_position_set_ = set ? 1 : 0; }

 private:
  friend class Script;
  struct LoadNode {
    LoadNode* next;
    LoadNode* previous;
    Script* script;
  };
  struct SharedModule {
    uint32_t id;
    ScriptModuleRef* ref;
  };
  struct PauseOffer {
    Script* script = nullptr;
    uint32_t kind = 0;
    uint32_t id = 0;
  };
  struct HandlerCall {
    Script* script;
    ScriptEvent event;
  };

  void QueueModuleLoad(uint32_t id);
  Script* CreateScript(uint32_t script_id, uint32_t group_id, uint32_t parent_id, bool delete_when_ended,
                       ScriptCallArgument* argument);
  void UpdateSharedModules();
  void UpdateSkipWindow();
  void ReleaseMovieSubtitles();
  void RunLoads();
  void DeleteFinished(qor::util::PrioList& list);
  void ReleaseSharedModules();
  void Unlink(Script* script);
  // Under the lock.
  void UnlinkLoadNode(LoadNode* node);
  void DropLoadNode(Script* script);
  bool InList(const qor::util::PrioList& list, Script* script) const;
  Script* FindIn(const qor::util::PrioList& list, uint32_t script_id, uint32_t group_id) const;
  void DestroyScript(Script* script);
  bool IsRegisteredLocked(uint32_t id) const;

  uint32_t allocator_id_;
  ScriptManager* manager_;
  std::atomic<Script*> current_{nullptr};
  qor::util::PrioList running_;
  qor::util::PrioList waiting_;
  LoadNode* load_head_ = nullptr;
  LoadNode* load_tail_ = nullptr;
  // Written by the pass; read by queries on other threads.
  std::atomic<Script*> pause_owner_{nullptr};
  PauseOffer offer_;
  ScriptVariables system_variables_{256};
  std::vector<SharedModule> shared_modules_;
  std::vector<uint32_t> registered_ids_;
  uint8_t event_pause_ = 0;
  InlineArray<ScriptEvent, 128> events_;
  CutSceneLink* cut_scene_player_ = nullptr;
  std::atomic<GameSceneManager*> scene_manager_{nullptr};
  qor::async::CriticalSection lock_{4000};
  float skip_timer_ = 0.0f;
  std::atomic<uint8_t> movie_active_{0};
  std::atomic<uint8_t> skip_window_{0};
  std::atomic<uint8_t> skip_requested_{0};
  zk::AssetHandle subtitle_handle_ = 0;
  CutSceneSubtitleTrack* subtitle_track_ = nullptr;
  uint8_t retire_position_set_ = 0;
  std::atomic<bool> in_pass_{false};
};

}  // namespace app::system::script
