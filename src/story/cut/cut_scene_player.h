#pragma once
// The cut-scene player: a queue of cut scenes (sequences), each a list of cuts that move
// from pending (archive and models loading, up to three cuts ahead) to current (the head
// plays) to finished. Each frame it steps the cut-scene scripts, starts a skip, loads the
// queued sequences, prepares the next cut, steps, advances or skips the head cut with its
// fades, commands, subtitles and camera blend, and posts its result. One re-entrant lock
// guards it; the subtitle track's lock is taken inside it, the script system's and the
// talk manager's locks are taken inside it too, and nothing is posted under it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/assets/asset_base.h"
#include "runtime/archive/archive_reader.h"
#include "runtime/async/critical_section.h"
#include "scene/nodes/control_node.h"
#include "script/event/cut_scene_subtitle_track.h"
#include "script/event/script_links.h"
#include "script/script_manager.h"
#include "story/cut/cut_data.h"
#include "story/cut/cut_scene_world.h"
#include "world/game_world/game_world.h"

namespace app::game::action {

using app::system::script::CutSceneSubtitleTrack;

inline constexpr uint32_t kCutCameraFixed = 4;
inline constexpr uint32_t kCutCameraMotion5 = 5;
inline constexpr uint32_t kCameraModeNone = 10;

struct CutEntry {
  uint32_t cut_scene_id = 0;
  uint32_t cut_number = 0;
  float end_time = 0.0f;  // frames; 0 = the cut file's length
  float fade_start = 0.0f;
  float fade_end = 0.0f;
  uint32_t wait_mode = 0;
  std::unique_ptr<CutCommandWriter> writer;  // null until a command is added
};

struct CutSceneSequence {
  uint32_t id = 0;
  uint32_t state = 0;  // 0 new, 2 effect archive loading, 3 creating cuts, 4 playing, 5 ended
  uint32_t next_cut = 0;
  uint32_t loaded_cuts = 0;
  std::vector<CutEntry> entries;
  zk::AssetHandle effect_handle = 0;
  uint32_t talk_id = 0;
  uint32_t effect_data_registered = 0;  // registrations of the effect data (one per load)
  uint8_t has_talk = 0;
  uint8_t end = 1;
  // The nested effect archives registered (one key per registration) and their owner.
  std::vector<uint32_t> registered_archives;
  uint32_t effect_owner = 0;
};

struct CutSceneCutSequence {
  uint32_t sequence_id = 0;
  uint32_t cut_scene_id = 0;
  uint32_t cut_number = 0;
  uint32_t state = 0;  // 0-9, see the stepping
  float end_time = 0.0f;
  float fade_start = 0.0f;
  float fade_end = 0.0f;
  zk::AssetHandle handle = 0;
  qor::util::ArchiveReader archive;   // the cut archive
  qor::util::ArchiveReader commands;  // owns the unpacked command stream
  float time = 0.0f;
  float duration = 0.0f;
  uint32_t wait_mode = 0;
  uint8_t proceed = 0;
  CutHeader header;
  bool has_header = false;
  app::system::script::CutStream file_stream;
  uint64_t file_cursor = 0;
  CutCommandWriter* script_writer = nullptr;  // the entry's buffer, owned by the sequence
  uint64_t script_cursor = 0;
  uint8_t post_process = 0;
  uint32_t talk_id = 0;

  app::system::script::CutStream script_stream() const;
};

class CutScenePlayer final : public app::system::GameWorld::Observer, public app::system::script::CutSceneLink {
 public:
  // `scripts` loads the cut-scene scripts (null: the active script system's manager);
  // `world` and `cast` default to the empty ones.
  CutScenePlayer(uint32_t allocator_index, CutSceneWorld* world = nullptr, CutSceneCast* cast = nullptr,
                 app::system::ScriptManager* scripts = nullptr);
  ~CutScenePlayer() override;
  CutScenePlayer(const CutScenePlayer&) = delete;
  CutScenePlayer& operator=(const CutScenePlayer&) = delete;

  // Observer: the cut-scene notification (0 start or advance, 1 stop).
  bool AcceptsNotification(uint32_t kind) override;
  void OnNotification(const app::system::GameWorld::Notification& notification) override;

