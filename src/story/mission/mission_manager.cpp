#include "story/mission/mission_manager.h"

#include <algorithm>
#include <utility>

#include "engine/core/run_log.h"
#include "game_data/database.h"
#include "script/event/script.h"
#include "script/event/script_system.h"
#include "stage/gimmicks/gimmick_links.h"

namespace app::game::action {

MissionManager::MissionManager(app::system::Database* database, app::system::script::ScriptSystem* scripts,
                               MissionWorld* world)
    : db_(database), scripts_(scripts), world_(world != nullptr ? world : &fallback_world_) {
  outbox_.reserve(16);
  outstanding_.reserve(8);
  bool first = false, second = false;
  if (db_ != nullptr) {
    const uint32_t n = db_->GetMissionRecordCount();
    missions_.Reserve(n);
    records_.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
      // A record cut short of the full layout is left out.
      const MissionRecord record(db_->GetMissionRecord(i));
      if (!record) continue;
      first = first || record.code() == kFirstMarkedCode;
      second = second || record.code() == kSecondMarkedCode;
      records_.push_back(record);
    }
    std::stable_sort(records_.begin(), records_.end(),
                     [](const MissionRecord& a, const MissionRecord& b) { return a.sort_key() < b.sort_key(); });
    if (first) db_->SetGameFlag(kFirstMarkedFlag);
    else db_->ClearGameFlag(kFirstMarkedFlag);
    if (second) db_->SetGameFlag(kSecondMarkedFlag);
    else db_->ClearGameFlag(kSecondMarkedFlag);
  }
}

MissionManager::~MissionManager() {
  Entry entry(this);
  outbox_.clear();
  for (uint32_t s = 0; s < missions_.capacity(); ++s)
    if (missions_.state(s) == qor::util::kSlotUsed) delete missions_.entry(s).value;
  missions_.Release();
}

// --- Outside calls.

void MissionManager::Queue(OutCall::Kind kind, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4) {
  outbox_.push_back(OutCall{kind, {a0, a1, a2, a3, a4}});
}

void MissionManager::RunCalls(std::vector<OutCall>& calls) {
  for (const OutCall& c : calls) {
    switch (c.kind) {
      case OutCall::kPostEvent:
        if (scripts_ != nullptr) scripts_->PostEvent(1, 0, c.a[0], c.a[1], c.a[2], c.a[3]);
        break;
      case OutCall::kAddScript:
        if (scripts_ != nullptr) scripts_->AddScript(c.a[0], c.a[1], 0, true, nullptr);
        break;
      case OutCall::kGrantReward: app::actor::GrantReward(db_, c.a[0], false, 0.0f); break;
      case OutCall::kRecordCompletion:
        if (db_ != nullptr) db_->RecordMissionCompletion(c.a[0]);
        break;
      case OutCall::kRecordChallenge:
        if (db_ != nullptr) db_->RecordChallengeResult(c.a[0], c.a[1], c.a[2]);
        break;
      case OutCall::kClearTutorialLock:
        if (db_ != nullptr) {
          qor::async::ScopedCriticalSection hold(db_->lock());
          db_->save_data().slot_data().general.tutorial_input_restriction = 0;
        }
        break;
      case OutCall::kPlayMusic: world_->PlayPurposeMusic(c.a[0]); break;
      case OutCall::kStopMusic: world_->StopPurposeMusic(); break;
      case OutCall::kSetRestricted: world_->SetProgressRestricted(c.a[0] != 0); break;
      case OutCall::kDestroyFellow: world_->DestroyFellow(); break;
    }
  }
}

void MissionManager::Enqueue(std::deque<MissionStateQueue>& queue, uint32_t kind, uint32_t index, uint32_t value,
                             uint32_t window, uint32_t menu) {
  queue.push_back(MissionStateQueue{index, value, window, menu, kind});
}

// --- Small tests.

