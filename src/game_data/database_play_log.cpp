// The database's play statistics over the PlayLog section. Values saturate instead of
// wrapping; longest-time records only rise.
#include <algorithm>

#include "game_data/database.h"
#include "platform/achievement.h"

namespace app::system {

namespace {

using Scope = qor::async::ScopedCriticalSection;

constexpr StatisticThreshold kThresholds[] = {
    {kStatBreaks, 100, 30},          {kStatBreaks, 1000, 31},   {kStatRewardsTaken, 100, 32},
    {kStatRewardsTaken, 1000, 33},   {kStatItemsObtained, 500, 34}, {kStatTravelDistance, 4200000, 35},
};

constexpr uint32_t kCategoryNames[3] = {0x162E5487u, 0x8F27053Du, 0xF82035ABu};
constexpr uint32_t kCategory0[] = {0x9C51BADFu, 0x0558EB65u, 0x725FDBF3u, 0xEC3B4E50u, 0x9B3C7EC6u, 0x02352F7Cu,
                                   0x75321FEAu, 0xE58D027Bu, 0x928A32EDu, 0xF24DBB08u, 0x854A8B9Eu};
constexpr uint32_t kCategory1[] = {0x1C43DA24u, 0x6B44EAB2u, 0xF5207F11u, 0x82274F87u, 0x1B2E1E3Du, 0x6C292EABu,
                                   0xFC96333Au, 0x8B9103ACu, 0xD960E8CBu, 0xAE67D85Du, 0x376E89E7u, 0x4069B971u,
                                   0xDE0D2CD2u, 0xA90A1C44u, 0x30034DFEu, 0x47047D68u, 0xD7BB60F9u};
constexpr uint32_t kCategory2[] = {0xA0BC506Fu, 0xC07BD98Au, 0xB77CE91Cu, 0x2E75B8A6u, 0x59728830u};
constexpr const uint32_t* kCategoryEntries[3] = {kCategory0, kCategory1, kCategory2};
constexpr uint32_t kCategorySizes[3] = {std::size(kCategory0), std::size(kCategory1), std::size(kCategory2)};
// Statistic shown by each entry of category 0 (0: none recorded yet). Entries 0, 7, 8
// and 9 are the formatted ones: distance and the three times.
constexpr uint32_t kCategory0Statistics[] = {kStatTravelDistance, kStatBreaks, kStatRewardsTaken, kStatItemsObtained,
                                             kStatStatistic15,    0,           0,                 kStatLongestAirTime,
                                             kStatLongestExtraMode, kStatTotalExtraMode, 0};
static_assert(std::size(kCategory0Statistics) == std::size(kCategory0));
// The statistics that count things, summed by the summary value.
constexpr uint32_t kCountingStatistics[] = {kStatBreaks, kStatItemsObtained, kStatRewardsTaken, kStatStatistic15,
                                            kStatEnemyDefeats};

}  // namespace

uint32_t DatabaseFlagsAndStatistics::GetPlayLogCategoryTextId(uint32_t category) {
  return category < kPlayLogCategoryCount ? kCategoryNames[category] : 0;
}

uint32_t DatabaseFlagsAndStatistics::GetPlayLogContentsCount(uint32_t category) {
  return category < kPlayLogCategoryCount ? kCategorySizes[category] : 0;
}

uint32_t DatabaseFlagsAndStatistics::GetPlayLogContentsTextId(uint32_t category, uint32_t entry) {
  return category < kPlayLogCategoryCount && entry < kCategorySizes[category] ? kCategoryEntries[category][entry] : 0;
}

uint32_t DatabaseFlagsAndStatistics::GetPlayLogValueFormat(uint32_t category, uint32_t entry) {
  return category == 0 && (entry == 0 || entry == 7 || entry == 8 || entry == 9) ? 1 : 0;
}

uint32_t DatabaseFlagsAndStatistics::GetPlayLogValue(uint32_t category, uint32_t entry) const {
  if (category != 0 || entry >= std::size(kCategory0Statistics) || kCategory0Statistics[entry] == 0) return 0;
  return GetPlayLogStat(kCategory0Statistics[entry]);
}

const StatisticThreshold* StatisticThresholds(uint32_t* count) {
  *count = static_cast<uint32_t>(std::size(kThresholds));
  return kThresholds;
}

void DatabaseFlagsAndStatistics::RaiseStatisticLocked(uint32_t kind, uint32_t value) {
  if (kind >= UserDataForPlayLog::kValueCount) return;
  uint32_t& slot = save_data_.slot_data().play_log.values[kind];
  const uint32_t before = slot;
  if (value <= before) return;
  slot = value;
  for (const StatisticThreshold& t : kThresholds) {
    if (t.kind != kind || before >= t.threshold || value < t.threshold) continue;
    if (qor::system::Achievement* service = qor::system::GetAchievementService()) service->Unlock(t.achievement);
  }
}

void DatabaseFlagsAndStatistics::AddStatisticLocked(uint32_t kind, uint32_t amount) {
  if (kind >= UserDataForPlayLog::kValueCount || amount == 0) return;
  const uint32_t before = save_data_.slot_data().play_log.values[kind];
  RaiseStatisticLocked(kind, amount > UINT32_MAX - before ? UINT32_MAX : before + amount);
}

void DatabaseFlagsAndStatistics::NotifyStatistic(uint32_t kind) {
  KarmaTriggerHooks* hooks = karma_hooks_.load(std::memory_order_acquire);
  if (hooks == nullptr) return;
  switch (kind) {
    case kStatLongestExtraMode:
    case kStatLongestAirTime: hooks->OnTrigger1And2(); break;
    case kStatTotalExtraMode: hooks->OnTrigger3(); break;
    case kStatStatistic15: hooks->OnTrigger4(); break;
    case kStatTravelDistance: hooks->OnTrigger5(); break;
    default: break;
  }
}

void DatabaseFlagsAndStatistics::AddPlayStatistic(uint32_t kind, uint32_t amount) {
  {
    Scope scope(lock_);
    AddStatisticLocked(kind, amount);
  }
  NotifyStatistic(kind);
}

uint32_t DatabaseFlagsAndStatistics::GetPlayLogStat(uint32_t kind) const {
  Scope scope(lock_);
  return kind < UserDataForPlayLog::kValueCount ? save_data_.slot_data().play_log.values[kind] : 0;
}

uint32_t DatabaseFlagsAndStatistics::GetPlayLogSummaryValue() const {
  Scope scope(lock_);
  const UserDataForPlayLog& log = save_data_.slot_data().play_log;
  uint64_t sum = 0;
  for (const uint32_t kind : kCountingStatistics) sum += log.values[kind];
  return static_cast<uint32_t>(std::min<uint64_t>(sum, UINT32_MAX));
}

void DatabaseFlagsAndStatistics::RecordAirTime(uint32_t ms) {
  {
    Scope scope(lock_);
    RaiseStatisticLocked(kStatLongestAirTime, ms);
  }
  NotifyStatistic(kStatLongestAirTime);
}

void DatabaseFlagsAndStatistics::RecordExtraModeTime(uint32_t ms) {
  {
    Scope scope(lock_);
    RaiseStatisticLocked(kStatLongestExtraMode, ms);
    AddStatisticLocked(kStatTotalExtraMode, ms);
  }
  NotifyStatistic(kStatLongestExtraMode);
  NotifyStatistic(kStatTotalExtraMode);
}

void DatabaseFlagsAndStatistics::AddTravelDistance(uint32_t hundredths) {
  {
    Scope scope(lock_);
    AddStatisticLocked(kStatTravelDistance, hundredths);
  }
  NotifyStatistic(kStatTravelDistance);
}

PlayerFactors DatabaseTables::player_factors() const {
  Scope scope(lock_);
  return player_factors_;
}

}  // namespace app::system

namespace app::system {

void DatabaseFlagsAndStatistics::SetPlayerLocation(const float position[3], float yaw, uint32_t stage_id) {
  Scope hold(lock_);
  UserDataForGeneralPurpose& general = save_data_.slot_data().general;
  for (int i = 0; i < 3; ++i) general.retire_position[i] = position[i];
  general.retire_direction = yaw;
  general.retire_stage = stage_id;
  general.current_stage = stage_id;
}

void DatabaseFlagsAndStatistics::StorePlayLogIds(const uint32_t* first, uint32_t first_count,
                                                 const uint32_t* second, uint32_t second_count) {
  Scope hold(lock_);
  UserDataForPlayLog& log = save_data_.slot_data().play_log;
  log.first_id_count = first != nullptr ? std::min(first_count, UserDataForPlayLog::kIdListCapacity) : 0;
  std::copy_n(first, log.first_id_count, log.first_ids);
  log.second_id_count = second != nullptr ? std::min(second_count, UserDataForPlayLog::kIdListCapacity) : 0;
  std::copy_n(second, log.second_id_count, log.second_ids);
}

}  // namespace app::system
