#pragma once
// The action world's missions: the scenario's mission records sorted by their sort key,
// one Mission per started mission (found by code), the state queue the user interface
// drains, the tutorial request queue, and the missions whose result is outstanding.
// Game flags start missions; each mission's event script sets its conditions and hears
// its results as script events; the per-frame update steps every mission, picks the
// current one and plays its purpose music.
//
// Locking: the talk flow ("World(System)") and the mission update ("World(Behavior)")
// run side by side in tick phase 2, and scripts call in from the event-script pass, so
// every entry point takes one re-entrant lock. Calls that change the script system, the
// Database, the sound or the world (script starts and events, rewards, records, music)
// are queued under it and made once the outermost entry has released it; plain reads of
// the Database and the script system (flags, lists, the event pause) are made under it:
// both keep their own locks as leaves and never call back while holding them.
#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

#include "game_data/game_record_hooks.h"
#include "runtime/async/critical_section.h"
#include "runtime/util/hash_table.h"
#include "stage/gimmicks/gimmick_links.h"
#include "story/mission/mission.h"
#include "story/mission/mission_world.h"

namespace app::system {
class Database;
namespace script {
class ScriptSystem;
}
}  // namespace app::system

namespace app::game::action {

// A state-queue or tutorial-queue entry.
struct MissionStateQueue {
  uint32_t mission_index = 0;
  uint32_t value = 0;
  uint32_t tutorial_window_id = 0;
  uint32_t tutorial_menu_id = 0;
  uint32_t kind = 0;
};

// The heads-up display's mission information (zeroed first, time -1 when not shown).
struct MissionInfo {
  uint32_t purpose_index = 0;
  float time = -1.0f;
  uint32_t stage_ids[8] = {};
  float positions[8][3] = {};
  float sizes[8][2] = {};
  float angles[8] = {};
  uint8_t display_types[8] = {};
  uint8_t show[8] = {};
  uint32_t target_kind = 0;
  uint32_t valid_mask = 0;
  // What `time` counts towards: the time limit, the elapsed time's bound, else 0.
  float time_target = 0.0f;
  uint8_t area_markers_hidden = 0;  // the current purpose hides its area markers
};

struct MissionPurposeCounters {
  uint32_t purpose_index = 0;
  uint32_t current[3] = {};
  uint32_t required[3] = {};
  const char16_t* labels[3] = {};
  uint8_t valid = 0;
};

struct MissionChallengeResult {
  uint32_t value_format = 0;
  uint32_t score = 0;
  uint32_t final_rank = 0;
  const char16_t* text = nullptr;
  uint8_t new_record = 0;
};

class MissionManager final : public app::system::MissionEventHooks, public MissionLink {
 public:
  // The codes whose presence drives two game flags at construction.
  static constexpr uint32_t kFirstMarkedCode = 0x17599661u, kFirstMarkedFlag = 0x7006DAA3u;
  static constexpr uint32_t kSecondMarkedCode = 0x7455A719u, kSecondMarkedFlag = 0xB1DC93D5u;
  static constexpr uint32_t kProgressRestrictedFlag = 0x7CE17145u;

  // Copies the Database's mission record list (records shorter than a full record are
  // left out). `scripts` runs the missions' event scripts (null: missions never load);
  // `world` answers as no action world when null.
  MissionManager(app::system::Database* database, app::system::script::ScriptSystem* scripts, MissionWorld* world);
  ~MissionManager() override;
  MissionManager(const MissionManager&) = delete;
  MissionManager& operator=(const MissionManager&) = delete;

  // --- Lifecycle and the per-frame step.
  void Update(float frame_time, bool may_report);
  void CheckGameFlags();
  Mission* StartMission(uint32_t mission_index);
  // 0 accepted or nothing done, 1 already running, 2 no such mission (or wrong challenge).
  uint32_t AcceptByTalk(uint32_t code, uint32_t challenge_id);
  void CompleteMission(uint32_t code);
  void CompleteChallengePurpose(uint32_t code, uint32_t purpose_id, uint32_t evaluation_text_id);
  void FailMission(uint32_t code);
  void SetInterruptProhibition(uint32_t code, bool prohibition);
  void MarkResultPending(uint32_t code);
  Mission* GetMissionByIndex(uint32_t mission_index);
  Mission* FindMission(uint32_t code);
  int32_t FindRecordIndex(uint32_t code) const;
  bool IsMissionUnrestricted(uint32_t code);
  bool IsInteractionAllowed(uint32_t event_object_id);
  void RequestTutorialWindow(uint32_t tutorial_id);
  void RequestTutorialMenu(uint32_t menu_id);
  uint32_t TakeTutorialWindowRequest(bool peek);
  uint32_t TakeTutorialMenuRequest(bool peek);
  bool HasTutorialWindowRequest();
  uint32_t TakeStateQueueEntry(uint32_t* mission_index, uint32_t* value);
  bool HasStateQueueEntry();
  void ClearTutorialInputLock();