bool MissionManager::IsPaused() const { return scripts_ != nullptr && scripts_->IsPaused(); }
bool MissionManager::IsExempt(uint32_t code) const { return scripts_ != nullptr && scripts_->IsIdRegistered(code); }
bool MissionManager::FlagSet(uint32_t id) const { return db_ != nullptr && id != 0 && db_->IsGameFlagSet(id); }
bool MissionManager::PurposeCleared(uint32_t purpose_id) const {
  return db_ != nullptr && db_->IsMissionCleared(purpose_id);
}

bool MissionManager::MayProgress(const Mission& m) const {
  return restricted_.load(std::memory_order_relaxed) == 0 || m.record.progresses_when_restricted();
}

void MissionManager::RemoveOutstanding(uint32_t code) {
  outstanding_.erase(std::remove(outstanding_.begin(), outstanding_.end(), code), outstanding_.end());
}

void MissionManager::MarkResultPending(uint32_t code) {
  Entry entry(this);
  if (std::find(outstanding_.begin(), outstanding_.end(), code) != outstanding_.end()) return;
  if (IsPaused() && !IsExempt(code)) return;
  outstanding_.push_back(code);
}

void MissionManager::DeleteMission(Mission* m) {
  RemoveOutstanding(m->code());
  delete m;
}

// --- Look-ups.

Mission* MissionManager::FindMission(uint32_t code) {
  Entry entry(this);
  Mission** found = missions_.Find(code);
  return found != nullptr ? *found : nullptr;
}

Mission* MissionManager::GetMissionByIndex(uint32_t mission_index) {
  Entry entry(this);
  if (mission_index >= records_.size()) return nullptr;
  return FindMission(records_[mission_index].code());
}

int32_t MissionManager::FindRecordIndex(uint32_t code) const {
  for (size_t i = 0; i < records_.size(); ++i)
    if (records_[i].code() == code) return static_cast<int32_t>(i);
  return -1;
}

bool MissionManager::IsMissionUnrestricted(uint32_t code) {
  Entry entry(this);
  const Mission* m = FindMission(code);
  return m != nullptr && m->record.progresses_when_restricted();
}

bool MissionManager::IsInteractionAllowed(uint32_t event_object_id) {
  Entry entry(this);
  const int32_t current = current_.load(std::memory_order_relaxed);
  if (!IsPaused() || current < 0) return true;
  const Mission* m = GetMissionByIndex(static_cast<uint32_t>(current));
  return m != nullptr && m->target_id == event_object_id;
}

uint32_t MissionManager::wanted_action_mask() {
  Entry entry(this);
  return wanted_mask_;
}

uint32_t MissionManager::outstanding_count() {
  Entry entry(this);
  return static_cast<uint32_t>(outstanding_.size());
}

uint32_t MissionManager::mission_count() {
  Entry entry(this);
  return missions_.count();
}

bool MissionManager::IsMissionEntryPending() {
  Entry entry(this);
  bool pending = false;
  missions_.ForEach([&](uint32_t, Mission* m) { pending = pending || m->state <= kMissionReady; });
  return pending;
}

bool MissionManager::IsMissionWaiting() {
  Entry entry(this);
  bool waiting = false;
  missions_.ForEach([&](uint32_t, Mission* m) { waiting = waiting || m->pending != kResultNone; });
  return waiting;
}

// --- Queues.

void MissionManager::RequestTutorialWindow(uint32_t tutorial_id) {
  Entry entry(this);
  Enqueue(tutorial_queue_, 5, 0, 0, tutorial_id, 0);
}

void MissionManager::RequestTutorialMenu(uint32_t menu_id) {
  Entry entry(this);
  Enqueue(tutorial_queue_, 6, 0, 0, 0, menu_id);
}

uint32_t MissionManager::TakeTutorialWindowRequest(bool peek) {
  Entry entry(this);
  for (auto it = tutorial_queue_.begin(); it != tutorial_queue_.end(); ++it) {
    if (it->kind != 5) continue;
    const uint32_t id = it->tutorial_window_id;
    if (!peek) tutorial_queue_.erase(it);
    return id;
  }
  return 0;
}

