#include "platform/achievement_names.h"

#include <algorithm>
#include <cstring>

namespace {

// Index i holds the name of achievement id i + 1.
constexpr const char* kNames[kAchievementCount] = {
    "ACH_FIRST_STEPS", "ACH_CITY_ARRIVAL", "ACH_FIRST_MISSION", "ACH_STORY_CHAPTER_1",
    "ACH_STORY_CHAPTER_2", "ACH_STORY_CHAPTER_3", "ACH_STORY_CHAPTER_4", "ACH_STORY_CHAPTER_5",
    "ACH_STORY_COMPLETE", "ACH_HARD_COMPLETE", "ACH_ALL_COSTUMES", "ACH_ALL_PHOTOS",
    "ACH_ALL_MUSIC", "ACH_TALK_MASTER", "ACH_KARMA_LIGHT", "ACH_KARMA_DARK",
    "ACH_COMBO_50", "ACH_COMBO_100", "ACH_AERIAL_ACE", "ACH_PERFECT_DODGE",
    "ACH_TREASURE_10", "ACH_TREASURE_ALL", "ACH_SIDE_QUEST_10", "ACH_SIDE_QUEST_ALL",
    "ACH_MAP_EXPLORER", "ACH_HIGH_JUMP", "ACH_LONG_FALL", "ACH_SPEED_RUNNER",
    "ACH_NO_DAMAGE_BOSS", "ACH_BOSS_1", "ACH_BOSS_2", "ACH_BOSS_3",
    "ACH_BOSS_4", "ACH_BOSS_5", "ACH_FINAL_BOSS", "ACH_STUNT_MASTER",
    "ACH_SHOP_REGULAR", "ACH_PHOTOGRAPHER", "ACH_CHALLENGE_BRONZE", "ACH_CHALLENGE_SILVER",
    "ACH_CHALLENGE_GOLD", "ACH_ADDON_EPISODE", "ACH_ALL_ACHIEVEMENTS",
};

}  // namespace

void GetAchievementApiName(uint32_t achievement_id, char* out, uint32_t capacity) {
  if (achievement_id < 1 || achievement_id > kAchievementCount || !out || capacity == 0) return;
  const char* name = kNames[achievement_id - 1];
  const size_t n = std::min<size_t>(std::strlen(name), capacity - 1);
  std::memcpy(out, name, n);
  out[n] = '\0';
}
