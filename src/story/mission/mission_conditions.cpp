// What makes a mission succeed, fail, warn or change its running rank: the condition
// setters its event script calls, the game's event entry points, and the per-frame and
// report-time checks of the active state.
#include <algorithm>
#include <cmath>

#include "engine/core/run_log.h"
#include "game_data/database.h"
#include "script/event/script_system.h"
#include "story/mission/mission_manager.h"

namespace app::game::action {

namespace {

uint32_t RankResult(uint8_t rank) { return rank >= kNoRank ? 10u : 5u + rank; }

// The running rank: the first non-zero threshold at most the score; zero ones are skipped.
uint8_t RunningRank(const uint32_t thresholds[5], uint32_t score) {
  for (uint8_t n = 0; n < 5; ++n)
    if (thresholds[n] != 0 && thresholds[n] <= score) return n;
  return kNoRank;
}

}  // namespace

// --- Recording rules.

void MissionManager::RecordSuccess(Mission& m) {
  if (m.pending == kResultSuccess || (m.pending == kResultFailure && m.reason == 10)) return;
  m.pending = kResultSuccess;
  m.reason = 0;
  MarkResultPending(m.code());
}

void MissionManager::RecordFailure(Mission& m, uint32_t reason) {
  if (m.pending == kResultSuccess || m.pending == kResultFailure) return;
  m.pending = kResultFailure;
  m.reason = reason;
  MarkResultPending(m.code());
}

void MissionManager::RecordNotice(Mission& m, uint32_t result, uint32_t reason) {
  if (m.pending != kResultNone) return;
  m.pending = result;
  m.reason = reason;
}

void MissionManager::Force(Mission& m, uint32_t result, uint32_t reason) {
  m.pending = result;
  m.reason = reason;
  MarkResultPending(m.code());
}

// --- Setters.

#define MISSION_OR_RETURN(code) \
  Entry entry(this);            \
  Mission* found = FindMission(code); \
  if (found == nullptr) return; \
  Mission& m = *found

void MissionManager::StartPurpose(uint32_t code, uint32_t purpose_id) {
  MISSION_OR_RETURN(code);
  m.talk_id = m.item_talk_id = 0;
  m.success_kind = kSuccessNone;
  m.target_id = 0;
  std::fill(std::begin(m.ids), std::end(m.ids), 0u);
  m.id_mask = 0;
  m.pending = kResultNone;
  m.failure_flags = m.discovered_id = m.failure_area = m.warning_area = m.severe_count = m.mild_count = 0;
  m.reason = 0;
  m.evaluation_kind = 0;
  m.score = 0;
  std::fill(std::begin(m.thresholds), std::end(m.thresholds), 0u);
  m.counter_kind = kCounterNone;
  for (MissionCounter& c : m.counters) c = MissionCounter{};
  for (MissionNavigation& n : m.navigation) n = MissionNavigation{};
  m.success_distance = m.failure_distance = m.warning_distance = 0.0f;
  m.success_needs_route_end = 0;
  m.severe_time_given = m.mild_time_given = 0;
  m.final_rank = m.running_rank = kNoRank;
  m.purpose_id = purpose_id;
  m.purpose_started = 1;
  RemoveOutstanding(code);
  zk::LogRunStep("mission %08x started (purpose %08x)", code, purpose_id);
}

void MissionManager::StartTimer(uint32_t code) {
  MISSION_OR_RETURN(code);
  m.timer_running = 1;
  m.timer = 0.0f;
}

void MissionManager::StopTimer(uint32_t code) {
  MISSION_OR_RETURN(code);
  m.timer_running = 0;
}

float MissionManager::GetTimer(uint32_t code) {
  Entry entry(this);
  const Mission* m = FindMission(code);
  return m != nullptr ? m->timer : -1.0f;
}

void MissionManager::SetNavigationData(uint32_t code, int32_t index, uint32_t stage_id, float x, float y, float z,
                                       float size_x, float size_y, float angle, int32_t display_type) {
  MISSION_OR_RETURN(code);
  if (index < 0 || index >= static_cast<int32_t>(Mission::kNavigationEntries)) return;
  MissionNavigation& n = m.navigation[index];
  n.stage_id = stage_id != 0 ? stage_id : kDefaultMarkerStage;
  n.position[0] = x, n.position[1] = y, n.position[2] = z;
  n.size[0] = size_x, n.size[1] = size_y;
  n.angle = angle;
  n.display_type = static_cast<uint8_t>(display_type);
  n.visible = 1;
  if (m.counter_kind == kCounterGameFlag && FlagSet(m.ids[index])) n.visible = 0;
}

void MissionManager::SetNotDisplayComplete(uint32_t code) {
  MISSION_OR_RETURN(code);
  m.completion_not_displayed = 1;
}

void MissionManager::ResetAcceptByTalk(uint32_t code) {
  MISSION_OR_RETURN(code);
  m.accepted_by_talk = 0;
}

void MissionManager::SetSuccessPlayTalk(uint32_t code, uint32_t mob_id, uint32_t talk_id, uint32_t item_talk_id) {
  MISSION_OR_RETURN(code);
  m.success_kind = kSuccessPlayTalk;
  m.target_id = mob_id;
  m.talk_id = talk_id;
  m.item_talk_id = item_talk_id;
}

void MissionManager::SetSuccessEnterArea(uint32_t code, uint32_t area_id) {
  MISSION_OR_RETURN(code);
  m.success_kind = kSuccessEnterArea;
  m.target_id = area_id;
}

void MissionManager::SetSuccessExitArea(uint32_t code, uint32_t area_id) {
  MISSION_OR_RETURN(code);
  m.success_kind = kSuccessExitArea;
  m.target_id = area_id;
}

void MissionManager::SetSuccessInputButton(uint32_t code, uint32_t area_id) {
  MISSION_OR_RETURN(code);
  m.success_kind = kSuccessInputButton;
  m.target_id = area_id;
}

void MissionManager::SetSuccessAccessGimmick(uint32_t code, uint32_t gimmick_id, uint32_t gimmick_num) {
  MISSION_OR_RETURN(code);
  m.success_kind = kSuccessAccessGimmick;
  m.target_id = gimmick_id;
  m.counter_kind = kCounterGimmick;
  m.counters[0].id = gimmick_id;
  m.counters[0].required = gimmick_num;
}

void MissionManager::SetSuccessAcquireItem(uint32_t code) {
  MISSION_OR_RETURN(code);
  m.success_kind = kSuccessAcquireItem;
}

void MissionManager::SetSuccessDefeatEnemyGroup(uint32_t code, const uint32_t group_ids[9]) {
  MISSION_OR_RETURN(code);
  m.success_kind = kSuccessDefeatEnemyGroup;
  m.id_mask = 0;
  for (uint32_t n = 0; n < Mission::kIdSlots; ++n) {
    m.ids[n] = group_ids[n];
    if (group_ids[n] != 0) m.id_mask |= 1u << n;
  }
}

void MissionManager::SetSuccessElapseTime(uint32_t code) {
  MISSION_OR_RETURN(code);
  m.success_kind = kSuccessElapseTime;
}

void MissionManager::SetSuccessApproachDistance(uint32_t code, float distance, bool route_last) {
  MISSION_OR_RETURN(code);
  m.success_kind = kSuccessApproachDistance;
  m.success_distance = distance;
  m.success_needs_route_end = route_last ? 1 : 0;
}

void MissionManager::SetSuccessPlayAction(uint32_t code, uint32_t action_type) {
  MISSION_OR_RETURN(code);
  m.success_kind = kSuccessPlayAction;
  m.wanted_action = action_type;
  wanted_mask_ |= 1u << (action_type % 32);
}

void MissionManager::SetSuccessGameFlag(uint32_t code, uint32_t flag_num, const uint32_t flags[9]) {
  MISSION_OR_RETURN(code);
  m.success_kind = kSuccessGameFlag;
  m.counter_kind = kCounterGameFlag;
  m.id_mask = 0;
  uint32_t set = 0;
  for (uint32_t n = 0; n < Mission::kIdSlots; ++n) {
    m.ids[n] = flags[n];
    if (flags[n] != 0) m.id_mask |= 1u << n;
    if (FlagSet(flags[n])) {
      ++set;
      m.navigation[n].visible = 0;
    }
  }
  m.counters[0] = MissionCounter{0, flag_num, set};
  if (MayProgress(m)) RecheckGameFlags(m);
}

void MissionManager::SetSuccessCloseTutorialWindow(uint32_t code) {
  MISSION_OR_RETURN(code);
  m.success_kind = kSuccessCloseTutorialWindow;
}

void MissionManager::SetSuccessCloseTutorialMenu(uint32_t code) {
  MISSION_OR_RETURN(code);
  m.success_kind = kSuccessCloseTutorialMenu;
}

void MissionManager::SetSuccessHaveItem(uint32_t code, const uint32_t item_ids[3], const uint32_t item_nums[3]) {
  MISSION_OR_RETURN(code);
  m.counter_kind = kCounterHaveItem;
  for (uint32_t n = 0; n < 3; ++n) {
    m.counters[n].id = item_ids[n];
    m.counters[n].required = item_nums[n];
    if (item_ids[n] != 0) m.counters[n].current = CurrentCount(item_ids[n]);
  }
}

void MissionManager::SetFailureTimeOver(uint32_t code) {
  MISSION_OR_RETURN(code);
  m.failure_flags |= kFailTimeOver;
}

void MissionManager::SetFailureExitArea(uint32_t code, uint32_t failure_id, uint32_t warning_id) {
  MISSION_OR_RETURN(code);
  m.failure_flags |= kFailExitArea;
  m.failure_area = failure_id;
  m.warning_area = warning_id;
}

void MissionManager::SetFailureAwayDistance(uint32_t code, float failure_distance, float warning_distance) {
  MISSION_OR_RETURN(code);
  m.failure_flags |= kFailAwayDistance;
  m.failure_distance = failure_distance;
  m.warning_distance = warning_distance;
}

void MissionManager::SetFailureDiscovered(uint32_t code, uint32_t discovered_id) {
  MISSION_OR_RETURN(code);
  m.failure_flags |= kFailDiscovered;
  m.discovered_id = discovered_id;
}

void MissionManager::SetFailureAccessGimmick(uint32_t code, uint32_t failure_id, uint32_t gimmick_num, uint32_t severe,
                                             uint32_t mild) {
  MISSION_OR_RETURN(code);
  m.failure_flags |= kFailAccessGimmick;
  m.counter_kind = kCounterGimmickFailure;
  m.counters[0].id = failure_id;
  m.counters[0].required = gimmick_num;
  m.severe_count = severe;
  m.mild_count = mild;
}

void MissionManager::SetFailureRetireFellow(uint32_t code) {
  MISSION_OR_RETURN(code);
  m.failure_flags |= kFailRetireFellow;
}

void MissionManager::SetFailureNotEnoughItem(uint32_t code, uint32_t item_id, uint32_t item_num) {
  MISSION_OR_RETURN(code);
  m.failure_flags |= kFailNotEnoughItem;
  m.counter_kind = kCounterNotEnoughItem;
  m.counters[0] = MissionCounter{item_id, item_num, CurrentCount(item_id)};
}

void MissionManager::SetFailureNotEnoughDefeat(uint32_t code, uint32_t enemy_num, const uint32_t group_ids[9]) {
  MISSION_OR_RETURN(code);
  m.failure_flags |= kFailNotEnoughDefeatEnemy;
  m.counter_kind = kCounterNotEnoughDefeat;
  m.counters[0].required = enemy_num;
  m.id_mask = 0;
  for (uint32_t n = 0; n < Mission::kIdSlots; ++n) {
    m.ids[n] = group_ids[n];
    if (group_ids[n] != 0) m.id_mask |= 1u << n;
  }
}

void MissionManager::SetEvaluation(uint32_t code, uint32_t kind, const uint32_t thresholds[5]) {
  MISSION_OR_RETURN(code);
  m.evaluation_kind = kind;
  std::copy(thresholds, thresholds + 5, m.thresholds);
}

// --- Helpers.

uint32_t MissionManager::CurrentCount(uint32_t item_id) const {
  return db_ != nullptr && item_id != 0 ? db_->GetItemCount(item_id) : 0;
}

void MissionManager::RefreshItemCounts(Mission& m) {
  for (MissionCounter& c : m.counters)
    if (c.id != 0) c.current = CurrentCount(c.id);
}

void MissionManager::UpdateRunningRank(Mission& m) {
  const uint8_t rank = RunningRank(m.thresholds, m.counters[0].current);
  if (rank == m.running_rank) return;
  m.running_rank = rank;
  RecordNotice(m, RankResult(rank), 0);
}

void MissionManager::SuccessIfSatisfied(Mission& m, uint32_t kind, uint32_t target) {
  if (m.success_kind == kind && m.target_id == target && m.counters_satisfied()) RecordSuccess(m);
}

void MissionManager::RebuildWantedActions() {
  wanted_mask_ = 0;
  VisitActiveMissions([&](Mission& m) {
    if (m.wanted_action != kNoWantedAction) wanted_mask_ |= 1u << (m.wanted_action % 32);
    return false;
  });
}

// --- Events.

void MissionManager::OnTalkPlayed(uint32_t talk_id, uint32_t talk_result) {
  Entry entry(this);
  VisitActiveMissions([&](Mission& m) {
    if (m.success_kind != kSuccessPlayTalk || m.talk_id != talk_id) return false;
    if (m.pending == kResultSuccess || (m.pending == kResultFailure && m.reason == 10)) return true;
    m.pending = kResultSuccess;
    m.reason = 0;
    if (talk_result != 1) MarkResultPending(m.code());
    return true;
  });
}

void MissionManager::OnAreaEntered(uint32_t area_id) {
  Entry entry(this);
  VisitActiveMissions([&](Mission& m) {
    SuccessIfSatisfied(m, kSuccessEnterArea, area_id);
    return false;
  });
}

void MissionManager::OnAreaExited(uint32_t area_id) {
  Entry entry(this);
  VisitActiveMissions([&](Mission& m) {
    SuccessIfSatisfied(m, kSuccessExitArea, area_id);
    if ((m.failure_flags & kFailExitArea) != 0) {
      if (area_id == m.warning_area) RecordNotice(m, kResultSevere, 2);
      else if (area_id == m.failure_area) RecordFailure(m, 2);
    }
    return false;
  });
}

void MissionManager::OnButtonInput(uint32_t area_id) {
  Entry entry(this);
  VisitActiveMissions([&](Mission& m) {
    SuccessIfSatisfied(m, kSuccessInputButton, area_id);
    return false;
  });
}

void MissionManager::OnGimmickAccessed(uint32_t gimmick_id, uint32_t count) {
  Entry entry(this);
  VisitActiveMissions([&](Mission& m) {
    const bool success = m.success_kind == kSuccessAccessGimmick;
    const bool failure = (m.failure_flags & kFailAccessGimmick) != 0;
    if (!success && !failure) return false;
    MissionCounter& c = m.counters[0];
    if (c.id == gimmick_id) c.current += count;
    m.reason = 0;
    if (success) {
      if (m.counters_satisfied() && m.pending != kResultSuccess) {
        m.pending = kResultSuccess;
        m.reason = 0;
        MarkResultPending(m.code());
      }
      return true;
    }
    if (c.current < c.required) {
      if (m.severe_count != 0 && c.current >= m.severe_count) {
        m.severe_count = 0;
        RecordNotice(m, kResultSevere, 5);
      } else if (m.mild_count != 0 && c.current >= m.mild_count) {
        m.mild_count = 0;
        RecordNotice(m, kResultMild, 5);
      }
    } else {
      RecordFailure(m, 5);
    }
    return true;
  });
}

void MissionManager::OnItemAcquired() {
  Entry entry(this);
  VisitActiveMissions([&](Mission& m) {
    const bool kind = m.success_kind == kSuccessAcquireItem;
    const bool flags = m.failure_flags >= kFailNotEnoughItem;
    const bool evaluation = m.evaluation_kind == kEvaluationAcquireItem;
    if (!kind && !flags && !evaluation) return false;
    RefreshItemCounts(m);
    if (kind && m.counters_satisfied()) RecordSuccess(m);
    if (evaluation) UpdateRunningRank(m);
    return true;
  });
}

void MissionManager::OnEnemyDefeatRecorded(uint32_t group_id, uint32_t count) {
  Entry entry(this);
  VisitActiveMissions([&](Mission& m) {
    const bool flag = (m.failure_flags & kFailNotEnoughDefeatEnemy) != 0;
    const bool evaluation = m.evaluation_kind == kEvaluationDefeatEnemy;
    if (!flag && !evaluation) return false;
    if (m.ids[0] == 0) {
      m.counters[0].current += count;
    } else if (group_id != 0 && std::find(std::begin(m.ids), std::end(m.ids), group_id) != std::end(m.ids)) {
      m.counters[0].current += count;
    }
    if (evaluation) UpdateRunningRank(m);
    return true;
  });
}

void MissionManager::OnEnemyGroupDefeated(uint32_t group_id) {
  Entry entry(this);
  VisitActiveMissions([&](Mission& m) {
    if (m.success_kind != kSuccessDefeatEnemyGroup) return false;
    for (uint32_t& id : m.ids)
      if (id == group_id) id = 0;
    if (std::all_of(std::begin(m.ids), std::end(m.ids), [](uint32_t id) { return id == 0; })) RecordSuccess(m);
    return true;
  });
}

void MissionManager::OnEnemyGroupAnnihilated(uint32_t group_id) {
  Entry entry(this);
  VisitActiveMissions([&](Mission& m) {
    if (m.success_kind != kSuccessDefeatEnemyGroup) return false;
    for (uint32_t n = 0; n < Mission::kIdSlots; ++n)
      if (m.ids[n] == group_id) m.id_mask &= ~(1u << n);
    if (m.id_mask == 0 && (m.failure_flags & kFailTimeOver) != 0) m.timer_running = 0;
    return true;
  });
}

void MissionManager::OnActionPlayed(uint32_t action_type) {
  Entry entry(this);
  bool any_kind10 = false;
  VisitActiveMissions([&](Mission& m) {
    if (m.success_kind != kSuccessPlayAction) return false;
    any_kind10 = true;
    if (m.wanted_action != action_type || !m.counters_satisfied()) return false;
    if (!IsPaused() || IsExempt(m.code())) m.wanted_action = kNoWantedAction;
    RecordSuccess(m);
    return true;
  });
  if (any_kind10) RebuildWantedActions();
}

void MissionManager::OnTutorialWindowClosed() {
  Entry entry(this);
  VisitActiveMissions([&](Mission& m) {
    if (m.success_kind != kSuccessCloseTutorialWindow) return false;
    RecordSuccess(m);
    return true;
  });
}

void MissionManager::OnTutorialMenuClosed() {
  Entry entry(this);
  VisitActiveMissions([&](Mission& m) {
    if (m.success_kind != kSuccessCloseTutorialMenu) return false;
    RecordSuccess(m);
    return true;
  });
}

void MissionManager::OnDiscovered(uint32_t id) {
  Entry entry(this);
  VisitActiveMissions([&](Mission& m) {
    if ((m.failure_flags & kFailDiscovered) == 0 || (m.discovered_id != 0 && m.discovered_id != id)) return false;
    RecordFailure(m, 4);
    return true;
  });
}

void MissionManager::FailAreaMissions() {
  Entry entry(this);
  missions_.ForEach([&](uint32_t, Mission* m) {
    if ((m->failure_flags & (kFailExitArea | kFailAwayDistance)) != 0) Force(*m, kResultFailure, 10);
  });
}

void MissionManager::FailRetiredFellowMissions() {
  Entry entry(this);
  missions_.ForEach([&](uint32_t, Mission* m) {
    if ((m->failure_flags & kFailRetireFellow) != 0) RecordFailure(*m, 6);
  });
}

bool MissionManager::IsDiscoveryWatched() {
  Entry entry(this);
  const int32_t current = current_.load(std::memory_order_relaxed);
  if (current < 0) return false;
  const Mission* m = GetMissionByIndex(static_cast<uint32_t>(current));
  return m != nullptr && (m->failure_flags & kFailDiscovered) != 0;
}

// --- Per-frame checks and report-time steps.

void MissionManager::UpdateTimer(Mission& m, float frame_time) {
  if (m.timer_running == 0 || timers_frozen_.load(std::memory_order_acquire) != 0) return;
  m.timer += frame_time;
  const MissionPurposeView purpose = m.purpose();
  const uint32_t limit = purpose.time_limit();
  if (limit == 0) return;
  if (m.timer >= static_cast<float>(limit)) {
    if ((m.failure_flags & kFailTimeOver) != 0) Force(m, kResultFailure, 1);
    else Force(m, kResultSuccess, 0);
  } else if (purpose.severe_time() != 0 && m.severe_time_given == 0 && m.timer >= static_cast<float>(purpose.severe_time())) {
    m.pending = kResultSevere;
    m.reason = 1;
    m.severe_time_given = 1;
  } else if (purpose.mild_time() != 0 && m.mild_time_given == 0 && m.timer >= static_cast<float>(purpose.mild_time())) {
    m.pending = kResultMild;
    m.reason = 1;
    m.mild_time_given = 1;
  }
}

void MissionManager::CheckDistance(Mission& m) {
  if (!(m.success_distance > 0.0f || m.failure_distance > 0.0f)) return;
  if (!world_->IsActionWorld() || !world_->HasPlayer()) return;
  const MissionPurposeView purpose = m.purpose();
  const uint32_t target_id = purpose.target_id();
  if (target_id == 0) return;
  float target[3] = {m.navigation[0].position[0], m.navigation[0].position[1], m.navigation[0].position[2]};
  bool found = true;
  if (purpose.target_kind() == 1) {
    if (!world_->HasMobManager()) return;
    found = world_->GetMobPosition(target_id, target);
  } else if (purpose.target_kind() == 2) {
    if (!world_->HasEnemyManager()) return;
    found = world_->GetGroupPosition(target_id, target);
  }
  float player[3] = {};
  if (!world_->GetPlayerPosition(player)) return;
  const float dx = target[0] - player[0], dz = target[2] - player[2];
  const float d2 = dx * dx + dz * dz;
  if (m.failure_distance > 0.0f) {
    if (d2 > m.failure_distance * m.failure_distance) {
      Force(m, kResultFailure, 3);
      m.success_distance = m.failure_distance = 0.0f;
    } else if (m.warning_distance > 0.0f && d2 > m.warning_distance * m.warning_distance) {
      if (m.distance_warning_given == 0) {
        m.pending = kResultSevere;
        m.reason = 3;
        m.distance_warning_given = 1;
      }
    } else {
      m.distance_warning_given = 0;
    }
  }
  if (m.success_distance > 0.0f && found && d2 <= m.success_distance * m.success_distance) {
    if (m.success_needs_route_end == 0 || (world_->IsActionWorld() && world_->IsNpcRouteEnded())) {
      Force(m, kResultSuccess, 0);
      m.success_distance = m.failure_distance = 0.0f;
    }
  }
}

void MissionManager::ApplySuccessRequirements(Mission& m) {
  if ((m.failure_flags & kFailNotEnoughDefeatEnemy) != 0 && m.counters[0].current < m.counters[0].required) {
    m.pending = kResultFailure;
    m.reason = 8;
  } else if ((m.failure_flags & kFailNotEnoughItem) != 0 && m.counters[0].current < m.counters[0].required) {
    m.pending = kResultFailure;
    m.reason = 7;
  }
}

void MissionManager::ComputeEvaluation(Mission& m) {
  if (m.evaluation_kind == 0 || m.final_rank < kNoRank) return;
  if (m.pending == kResultFailure) {
    m.final_rank = kNoRank;
    m.score = 0;
    return;
  }
  if (m.pending != kResultSuccess) return;
  uint8_t rank = kNoRank;
  uint32_t score = 0;
  if (m.evaluation_kind == kEvaluationShortTime) {
    score = static_cast<uint32_t>(m.timer * 1000.0f);
    for (uint8_t n = 0; n < 5 && m.thresholds[n] != 0; ++n) {
      if (static_cast<float>(m.thresholds[n]) > m.timer) {
        rank = n;
        break;
      }
    }
  } else {
    if (m.evaluation_kind == kEvaluationFellowHp) {
      float current = 0.0f, maximum = 0.0f;
      if (world_->GetFellowHp(&current, &maximum)) {
        const float ratio = maximum > 0.0f ? current / maximum : 1.0f;
        score = static_cast<uint32_t>(std::max(0.0f, ratio * 100.0f + 0.5f));
      } else {
        m.final_rank = kNoRank;
        m.score = 0;
        return;
      }
    } else {
      score = m.counters[0].current;
    }
    for (uint8_t n = 0; n < 5 && m.thresholds[n] != 0; ++n) {
      if (m.thresholds[n] <= score) {
        rank = n;
        break;
      }
    }
  }
  m.final_rank = rank;
  m.score = rank == kNoRank ? 0 : score;
}

void MissionManager::RecheckGameFlags(Mission& m) {
  uint32_t set = 0;
  for (uint32_t n = 0; n < Mission::kIdSlots; ++n) {
    if (m.ids[n] == 0 || !FlagSet(m.ids[n])) continue;
    ++set;
    m.navigation[n].visible = 0;
  }
  m.counters[0].current = set;
  if (m.counters_satisfied()) RecordSuccess(m);
}

#undef MISSION_OR_RETURN

}  // namespace app::game::action
