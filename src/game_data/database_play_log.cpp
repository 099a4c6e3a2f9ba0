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

}  // namespace

const StatisticThreshold* StatisticThresholds(uint32_t* count) {
  *count = static_cast<uint32_t>(std::size(kThresholds));
  return kThresholds;
}

void Database::RaiseStatisticLocked(uint32_t kind, uint32_t value) {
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

void Database::AddStatisticLocked(uint32_t kind, uint32_t amount) {
  if (kind >= UserDataForPlayLog::kValueCount || amount == 0) return;
  const uint32_t before = save_data_.slot_data().play_log.values[kind];
  RaiseStatisticLocked(kind, amount > UINT32_MAX - before ? UINT32_MAX : before + amount);
}

void Database::NotifyStatistic(uint32_t kind) {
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

void Database::AddPlayStatistic(uint32_t kind, uint32_t amount) {
  {
    Scope scope(lock_);
    AddStatisticLocked(kind, amount);
  }
  NotifyStatistic(kind);
}

uint32_t Database::GetPlayLogStat(uint32_t kind) const {
  Scope scope(lock_);
  return kind < UserDataForPlayLog::kValueCount ? save_data_.slot_data().play_log.values[kind] : 0;
}

void Database::RecordAirTime(uint32_t ms) {
  {
    Scope scope(lock_);
    RaiseStatisticLocked(kStatLongestAirTime, ms);
  }
  NotifyStatistic(kStatLongestAirTime);
}

void Database::RecordExtraModeTime(uint32_t ms) {
  {
    Scope scope(lock_);
    RaiseStatisticLocked(kStatLongestExtraMode, ms);
    AddStatisticLocked(kStatTotalExtraMode, ms);
  }
  NotifyStatistic(kStatLongestExtraMode);
  NotifyStatistic(kStatTotalExtraMode);
}

void Database::AddTravelDistance(uint32_t hundredths) {
  {
    Scope scope(lock_);
    AddStatisticLocked(kStatTravelDistance, hundredths);
  }
  NotifyStatistic(kStatTravelDistance);
}

PlayerFactors Database::player_factors() const {
  Scope scope(lock_);
  return player_factors_;
}

}  // namespace app::system
