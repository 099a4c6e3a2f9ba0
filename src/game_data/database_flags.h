#pragma once
// Database family: game flags, play statistics and the play-record screen, karma
// achievements and learned abilities. Built on DatabaseTables.
#include <atomic>
#include <cstdint>

#include "game_data/database_tables.h"
#include "game_data/play_statistics.h"

namespace app::system {

class DatabaseFlagsAndStatistics : public DatabaseTables {
 public:
  // Game flags; id 0 and ids the flag table lacks test false and change nothing.
  bool IsGameFlagSet(uint32_t id) const { return flags_.IsSet(id); }
  void SetGameFlag(uint32_t id) { flags_.Set(id); }
  void ClearGameFlag(uint32_t id) { flags_.Clear(id); }
  // Sets the flag and unlocks the achievement the flag file pairs with it.
  void SetGameFlagAndUnlock(uint32_t id);
  // Tests indexed flag 0-7 of the flag file.
  bool IsIndexedGameFlagSet(uint32_t index) const { return flags_.IsSet(flags_.IndexedId(index)); }
  const FlagTable& flag_table() const { return flags_; }
  // Moves on every flag change.
  uint32_t game_flag_change_counter() const { return flags_.change_counter(); }
  // The counter as of the last Update that ran outside a talk.
  uint32_t game_flag_change_count() const { return flag_change_copy_.load(std::memory_order_acquire); }
  // Raised by the talk flow; cleared by the talk flow and by the game world's destruction.
  void set_talk_in_progress(bool on) { talk_in_progress_.store(on ? 1 : 0, std::memory_order_release); }
  bool talk_in_progress() const { return talk_in_progress_.load(std::memory_order_acquire) != 0; }

  // Play statistics (the PlayLog section), saturating. Crossing an achievement
  // threshold unlocks it once.
  void AddPlayStatistic(uint32_t kind, uint32_t amount);
  uint32_t GetPlayLogStat(uint32_t kind) const;
  // The play log's summary value, which the karma achievements of trigger 7 compare
  // with their thresholds after an item is recorded. Our own definition: the sum of
  // the play log's counting statistics (breaks, items obtained, rewards taken,
  // statistic 15 and enemy defeats; not the distance or the times), saturating.
  uint32_t GetPlayLogSummaryValue() const;
  void RecordAirTime(uint32_t ms);
  void RecordExtraModeTime(uint32_t ms);
  void AddTravelDistance(uint32_t hundredths);

  // The play-record screen: three categories of 11, 17 and 5 entries with fixed name
  // message ids; indices outside the tables answer 0.
  static constexpr uint32_t kPlayLogCategoryCount = 3;
  static uint32_t GetPlayLogCategoryTextId(uint32_t category);
  static uint32_t GetPlayLogContentsCount(uint32_t category);
  static uint32_t GetPlayLogContentsTextId(uint32_t category, uint32_t entry);
  static uint32_t GetPlayLogValueFormat(uint32_t category, uint32_t entry);
  // The entry's value from the PlayLog section; 0 for entries without a statistic.
  uint32_t GetPlayLogValue(uint32_t category, uint32_t entry) const;

  // Abilities (the CharacterAbility section).
  bool IsAbilityLearned(uint32_t id) const;
  // Inserts into the sorted learned list; learning the last of `learnable` abilities
  // unlocks the completion achievement. False when already learned or the list is full.
  bool AddLearnedAbility(uint32_t id, uint32_t learnable);
  static constexpr uint32_t kAllAbilitiesAchievement = 36;
  // The caller holds lock() (checked in debug builds).
  uint32_t GetAbilityPoints() const;
  void AddAbilityPoints(uint32_t points);
  void SubtractAbilityPoints(uint32_t points);

  // Karma: unlocks achievements 13, 14 and 15 at an overall karma of 10, 50 and 100,
  // and 16 for a complete category, only while the mode word is the hero's hash.
  void ReportKarmaAchievements(uint32_t overall, bool category_complete);
  // The playable hero's behaviour-type hash, given by the actor layer at start-up.
  void set_hero_behaviour_hash(uint32_t hash) { hero_hash_.store(hash, std::memory_order_release); }
  uint32_t hero_behaviour_hash() const { return hero_hash_.load(std::memory_order_acquire); }

  // Under the lock: the saved player record's position, yaw and stage, and the current
  // stage id, for the next save.
  void SetPlayerLocation(const float position[3], float yaw, uint32_t stage_id);
  // Under the lock: the karma achievements' ids of its two bit sets into the play log;
  // lists longer than the section holds keep their first entries.
  void StorePlayLogIds(const uint32_t* first, uint32_t first_count, const uint32_t* second,
                       uint32_t second_count);

 protected:
  explicit DatabaseFlagsAndStatistics(qor::memory::AllocatorBase* memory) : DatabaseTables(memory) {}
  ~DatabaseFlagsAndStatistics() = default;

  // Lock held: adds to a statistic and unlocks the thresholds it crosses.
  void AddStatisticLocked(uint32_t kind, uint32_t amount);
  void RaiseStatisticLocked(uint32_t kind, uint32_t value);
  void NotifyStatistic(uint32_t kind);
  std::atomic<uint32_t> hero_hash_{0};
};

}  // namespace app::system