uint32_t MissionManager::TakeTutorialMenuRequest(bool peek) {
  Entry entry(this);
  for (auto it = tutorial_queue_.begin(); it != tutorial_queue_.end(); ++it) {
    if (it->kind != 6) continue;
    const uint32_t id = it->tutorial_menu_id;
    if (!peek) tutorial_queue_.erase(it);
    return id;
  }
  return 0;
}

bool MissionManager::HasTutorialWindowRequest() {
  Entry entry(this);
  for (const MissionStateQueue& e : tutorial_queue_)
    if (e.kind == 5) return e.tutorial_window_id != 0;
  return false;
}

uint32_t MissionManager::TakeStateQueueEntry(uint32_t* mission_index, uint32_t* value) {
  Entry entry(this);
  if (state_queue_.empty()) return 0;
  const MissionStateQueue head = state_queue_.front();
  state_queue_.pop_front();
  if (mission_index != nullptr) *mission_index = head.mission_index;
  if (value != nullptr) *value = head.value;
  return head.kind;
}

bool MissionManager::HasStateQueueEntry() {
  Entry entry(this);
  return !state_queue_.empty();
}

void MissionManager::ClearTutorialInputLock() {
  Entry entry(this);
  Queue(OutCall::kClearTutorialLock);
}

// --- Starting and accepting.

Mission* MissionManager::StartMission(uint32_t mission_index) {
  Entry entry(this);
  if (mission_index >= records_.size()) return nullptr;
  const MissionRecord& record = records_[mission_index];
  if (missions_.Find(record.code()) != nullptr) return nullptr;
  auto* m = new Mission;
  m->record = record;
  m->index = mission_index;
  if (missions_.Insert(record.code(), m) == nullptr) {
    delete m;
    return nullptr;
  }
  return m;
}

void MissionManager::CheckGameFlags() {
  Entry entry(this);
  bool changed = false;
  if (db_ != nullptr) {
    // The live counter: a flag a talk sets moves the missions at once (the Database's copy,
    // held while a talk runs, is the talk counter's and the karma's).
    const uint32_t counter = db_->game_flag_change_counter();
    if (counter != flag_change_counter_) {
      flag_change_counter_ = counter;
      VisitActiveMissions([&](Mission& m) {
        if (m.success_kind == kSuccessGameFlag) RecheckGameFlags(m);
        return false;
      });
      changed = true;
    }
  }
  const uint8_t restricted = FlagSet(kProgressRestrictedFlag) ? 1 : 0;
  if (restricted != restricted_.load(std::memory_order_relaxed)) {
    restricted_.store(restricted, std::memory_order_release);
    RebuildWantedActions();
    Queue(OutCall::kSetRestricted, restricted);
    if (restricted == 0) changed = true;
  }
  const uint8_t paused = IsPaused() ? 1 : 0;
  if (paused == 0 && paused != last_paused_) changed = true;
  last_paused_ = paused;
  if (!changed || paused != 0 || records_.empty()) return;

  for (uint32_t i = 0; i < records_.size(); ++i) {
    const MissionRecord& r = records_[i];
    // A running mission would not be started again: its rules need no flag reads.
    if (missions_.Find(r.code()) != nullptr) continue;
    bool start = false;
    if (r.type() != 4 && FlagSet(r.done_flag())) continue;
    if (FlagSet(r.start_flag())) {
      start = true;
    } else {
      if (restricted != 0 && !r.progresses_when_restricted()) continue;
      if (r.type() == 4 && r.challenge_id() != 0) continue;
      bool prerequisites = true;
      for (uint32_t k = 0; k < 4; ++k)
        if (r.prerequisite_flag(k) != 0 && !FlagSet(r.prerequisite_flag(k))) prerequisites = false;
      if (!prerequisites) continue;
      if (r.karma_category() == 0 || r.required_karma() == 0) start = true;
      else if (!world_->IsActionWorld() || !world_->HasKarmaManager()) start = true;
      else start = world_->KarmaValue(r.karma_category()) >= r.required_karma();
    }
    if (start) StartMission(i);
  }
}