  // --- Condition setters and mission control (by mission code; nothing without one).
  void StartPurpose(uint32_t code, uint32_t purpose_id);
  void StartTimer(uint32_t code);
  void StopTimer(uint32_t code);
  float GetTimer(uint32_t code);
  void SetNavigationData(uint32_t code, int32_t index, uint32_t stage_id, float x, float y, float z, float size_x,
                         float size_y, float angle, int32_t display_type);
  void SetNotDisplayComplete(uint32_t code);
  void ResetAcceptByTalk(uint32_t code);
  void SetSuccessPlayTalk(uint32_t code, uint32_t mob_id, uint32_t talk_id, uint32_t item_talk_id);
  void SetSuccessEnterArea(uint32_t code, uint32_t area_id);
  void SetSuccessExitArea(uint32_t code, uint32_t area_id);
  void SetSuccessInputButton(uint32_t code, uint32_t area_id);
  void SetSuccessAccessGimmick(uint32_t code, uint32_t gimmick_id, uint32_t gimmick_num);
  void SetSuccessAcquireItem(uint32_t code);
  void SetSuccessDefeatEnemyGroup(uint32_t code, const uint32_t group_ids[9]);
  void SetSuccessElapseTime(uint32_t code);
  void SetSuccessApproachDistance(uint32_t code, float distance, bool route_last);
  void SetSuccessPlayAction(uint32_t code, uint32_t action_type);
  void SetSuccessGameFlag(uint32_t code, uint32_t flag_num, const uint32_t flags[9]);
  void SetSuccessCloseTutorialWindow(uint32_t code);
  void SetSuccessCloseTutorialMenu(uint32_t code);
  void SetSuccessHaveItem(uint32_t code, const uint32_t item_ids[3], const uint32_t item_nums[3]);
  void SetFailureTimeOver(uint32_t code);
  void SetFailureExitArea(uint32_t code, uint32_t failure_id, uint32_t warning_id);
  void SetFailureAwayDistance(uint32_t code, float failure_distance, float warning_distance);
  void SetFailureDiscovered(uint32_t code, uint32_t discovered_id);
  void SetFailureAccessGimmick(uint32_t code, uint32_t failure_id, uint32_t gimmick_num, uint32_t severe, uint32_t mild);
  void SetFailureRetireFellow(uint32_t code);
  void SetFailureNotEnoughItem(uint32_t code, uint32_t item_id, uint32_t item_num);
  void SetFailureNotEnoughDefeat(uint32_t code, uint32_t enemy_num, const uint32_t group_ids[9]);
  void SetEvaluation(uint32_t code, uint32_t kind, const uint32_t thresholds[5]);

  // --- Events.
  void OnTalkPlayed(uint32_t talk_id, uint32_t talk_result) override;
  void OnEnemyGroupDefeated(uint32_t group_id) override;
  void OnItemAcquired() override;
  void OnEnemyDefeatRecorded(uint32_t group_id, uint32_t count) override;
  void OnAreaEntered(uint32_t area_id);
  void OnAreaExited(uint32_t area_id);
  void OnButtonInput(uint32_t area_id);
  void OnGimmickAccessed(uint32_t gimmick_id, uint32_t count) override;
  void OnEnemyGroupAnnihilated(uint32_t group_id);
  void OnActionPlayed(uint32_t action_type);
  void OnTutorialWindowClosed();
  void OnTutorialMenuClosed();
  void OnDiscovered(uint32_t id);
  void FailAreaMissions();
  void FailRetiredFellowMissions();
  // Asked by no running character: none of the game's characters changes what it does
  // while a mission watches for discovery.
  bool IsDiscoveryWatched();

