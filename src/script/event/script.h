#pragma once
// One event script: a compiled module with the entry functions "ctor", "main", "dtor"
// and "cancel", run by its ScriptSystem as a cooperative task. "main" runs until it
// returns or yields; a yielded script names what it waits for (its wait mode) and is
// resumed when that holds. Scripts take events through three handler lists, keep local
// variables and may hold the script pause.
#include <angelscript.h>

#include <atomic>
#include <cstdint>
#include <string_view>

#include "runtime/time/time_stamp.h"
#include "runtime/util/linked_list_node.h"
#include "script/event/inline_array.h"
#include "script/event/script_value.h"
#include "script/script_manager.h"

namespace app::system::script {

class ScriptSystem;
struct ScriptWaitProbe;

// The sound volume channel the movie start silences and the cut-scene start and the
// staff roll bring back.
inline constexpr uint32_t kEventVolumeChannel = 9;

enum ScriptState : uint32_t {
  kScriptWaitingForModule = 1,
  kScriptModuleLoaded = 2,
  kScriptConstructing = 3,
  kScriptRunDestructor = 4,
  kScriptStartMain = 5,
  kScriptEnded = 6,
  kScriptResume = 7,
  kScriptStartCancel = 8,
  kScriptResumeCancelled = 9,
  kScriptGiveBackPause = 10,
  kScriptWaitPauseGivenBack = 11,
  kScriptWaitingForEvent = 12,
  kScriptWaiting = 13,
  kScriptWaitPauseGranted = 14,
  kScriptWaitPauseReleased = 15,
};

enum ScriptWaitMode : int32_t {
  kWaitNone = 0,
  kWaitSettled = 1,
  kWaitCamera = 2,
  kWaitTime = 3,
  kWaitCutSceneFinished = 4,
  kWaitCutSceneLoaded = 5,
  kWaitMissionIdle = 6,
  kWaitTalkEnded = 7,
  kWaitTalkActive = 8,
  kWaitScriptFade = 9,
  kWaitWorldStep = 10,
  kWaitNone11 = 11,
  kWaitEvent = 12,
  kWaitEventPauseReturned = 13,
  kWaitPauseRequest = 14,
  kWaitPauseRelease = 15,
  kWaitMovie = 16,
  kWaitMovieReady = 17,
  kWaitNoneAtOnce = 18,
  kWaitStageReady = 19,
  kWaitNone20 = 20,
  kWaitFrames = 21,
  kWaitFellow = 22,
  kWaitEnemies = 23,
  kWaitMission = 24,
  kWaitScreens = 25,
  kWaitCameraTarget = 26,
};

// Starts the entry functions with arguments of its own; both follow the result rules of
// ExecuteScriptContext (the slot keeps the context when the function yielded).
class ScriptCallArgument {
 public:
  virtual ~ScriptCallArgument() = default;
  virtual uint32_t RunMain(AngelScript::asIScriptContext** slot, ScriptModuleRef* module) = 0;
  virtual uint32_t RunCancel(AngelScript::asIScriptContext** slot, ScriptModuleRef* module) = 0;
};

// An event for the handler lists: the kind selects list 0-2, group 0 reaches every group.
struct ScriptEvent {
  uint32_t kind;
  uint32_t group;
  uint32_t values[4];
};

class Script : public qor::util::LinkedListPrioNode {
 public:
  enum Flags : uint32_t {
    kPauseGranted = 1u << 0,
    kPauseReleased = 1u << 1,
    kFinished = 1u << 2,
    kDeleteWhenEnded = 1u << 3,
  };
  enum HandOver : uint32_t { kOwnPause = 0, kPauseOffered = 1, kPauseTakenOver = 2 };
  static constexpr uint32_t kHandlerKeys = 3;
  static constexpr uint32_t kHandlerNameCapacity = 64;  // 63 characters and the terminator

  Script(ScriptSystem* owner, uint32_t allocator_id, uint32_t script_id, uint32_t group_id, uint32_t parent_id,
         bool delete_when_ended, ScriptCallArgument* argument);
  ~Script() override;

  // The module's loading, one step per pass: 1 keeps the script's place (the system stops
  // there until the module is ready), 0 when "ctor" has run (or the script was cancelled).
  void LoadStep();
  // One step of the running script; 1 while its module still loads.
  uint32_t Step();

  void RequestCancel();
  bool IsWaiting() const { return state_ == kScriptEnded; }
  bool IsWaitingForEvent() const { return state_ == kScriptWaitingForEvent; }
  bool IsLoaded() const { return state_ >= kScriptConstructing && state_ <= kScriptWaitPauseReleased; }
  void MarkFinished() { flags_ |= kFinished; }
  // Mode 12 parks the script in the waiting list; any other mode makes it wait for the
  // mode in the running list.
  void Awake(int32_t wait_mode, int32_t parameter);

  // Keys 0-2; other keys are ignored. Names keep at most 63 characters.
  void AddHandler(int32_t key, std::string_view name);
  void RemoveHandler(int32_t key, std::string_view name);
  void ClearHandlers();
  uint32_t HandlerCount(int32_t key) const;
  // Calls every handler of list `key` with the four values; results and yields are ignored.
  void CallHandlers(uint32_t key, const uint32_t values[4]);

  ScriptVariables& variables() { return variables_; }