  // Declaring and driving.
  void AddCutNo(uint32_t sequence_id, uint32_t cut_scene_id, uint32_t cut_number, uint32_t wait_mode, float end_time,
                float fade_start, float fade_end);
  void AddCutNoForScript(uint32_t cut_scene_id, uint32_t cut_number, uint32_t wait_mode, float end_time,
                         float fade_start, float fade_end) {
    AddCutNo(cut_scene_id, cut_scene_id, cut_number, wait_mode, end_time, fade_start, fade_end);
  }
  void Reset() override;
  CutCommandWriter* GetCutCommandWriter(uint32_t cut_scene_id, uint32_t cut_number);
  void Hide();
  bool IsEnd(bool check_script);
  bool IsReady();
  bool IsStarted() override;
  uint32_t GetActiveCutSceneId();
  bool HasCurrentCutScene();
  // Read by no running program: nothing waits on a cut scene's talk apart from its own
  // sequence.
  bool IsFirstSequenceTalking();
  void RequestStart() { start_requested_ = 1; }
  void Start();
  void SetTalk(uint32_t cut_scene_id, uint32_t talk_id, bool has_talk);
  void SetFadeTime(float start, float before_end);
  void SetFadeDepthType(uint32_t type);
  // The script function's mapping of its argument: -1, 0, 1 to 6, 1, 3; others ignored.
  void SetFadeDepthTypeForScript(int32_t value);
  void SetSkipPermitted(bool permitted);
  void SetOrigin(const float position[3]);
  void SetOriginRotation(float x, float y, float z);
  void Advance();
  void Update(float dt);

  // Cut-scene scripts and preloads (cut_scene_scripts.cpp).
  void LoadCutSceneScript(uint32_t cut_scene_id, uint32_t value) override;
  void RunCutSceneScript(uint32_t cut_scene_id, uint32_t value) override;
  void UnloadCutSceneScript(uint32_t cut_scene_id) override;
  bool IsCutSceneScriptFinished(uint32_t cut_scene_id) override;
  bool IsCutSceneScriptLoaded(uint32_t cut_scene_id) override;
  void ReleaseAllCutSceneScripts();
  void PreloadCutScene(uint32_t cut_scene_id);
  void ReleaseCutScenePreload(uint32_t cut_scene_id);
  bool IsPreloadReady(uint32_t cut_scene_id);
  void ReleasePreloads();
  void StepCutSceneScripts();

  // Subtitle reads of the player's track.
  const char16_t* GetSubtitleText() { return subtitles_.GetSubtitleText(); }
  uint32_t GetSubtitleChangeCounter() { return subtitles_.GetSubtitleChangeCounter(); }
  const char16_t* GetSubtitleSecondText() { return subtitles_.GetSubtitleSecondText(); }

  // State for the cut command playback, tests and diagnostics (take the lock to read a
  // consistent set).
  qor::async::CriticalSection& lock() { return lock_; }
  CutSceneSubtitleTrack& subtitles() { return subtitles_; }
  qor::node::ControlNode& root() { return root_; }
  const std::vector<std::unique_ptr<CutSceneSequence>>& sequences() const { return sequences_; }
  const std::vector<std::unique_ptr<CutSceneCutSequence>>& pending_cuts() const { return pending_; }
  const std::vector<std::unique_ptr<CutSceneCutSequence>>& current_cuts() const { return current_; }
  const std::vector<std::unique_ptr<CutSceneCutSequence>>& finished_cuts() const { return finished_; }
  bool playing() const { return playing_ != 0; }
  bool advancing() const { return advance_ != 0; }
  bool skipping() const { return skipping_ != 0; }
  bool skip_permitted() const { return skip_permitted_ != 0; }
  bool result_pending() const { return result_pending_ != 0; }
  uint32_t end_fade_type() const { return end_fade_type_; }
  float fade_time_start() const { return fade_time_start_; }
  float fade_time_end() const { return fade_time_end_; }
  uint32_t camera_mode() const { return camera_mode_; }
  void set_camera_mode(uint32_t mode) { camera_mode_ = mode; }
  uint32_t allocator_index() const { return allocator_index_; }
  CutSceneWorld* world() const { return world_; }
  CutSceneCast* cast() const { return cast_; }