  // --- User-interface queries (by mission index unless named a code).
  void GetMissionInfo(MissionInfo* out, uint32_t mission_index);
  void GetPurposeCounters(MissionPurposeCounters* out, uint32_t mission_index);
  void GetChallengeResult(MissionChallengeResult* out, uint32_t mission_index);
  uint32_t GetTypeTextId(uint32_t mission_index, uint32_t group);
  uint32_t GetTitleTextId(uint32_t mission_index);
  // The text of the running mission's current purpose, 0 when none runs.
  uint32_t GetCurrentPurposeTextId(uint32_t mission_index);
  static const char16_t* GetText(uint32_t text_id);
  uint32_t GetEvaluateRewardIndex(uint32_t code);
  bool IsAcceptedByTalk(uint32_t code);
  uint32_t GetMissionTalk(uint32_t mob_id);
  uint32_t GetSaveMissionId();
  // Before a save: the save mission id (when not 0) becomes the Database's saved current
  // mission, which a load makes current again; the current mission's code (0 when none)
  // its saved mission word.
  void StoreSaveMission();

  // --- Records and words.
  uint32_t record_count() const { return static_cast<uint32_t>(records_.size()); }
  // Record i, an empty view outside the list.
  MissionRecord record(uint32_t i) const { return i < records_.size() ? records_[i] : MissionRecord(); }
  int32_t requested_mission() const { return requested_.load(std::memory_order_acquire); }
  // An index outside the record list is ignored when the update takes it.
  void RequestCurrentMission(int32_t mission_index) { requested_.store(mission_index, std::memory_order_release); }
  int32_t current_mission() const { return current_.load(std::memory_order_acquire); }
  int32_t current_purpose() const { return current_purpose_.load(std::memory_order_acquire); }
  uint32_t wanted_action_mask();
  void set_progress_enabled(bool on) { progress_enabled_.store(on ? 1 : 0, std::memory_order_release); }
  void set_timers_frozen(bool on) { timers_frozen_.store(on ? 1 : 0, std::memory_order_release); }
  bool last_failed_was_tutorial() const { return last_failed_type5_.load(std::memory_order_acquire) != 0; }
  void RequestFailDialog() { fail_dialog_.store(1, std::memory_order_release); }
  // Reads and clears the fail dialog request.
  bool TakeFailDialogRequest() { return fail_dialog_.exchange(0, std::memory_order_acq_rel) != 0; }
  bool fail_dialog_requested() const { return fail_dialog_.load(std::memory_order_acquire) != 0; }
  bool progress_restricted() const { return restricted_.load(std::memory_order_acquire) != 0; }
  bool current_purpose_holds() const { return out_holds_.load(std::memory_order_acquire) != 0; }
  bool current_has_area_failure() const { return out_area_failure_.load(std::memory_order_acquire) != 0; }
  bool exit_area_mission_active() const { return out_exit_area_.load(std::memory_order_acquire) != 0; }
  bool current_is_challenge() const { return out_challenge_.load(std::memory_order_acquire) != 0; }
  // The number of outstanding results; the action world counts the missions busy while
  // it is above 0 (the pause and game menus are not opened then).
  uint32_t outstanding_count();
  // The action world's names for the two bytes it switches around its pauses: the
  // talk-running byte (set while an event's talk script runs or a scene pause lasts) is
  // the timers' freeze, the resume byte is progress enabled (cleared by a pause that holds
  // the missions, set again when it ends).
  void set_talk_running(bool on) { set_timers_frozen(on); }
  bool talk_running() const { return timers_frozen_.load(std::memory_order_acquire) != 0; }
  void set_resume() { set_progress_enabled(true); }
  void clear_resume() { set_progress_enabled(false); }
  bool resume() const { return progress_enabled_.load(std::memory_order_acquire) != 0; }
  // Our own answers for the script waits: a started mission is not active yet (states
  // 0-2), and a mission holds a result its script has not heard yet.
  bool IsMissionEntryPending();
  bool IsMissionWaiting();
  uint32_t mission_count();

 private:
  class Entry;
  struct OutCall {
    enum Kind : uint8_t {
      kPostEvent,
      kAddScript,
      kGrantReward,
      kRecordCompletion,
      kRecordChallenge,
      kClearTutorialLock,
      kPlayMusic,
      kStopMusic,
      kSetRestricted,
      kDestroyFellow,
    } kind;
    uint32_t a[5];
  };