uint32_t MissionManager::AcceptByTalk(uint32_t code, uint32_t challenge_id) {
  Entry entry(this);
  if (IsPaused()) return 0;
  const int32_t index = FindRecordIndex(code);
  if (index < 0) return 2;
  const MissionRecord& r = records_[static_cast<uint32_t>(index)];
  if (restricted_.load(std::memory_order_relaxed) != 0 && !r.progresses_when_restricted()) return 0;
  if (challenge_id != 0 && (r.type() != 4 || r.challenge_id() != challenge_id)) return 2;
  Mission* m = StartMission(static_cast<uint32_t>(index));
  if (m == nullptr) return 1;
  m->accepted_by_talk = 1;
  return 0;
}

// --- Mission control.

void MissionManager::CompleteMission(uint32_t code) {
  Entry entry(this);
  Mission* m = FindMission(code);
  if (m == nullptr) return;
  uint32_t reward = 0;
  if (m->type() == 4) reward = m->final_rank != kNoRank ? m->record.reward_id(m->final_rank) : 0;
  else reward = m->record.reward_id(0);
  if (reward != 0) Queue(OutCall::kGrantReward, reward);
  Queue(OutCall::kRecordCompletion, code);
  if (m->type() == 4) {
    const uint32_t score = m->final_rank == kNoRank || m->evaluation_kind == 0 ? 0 : m->score;
    Queue(OutCall::kRecordChallenge, code, m->evaluation_kind, score);
  }
  if (m->type() == 3) Queue(OutCall::kClearTutorialLock);
  RemoveOutstanding(code);
  zk::LogRunStep("mission %08x completed", code);
}

void MissionManager::CompleteChallengePurpose(uint32_t code, uint32_t, uint32_t evaluation_text_id) {
  Entry entry(this);
  Mission* m = FindMission(code);
  if (m == nullptr) return;
  if (m->type() == 4) Enqueue(state_queue_, m->final_rank != kNoRank ? 7 : 8, m->index, 0);
  m->evaluation_text_id = evaluation_text_id;
}

void MissionManager::FailMission(uint32_t code) {
  Entry entry(this);
  Mission* m = FindMission(code);
  if (m == nullptr) return;
  m->fail_requested = 1;
  if (m->type() == 3) Queue(OutCall::kClearTutorialLock);
  RemoveOutstanding(code);
}

void MissionManager::SetInterruptProhibition(uint32_t code, bool prohibition) {
  if (scripts_ == nullptr) return;
  // Only the script system changes here; its lock is a leaf.
  if (prohibition && !scripts_->IsIdRegistered(code)) {
    scripts_->RegisterId(code);
    scripts_->SetPaused();
  } else if (!prohibition && scripts_->IsIdRegistered(code)) {
    scripts_->UnregisterId(code);
    scripts_->ClearPaused();
  }
}

// --- The update.

void MissionManager::Activate(Mission& m) {
  if (!FlagSet(m.record.start_flag())) {
    if (db_ != nullptr && m.record.start_flag() != 0) db_->SetGameFlag(m.record.start_flag());
    if (m.type() != 5) Enqueue(state_queue_, 1, m.index, 0);
    Enqueue(state_queue_, 2, m.index, m.purpose_index);
  } else if (m.has_purpose() && m.purpose().mode() == 2 && !IsExempt(m.code())) {
    if (scripts_ != nullptr) {
      scripts_->RegisterId(m.code());
      scripts_->SetPaused();
    }
  }
  m.state = kMissionActive;
  m.purpose_shown = 1;
  m.purpose_started = 1;
}

void MissionManager::Restart(Mission& m) {
  m.purpose_index = 0;
  m.item_counter = 0;
  m.timer = 0.0f;
  m.success_distance = m.failure_distance = m.warning_distance = 0.0f;
  m.success_needs_route_end = 0;
  m.distance_warning_given = m.severe_time_given = m.mild_time_given = 0;
  m.timer_running = 0;
  m.fail_requested = 0;
  for (MissionCounter& c : m.counters) c = MissionCounter{};
  std::fill(std::begin(m.thresholds), std::end(m.thresholds), 0u);
  m.script_requested = 0;
  m.state = kMissionStart;
}

