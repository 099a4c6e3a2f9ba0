#pragma once
// The database's parameter tables: 32 indexed tables that callers load and release by
// index, and the resident tables the database loads itself and keeps for its life.
// Each is "<name>.qarc" in the parameter folder; an index without a name stays empty.
#include <cstdint>

namespace app::system {

inline constexpr uint32_t kParamTableCount = 32;
inline constexpr uint32_t kParamTableFolder = 8;  // "param"

enum ParamTableIndex : uint32_t {
  kLandingParam = 1,
  kStageBaseParam = 2,
  kStageGimmickBaseParam = 3,
  kStageLocationParam = 4,
  kPlayableParam = 6,
  kCameraParam = 7,
  kCameraTargetParam = 8,
  kCharacterSenseParam = 15,
  kCharacterController = 16,
  kRewardParam = 22,
  kPirateKarmaAchievementParam = 27,
  kBattleTalkConditionParam = 28,
};

// The name of indexed table `index`, null for an unnamed index or one of 32 or more.
const char* ParamTableName(uint32_t index);

enum class ResidentTable : uint32_t {
  kGameSystemParam,
  kItemParam,
  kTutorialParam,
  kKeyboardInformationParam,
  kScenarioSummaryParam,
  kCharacterAbilityParam,
  kAccessoryAbilityParam,
  kAccessoryPerformanceParam,
  kExchangeItemRecipeParam,
  kExplorationRecipeParam,
  kFastTravelParam,
  kPirateKarmaCategoryParam,
  kCharacterFormParam,  // one record per character form, keyed by form id
  kCharacterFormList,   // one entry per character data id: profile id, then a word per form
  kGameFlag,            // the game flag ids
  kTreasureParam,       // the map areas' treasures
  kMissionParam,        // per scenario id, an archive of that scenario's mission records (our own)
  kCount
};
inline constexpr uint32_t kResidentTableCount = static_cast<uint32_t>(ResidentTable::kCount);

const char* ResidentTableName(ResidentTable table);

}  // namespace app::system