  // Under the lock.
  void Queue(OutCall::Kind kind, uint32_t a0 = 0, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0,
             uint32_t a4 = 0);
  void RunCalls(std::vector<OutCall>& calls);
  void Enqueue(std::deque<MissionStateQueue>& queue, uint32_t kind, uint32_t index, uint32_t value,
               uint32_t window = 0, uint32_t menu = 0);
  bool MayProgress(const Mission& m) const;
  template <typename Visitor>
  bool VisitActiveMissions(Visitor&& visit);
  bool IsPaused() const;
  bool IsExempt(uint32_t code) const;
  bool FlagSet(uint32_t id) const;
  bool PurposeCleared(uint32_t purpose_id) const;
  void RemoveOutstanding(uint32_t code);
  void DeleteMission(Mission* m);
  uint32_t StepMission(Mission& m, float frame_time, bool may_report);
  void StepActive(Mission& m, float frame_time, bool may_report, uint32_t* code);
  void Activate(Mission& m);
  void Restart(Mission& m);
  // Recording rules.
  void RecordSuccess(Mission& m);
  void RecordFailure(Mission& m, uint32_t reason);
  void RecordNotice(Mission& m, uint32_t result, uint32_t reason);
  void Force(Mission& m, uint32_t result, uint32_t reason);
  void UpdateTimer(Mission& m, float frame_time);
  void CheckDistance(Mission& m);
  void ApplySuccessRequirements(Mission& m);
  void ComputeEvaluation(Mission& m);
  void RecheckGameFlags(Mission& m);
  void RebuildWantedActions();
  void RefreshItemCounts(Mission& m);
  void UpdateRunningRank(Mission& m);
  void SuccessIfSatisfied(Mission& m, uint32_t kind, uint32_t target);
  uint32_t CurrentCount(uint32_t item_id) const;

  app::system::Database* db_;
  app::system::script::ScriptSystem* scripts_;
  MissionWorld fallback_world_;
  MissionWorld* world_;
  mutable qor::async::CriticalSection lock_{4000};
  uint32_t depth_ = 0;
  std::vector<OutCall> outbox_;

  std::vector<MissionRecord> records_;
  qor::util::HashTable<Mission*> missions_;
  std::deque<MissionStateQueue> tutorial_queue_;
  std::deque<MissionStateQueue> state_queue_;
  std::vector<uint32_t> outstanding_;
  std::atomic<int32_t> requested_{-1};
  std::atomic<int32_t> current_{-1};
  std::atomic<int32_t> current_purpose_{-1};
  uint32_t wanted_mask_ = 0;
  std::atomic<uint8_t> progress_enabled_{1};
  std::atomic<uint8_t> last_failed_type5_{0};
  std::atomic<uint8_t> fail_dialog_{0};
  std::atomic<uint8_t> restricted_{0};
  uint8_t last_paused_ = 0;
  std::atomic<uint8_t> out_holds_{0};
  std::atomic<uint8_t> out_area_failure_{0};
  std::atomic<uint8_t> out_exit_area_{0};
  std::atomic<uint8_t> out_challenge_{0};
  std::atomic<uint8_t> timers_frozen_{0};
  uint32_t flag_change_counter_ = 0;
  uint32_t music_cue_ = 0;  // the purpose cue last played on music slot 5, 0 once stopped
};

// Takes the lock; the outermost entry makes the queued outside calls after leaving it.
class MissionManager::Entry {
 public:
  explicit Entry(const MissionManager* manager) : m_(const_cast<MissionManager*>(manager)) {
    m_->lock_.Enter();
    ++m_->depth_;
  }
  ~Entry() {
    if (--m_->depth_ != 0 || m_->outbox_.empty()) {
      m_->lock_.Leave();
      return;
    }
    std::vector<OutCall> calls;
    calls.swap(m_->outbox_);
    m_->lock_.Leave();
    m_->RunCalls(calls);
  }
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;

 private:
  MissionManager* m_;
};

// Visits the missions that may progress; none while the player character is dead.
template <typename Visitor>
inline bool MissionManager::VisitActiveMissions(Visitor&& visit) {
  if (world_->IsPlayerDead()) return false;
  bool any = false;
  for (uint32_t s = 0; s < missions_.capacity(); ++s) {
    if (missions_.state(s) != qor::util::kSlotUsed) continue;
    Mission* m = missions_.entry(s).value;
    if (MayProgress(*m) && visit(*m)) any = true;
  }
  return any;
}


}  // namespace app::game::action
