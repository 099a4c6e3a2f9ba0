#pragma once
// Kinds of the play statistics kept in the PlayLog section, and the achievements that
// reaching a statistic's threshold unlocks.
#include <cstdint>

namespace app::system {

enum PlayStatistic : uint32_t {
  kStatTravelDistance = 1,    // hundredths of a metre
  kStatLongestExtraMode = 5,  // ms
  kStatLongestAirTime = 6,    // ms
  kStatTotalExtraMode = 7,    // ms
  kStatBreaks = 8,
  kStatItemsObtained = 10,
  kStatRewardsTaken = 14,
  kStatStatistic15 = 15,
  kStatEnemyDefeats = 16,
};

struct StatisticThreshold {
  uint32_t kind;
  uint32_t threshold;
  uint32_t achievement;
};

// The fixed threshold table; a statistic reaching a threshold unlocks its achievement.
const StatisticThreshold* StatisticThresholds(uint32_t* count);

}  // namespace app::system