void MissionManager::StepActive(Mission& m, float frame_time, bool may_report, uint32_t* code) {
  if (m.pending != kResultNone && may_report) {
    if (m.pending == kResultSuccess) ApplySuccessRequirements(m);
    ComputeEvaluation(m);
    Queue(OutCall::kPostEvent, m.code(), m.purpose_id, m.pending, m.reason);
    m.pending = kResultNone;
    m.reason = 0;
  }
  *code = 0;
  const uint32_t count = m.record.purpose_count();
  if (m.purpose_index + 1 < count && PurposeCleared(m.purpose().purpose_id())) {
    ++m.purpose_index;
    m.purpose_shown = 0;
    m.purpose_started = 0;
    *code = 2;
  }
  if (m.purpose_shown == 0 && m.purpose_started == 1) {
    m.purpose_shown = 1;
    *code = 1;
  }
  if (FlagSet(m.record.end_flag())) {
    m.state = kMissionEnded;
    *code = 4;
  } else if (m.fail_requested != 0) {
    m.state = kMissionFailed;
    *code = 3;
  }
  UpdateTimer(m, frame_time);
  CheckDistance(m);
  if (db_ != nullptr && db_->item_counter() != m.item_counter) {
    m.item_counter = db_->item_counter();
    if (m.counter_kind == kCounterHaveItem || m.counter_kind == kCounterNotEnoughItem) RefreshItemCounts(m);
  }
}

uint32_t MissionManager::StepMission(Mission& m, float frame_time, bool may_report) {
  switch (m.state) {
    case kMissionStart: {
      const uint32_t count = m.record.purpose_count();
      for (uint32_t i = 0; i < count; ++i) {
        if (!PurposeCleared(m.record.purpose(i).purpose_id())) {
          m.purpose_index = i;
          break;
        }
      }
      if (scripts_ != nullptr) {
        Queue(OutCall::kAddScript, m.record.script_id(), m.code());
        m.script_requested = 1;
      }
      m.state = kMissionLoading;
      return 0;
    }
    case kMissionLoading: {
      if (m.script_requested == 0 || scripts_ == nullptr) return 0;
      const app::system::script::Script* s = scripts_->FindScript(m.record.script_id(), m.code());
      if (s != nullptr && s->IsLoaded()) m.state = kMissionReady;
      return 0;
    }
    case kMissionReady: return 0;
    case kMissionActive: {
      uint32_t code = 0;
      StepActive(m, frame_time, may_report, &code);
      return code;
    }
    case kMissionFailed:
      if (!(m.has_purpose() && m.purpose().mode() == 2)) m.state = kMissionEnded;
      return 0;
    case kMissionEnded:
      if (m.type() == 3) Queue(OutCall::kClearTutorialLock);
      if (m.type() == 4 || (m.fail_requested != 0 && m.has_purpose() && m.purpose().mode() == 1)) {
        Restart(m);
      } else {
        m.fail_requested = 0;
        m.state = kMissionFinished;
      }
      return 0;
    default: return 5;
  }
}