  void SetWaitMode(int32_t mode) { wait_mode_ = mode; }
  void SetWaitParam(int32_t parameter) { wait_parameter_ = parameter; }
  void StartTimeCount();
  // The stored pause id (cleared by this), else one made from the address, id and kind.
  uint32_t GetPauseId();
  bool IsPauseOwner() const;

  // Cut scenes: the ids the cut-scene waits and the destruction use.
  void LoadCutScene(uint32_t cut_scene_id);
  void SetCutSceneValue(uint32_t value) { cut_scene_value_ = value; }
  void StartCutScene();
  bool IsCutSceneStarted();
  void UnloadCutScene();
  // Movies on movie slot 0 with their subtitles, and the staff roll (script_movies.cpp).
  void LoadMovie(uint32_t movie_id, uint32_t talk_id);
  void StartMovie();
  void UnloadMovie();
  void StartStaffRoll();
  uint32_t movie_id() const { return movie_id_; }
  uint32_t cut_scene_value() const { return cut_scene_value_; }

  void AddReference() { ++references_; }
  void RemoveReference() {
    if (references_ != 0) --references_;
  }

  ScriptSystem* owner() const { return owner_; }
  uint32_t script_id() const { return script_id_; }
  uint32_t group_id() const { return group_id_; }
  uint32_t parent_id() const { return parent_id_; }
  uint32_t state() const { return state_; }
  uint32_t flags() const { return flags_; }
  bool cancel_requested() const { return cancel_requested_ != 0; }
  int32_t wait_mode() const { return wait_mode_; }
  int32_t wait_parameter() const { return wait_parameter_; }
  uint32_t wait_counter() const { return wait_counter_; }
  uint32_t references() const { return references_; }
  uint32_t hand_over() const { return hand_over_; }
  uint32_t stored_pause_id() const { return stored_pause_id_; }
  uint32_t pause_kind() const { return pause_kind_; }
  uint32_t cut_scene_id() const { return cut_scene_id_; }
  ScriptModuleRef* module_ref() const { return module_ref_; }
  bool has_context() const { return context_ != nullptr; }

 private:
  friend class ScriptSystem;
  friend struct ScriptWaitProbe;  // tests run one wait test directly
  struct HandlerName {
    char name[kHandlerNameCapacity];
    uint64_t length;
    // The function found for the name in `module`, looked up on the first call.
    AngelScript::asIScriptModule* module;
    AngelScript::asIScriptFunction* function;
  };
  using HandlerList = InlineArray<HandlerName, 8>;

  uint32_t ResumeState() const { return cancel_requested_ != 0 ? kScriptResumeCancelled : kScriptResume; }
  // Runs a function found by name in the module; its result and any yield are ignored.
  void RunOnce(const char* name);
  // The entry function of states 5, 7, 8 and 9; false when the step ends here.
  bool RunEntry();
  // The wait tests (script_waits.cpp): false ends the step, true continues with the new state.
  bool TestWaitMode();
  bool TestMode(int32_t mode, bool* at_once);
  bool PauseCommonStart();
  bool RequestPauseStep();
  bool PauseGrantedStep();
  bool GiveBackPauseStep(uint32_t next_state);
  bool PauseReleasedStep();
  bool TestScreens();
  bool TestMovie();
  bool TestMovieReady();
  void ReleaseModuleRef();
  static bool OnPauseGranted(uint32_t id, void* owner, uint32_t* kind);
  static void OnPauseReleased(uint32_t id, uint64_t argument);

  ScriptSystem* owner_;
  uint32_t allocator_id_;
  uint32_t script_id_;
  uint32_t group_id_;
  uint32_t parent_id_;
  uint8_t shared_module_ = 0;
  uint8_t module_queued_ = 0;  // AddScript queued a load of the module's name
  ScriptModuleRef* module_ref_ = nullptr;
  AngelScript::asIScriptContext* context_ = nullptr;
  // Cancel requests may come from other threads while a pass runs.
  std::atomic<uint32_t> state_{kScriptWaitingForModule};
  std::atomic<uint8_t> cancel_requested_{0};
  uint32_t wait_counter_ = 0;
  int64_t timer_start_ = 0;
  int32_t wait_mode_ = kWaitNone;
  int32_t wait_parameter_ = 0;
  HandlerList handlers_[kHandlerKeys];
  ScriptVariables variables_{16};
  ScriptCallArgument* argument_;
  std::atomic<uint32_t> flags_{0};  // bits 0 and 1 come from the pause keeper's callbacks
  uint32_t priority_word_ = 1;
  uint32_t pause_kind_ = 0;
  uint32_t stored_pause_id_ = 0;
  uint32_t hand_over_ = kOwnPause;
  uint32_t cut_scene_id_ = 0;
  uint32_t cut_scene_value_ = 0;
  uint32_t movie_id_ = 0;
  uint32_t movie_talk_id_ = 0;
  float last_movie_time_ = -1.0f;
  uint8_t fade_started_ = 0;
  uint8_t screen_wait_started_ = 0;
  uint32_t references_ = 0;
  uint8_t listed_ = 0;  // the system's list holding the script: 0 none, 1 running, 2 waiting
};

// The script the system is running or calling at this moment (a load step, a step or a
// handler call), null otherwise. One process-wide value: one thread runs event scripts at
// a time.
Script* GetCurrentScript();
void SetCurrentScript(Script* script);

}  // namespace app::system::script
