#pragma once
// One started mission: its record, the state word, the current purpose's conditions,
// counters, navigation markers, the pending result and the evaluation. The manager owns
// it and changes it only under its lock.
#include <cstdint>

#include "story/mission/mission_record.h"

namespace app::game::action {

// Success kinds (one per mission, the last setter wins).
enum MissionSuccessKind : uint32_t {
  kSuccessNone = 0,
  kSuccessPlayTalk = 1,
  kSuccessEnterArea = 2,
  kSuccessExitArea = 3,
  kSuccessInputButton = 4,
  kSuccessAccessGimmick = 5,
  kSuccessAcquireItem = 6,
  kSuccessDefeatEnemyGroup = 7,
  kSuccessElapseTime = 8,
  kSuccessApproachDistance = 9,
  kSuccessPlayAction = 10,
  kSuccessGameFlag = 11,
  kSuccessCloseTutorialWindow = 12,
  kSuccessCloseTutorialMenu = 13,
};

// Failure condition bits.
enum MissionFailureFlag : uint32_t {
  kFailTimeOver = 0x2,
  kFailExitArea = 0x4,
  kFailAwayDistance = 0x8,
  kFailDiscovered = 0x10,
  kFailAccessGimmick = 0x20,
  kFailRetireFellow = 0x40,
  kFailNotEnoughItem = 0x80,
  kFailNotEnoughDefeatEnemy = 0x100,
};

// Owners of counter slot 0 (the counter kind).
enum MissionCounterKind : uint32_t {
  kCounterNone = 0,
  kCounterHaveItem = 1,
  kCounterGimmick = 2,
  kCounterGameFlag = 3,
  kCounterNotEnoughItem = 4,
  kCounterNotEnoughDefeat = 5,
  kCounterGimmickFailure = 6,
};

// Pending results: 1 success, 2 failure, 3 severe and 4 mild warning, 5-9 running rank
// 0-4, 10 running rank none.
enum MissionResult : uint32_t { kResultNone = 0, kResultSuccess = 1, kResultFailure = 2, kResultSevere = 3, kResultMild = 4 };

// Evaluation kind codes.
inline constexpr uint32_t kEvaluationAcquireItem = 0x1FEC596Eu;
inline constexpr uint32_t kEvaluationDefeatEnemy = 0x20DD52EFu;
inline constexpr uint32_t kEvaluationShortTime = 0xE9677F53u;
inline constexpr uint32_t kEvaluationFellowHp = 0x2A0BC4BCu;

inline constexpr uint32_t kNoWantedAction = 14;
inline constexpr uint8_t kNoRank = 5;
inline constexpr uint32_t kDefaultMarkerStage = 0xA7FF8368u;

struct MissionNavigation {
  uint32_t stage_id = 0;
  float position[3] = {};
  float size[2] = {};
  float angle = 0.0f;
  uint8_t display_type = 0;  // 0 point, 1 circle, 2 rectangle
  uint8_t visible = 0;
};

struct MissionCounter {
  uint32_t id = 0;
  uint32_t required = 0;
  uint32_t current = 0;
  bool satisfied() const { return required == 0 || current >= required; }
};

// Mission states.
enum MissionState : uint32_t {
  kMissionStart = 0,
  kMissionLoading = 1,
  kMissionReady = 2,
  kMissionActive = 3,
  kMissionFailed = 4,
  kMissionEnded = 5,
  kMissionFinished = 6,
};

struct Mission {
  static constexpr uint32_t kIdSlots = 9;
  static constexpr uint32_t kNavigationEntries = 9;

  MissionRecord record;
  uint32_t index = 0;
  uint32_t purpose_index = 0;
  uint32_t item_counter = 0;

  uint32_t thresholds[5] = {};

  float timer = 0.0f;
  float success_distance = 0.0f;
  float failure_distance = 0.0f;
  float warning_distance = 0.0f;
  uint8_t success_needs_route_end = 0;
  uint8_t distance_warning_given = 0;
  uint8_t timer_running = 0;
  uint8_t severe_time_given = 0;
  uint8_t mild_time_given = 0;
  uint8_t accepted_by_talk = 0;
  uint8_t completion_not_displayed = 0;
  uint8_t purpose_shown = 0;
  uint8_t purpose_started = 0;
  uint8_t fail_requested = 0;
  // The event script was asked for; the script system is asked by (script id, code)
  // for its state, so a script it has deleted is never touched.
  uint8_t script_requested = 0;

  uint32_t state = kMissionStart;

  uint32_t purpose_id = 0;
  uint32_t success_kind = kSuccessNone;
  uint32_t wanted_action = kNoWantedAction;
  uint32_t counter_kind = kCounterNone;
  uint32_t talk_id = 0;
  uint32_t item_talk_id = 0;
  uint32_t target_id = 0;

  uint32_t ids[kIdSlots] = {};
  uint32_t id_mask = 0;

  MissionCounter counters[3];
  MissionNavigation navigation[kNavigationEntries];

  uint32_t pending = kResultNone;
  uint32_t failure_flags = 0;
  uint32_t discovered_id = 0;
  uint32_t failure_area = 0;
  uint32_t warning_area = 0;
  uint32_t severe_count = 0;
  uint32_t mild_count = 0;
  uint32_t reason = 0;

  uint32_t evaluation_kind = 0;
  uint32_t evaluation_text_id = 0;
  uint32_t score = 0;
  uint8_t final_rank = kNoRank;
  uint8_t running_rank = kNoRank;

  uint32_t code() const { return record.code(); }
  uint8_t type() const { return record.type(); }
  // The current purpose's entry, empty when the index is past the purpose count.
  MissionPurposeView purpose() const { return record.purpose(purpose_index); }
  bool has_purpose() const { return purpose_index < record.purpose_count(); }
  bool counters_satisfied() const {
    return counters[0].satisfied() && counters[1].satisfied() && counters[2].satisfied();
  }
};

}  // namespace app::game::action