void MissionManager::Update(float frame_time, bool may_report) {
  Entry entry(this);
  if (!world_->IsActionWorld() || !world_->HasPlayer() || progress_enabled_.load(std::memory_order_acquire) == 0)
    return;
  CheckGameFlags();

  int32_t target = current_.load(std::memory_order_relaxed);
  const int32_t requested = requested_.exchange(-1, std::memory_order_acq_rel);
  // A requested index outside the record list is dropped unused.
  if (requested >= 0 && static_cast<uint32_t>(requested) < records_.size()) target = requested;

  // First pass: the state handlers.
  Mission* t = nullptr;
  for (uint32_t s = 0; s < missions_.capacity(); ++s) {
    if (missions_.state(s) != qor::util::kSlotUsed) continue;
    Mission* m = missions_.entry(s).value;
    const uint32_t code = m->state >= kMissionFinished ? 5 : StepMission(*m, frame_time, may_report);
    switch (code) {
      case 1: Enqueue(state_queue_, 2, m->index, m->purpose_index); break;
      case 3:
        last_failed_type5_.store(m->type() == 5 ? 1 : 0, std::memory_order_release);
        if (m->type() != 5) Enqueue(state_queue_, 4, m->index, 0);
        break;
      case 4:
        if (m->type() != 5 && m->type() != 4 && m->completion_not_displayed == 0) Enqueue(state_queue_, 3, m->index, 0);
        if (world_->HasFellow()) Queue(OutCall::kDestroyFellow);
        break;
      case 5:
        missions_.Remove(missions_.entry(s).key);
        DeleteMission(m);
        continue;
      default: break;
    }
    if (code != 4 && target >= 0 && m->index == static_cast<uint32_t>(target)) t = m;
  }

  // Second pass: activation and the roles.
  Mission *e = nullptr, *p = nullptr, *x = nullptr, *m0 = nullptr, *m863 = nullptr;
  for (uint32_t s = 0; s < missions_.capacity(); ++s) {
    if (missions_.state(s) != qor::util::kSlotUsed) continue;
    Mission* m = missions_.entry(s).value;
    if (m->state == kMissionReady) Activate(*m);
    if (m->state != kMissionActive && m->state != kMissionFailed) continue;
    if (m->success_kind == kSuccessExitArea) e = m;
    if (m->has_purpose() && m->purpose().mode() != 0) p = m;
    if (IsExempt(m->code())) x = m;
    if (m->type() == 0) m0 = m;
    else if (m->record.may_progress_restricted()) m863 = m;
  }

  Mission* c = nullptr;
  uint8_t holds = 0, area_failure = 0, challenge = 0;
  bool music = false;
  if (p != nullptr) {
    c = p;
    holds = p->purpose().mode() == 2 ? 1 : 0;
    area_failure = (p->failure_flags & (kFailExitArea | kFailAwayDistance)) != 0 ? 1 : 0;
    challenge = p->type() == 4 ? 1 : 0;
    if (const uint32_t cue = p->purpose().music_cue(); cue != 0) {
      // Played once when the cue becomes current; it keeps playing while it stays so.
      if (music_cue_ != cue) Queue(OutCall::kPlayMusic, cue);
      music_cue_ = cue;
      music = true;
    }
  } else if (x != nullptr) {
    c = x;
  } else {
    c = t;
    if (restricted_.load(std::memory_order_relaxed) != 0 && (t == nullptr || !t->record.progresses_when_restricted()))
      c = m0 != nullptr ? m0 : m863;
  }
  // Without purpose music slot 5 is stopped whoever played on it (the world stops it only
  // while it is requested), so music left from an earlier run ends as well.
  if (!music) {
    Queue(OutCall::kStopMusic);
    music_cue_ = 0;
  }
  if (c == nullptr) {
    current_.store(-1, std::memory_order_release);
    current_purpose_.store(-1, std::memory_order_release);
    Mission* tutorial = nullptr;
    for (uint32_t s = 0; s < missions_.capacity() && c == nullptr; ++s) {
      if (missions_.state(s) != qor::util::kSlotUsed) continue;
      Mission* m = missions_.entry(s).value;
      if (m->state != kMissionActive) continue;
      if (m->type() == 0) c = m;
      else if (m->type() == 5 && tutorial == nullptr) tutorial = m;
    }
    if (c == nullptr) c = tutorial;
  }
  if (c != nullptr) {
    current_.store(static_cast<int32_t>(c->index), std::memory_order_release);
    current_purpose_.store(c->purpose_shown != 0 ? static_cast<int32_t>(c->purpose_index) : -1,
                           std::memory_order_release);
  }
  out_holds_.store(holds, std::memory_order_release);
  out_area_failure_.store(area_failure, std::memory_order_release);
  out_exit_area_.store(e != nullptr ? 1 : 0, std::memory_order_release);
  out_challenge_.store(challenge, std::memory_order_release);
}

}  // namespace app::game::action