  // The camera blend (set by camera commands): target and eye each from, to, current,
  // timer and duration.
  struct Blend {
    float current[3] = {};
    float from[3] = {};
    float to[3] = {};
    float timer = 0.0f;
    float duration = 0.0f;
  };
  Blend& target_blend() { return target_; }
  Blend& eye_blend() { return eye_; }

 private:
  struct ScriptEntry {
    uint32_t id = 0;
    std::unique_ptr<app::system::ScriptModuleRef> module;
    AngelScript::asIScriptContext* context = nullptr;
    uint32_t value = 0;
    uint32_t state = 0;  // 0 loading, 1 waiting to run, 2 running, 3 finished
    uint8_t run = 0;
    uint8_t resident = 0;
  };
  struct PreloadEntry {
    uint32_t id;
    uint32_t kind;
    zk::AssetHandle handle;
  };

  CutSceneSequence* FindSequence(uint32_t id);
  CutSceneSequence* FindOrAppendSequence(uint32_t id);
  void EndAll(bool restore);
  void LoadQueuedSequences();
  void RegisterSequenceEffects(CutSceneSequence& sequence);
  void UnregisterSequenceEffects(CutSceneSequence& sequence);
  void StopSequenceEffects();
  void StopCameraMotion();
  // Cut preparation and stepping (cut_stepping.cpp).
  void PrepareNextCut();
  void StepCurrentCut(float dt);
  void ReleaseFinishedCuts();
  void OpenCut(CutSceneCutSequence& cut);
  void PlayCurrent(CutSceneCutSequence& cut, float dt);
  void MoveToFinished(std::vector<std::unique_ptr<CutSceneCutSequence>>& list, size_t i);
  app::system::ScriptManager* script_manager();

  uint32_t allocator_index_;
  CutSceneWorld default_world_;
  CutSceneCast default_cast_;
  CutSceneWorld* world_;
  CutSceneCast* cast_;
  app::system::ScriptManager* scripts_;
  std::vector<std::unique_ptr<CutSceneSequence>> sequences_;
  std::vector<std::unique_ptr<CutSceneCutSequence>> pending_;
  std::vector<std::unique_ptr<CutSceneCutSequence>> current_;
  std::vector<std::unique_ptr<CutSceneCutSequence>> finished_;
  uint8_t playing_ = 0;
  uint8_t advance_ = 0;
  uint8_t start_fade_done_ = 0;
  std::vector<PreloadEntry> preloads_;
  std::vector<uint32_t> resident_scripts_;
  std::vector<std::unique_ptr<ScriptEntry>> scripts_table_;
  uint32_t camera_motion_key_ = 0;
  uint8_t camera_motion_loop_ = 0;
  uint32_t camera_mode_ = kCameraModeNone;
  uint8_t view_camera_pushed_ = 0;
  uint8_t first_camera_motion_ = 1;
  uint8_t projection_flag_set_ = 0;
  float initial_target_[3] = {};
  float initial_eye_[3] = {};
  Blend target_;
  Blend eye_;
  qor::node::ControlNode root_;
  CutSceneSubtitleTrack subtitles_;
  uint32_t end_fade_type_ = 6;
  float fade_time_start_ = 0.5f;
  float fade_time_end_ = 0.5f;
  std::atomic<uint8_t> start_requested_{0};
  uint8_t reflection_pass_ = 1;
  uint8_t skipping_ = 0;
  uint8_t skip_permitted_ = 1;
  uint8_t result_pending_ = 0;
  uint32_t result_words_[2] = {0, 0};
  qor::async::CriticalSection lock_{4000};
  // Held while the cut-scene scripts step and while an entry is unloaded; taken before
  // the player's lock, never inside it.
  qor::async::CriticalSection script_step_lock_{4000};

 public:
  // Camera fields the camera commands use.
  uint32_t& camera_motion_key() { return camera_motion_key_; }
  uint8_t& camera_motion_loop() { return camera_motion_loop_; }
  uint8_t& first_camera_motion() { return first_camera_motion_; }
  uint8_t& projection_flag_set() { return projection_flag_set_; }
  uint8_t& reflection_pass() { return reflection_pass_; }
  // The eye and target the camera blends return to (view 0's at the start).
  const float* initial_eye() const { return initial_eye_; }
  const float* initial_target() const { return initial_target_; }
};

}  // namespace app::game::action
