#pragma once
// Database family: missions, talks, game records, enemy counters, challenges, the
// mission lists and the climax entries. Built on DatabaseCrafting.
#include <atomic>
#include <cstdint>
#include <vector>

#include "game_data/database_crafting.h"
#include "game_data/mission_records.h"

namespace app::system {

class DatabaseMissions : public DatabaseCrafting {
 public:
  // Missions, talks and challenges (the Mission and GameRecord sections); each takes
  // the lock. Lists are bounded by their sections: a full list takes nothing more.
  bool AddClearedMission(uint32_t id);
  void RemoveClearedMission(uint32_t id);
  bool IsMissionCleared(uint32_t id) const;
  static constexpr uint32_t kTalkPlayCountCap = 99;
  static constexpr uint32_t kRecordTalkPlayed = 1;
  static constexpr uint32_t kRecordTalkPlayedClean = 2;
  static constexpr uint32_t kRecordDefeatedGroup = 4;
  // Sets the talk's played record (and, for result 0, its second one), counts the play
  // (at most 99) and tells the mission hooks.
  void RecordTalkPlayed(uint32_t talk_id, uint32_t result);
  uint32_t GetTalkPlayCount(uint32_t talk_id) const;
  bool IsGameRecordSet(uint32_t kind, uint32_t id) const;
  void RecordEnemyGroupDefeat(uint32_t group_id);
  // Enemy counters are game records of kind base | counter kind << 8: defeats and
  // attacks, each counted per enemy key and per counter kind (below 8; the attack
  // kind, 0 for plain defeats). Counts saturate.
  static constexpr uint32_t kRecordEnemyDefeat = 5;
  static constexpr uint32_t kRecordEnemyAttack = 6;
  static constexpr uint32_t kEnemyCounterKinds = 8;
  // Counts a defeat of the enemy of counter kind `kind` (its record and the defeat
  // statistic), then tells the karma hooks (with the record's index) and shows the
  // world's notification. A kind of 8 or more counts only the statistic.
  void RecordEnemyDefeat(uint32_t enemy_key, uint32_t second_id, uint32_t kind);
  // Counts an attack of counter kind `kind` on the enemy, then tells the karma hooks.
  void RecordEnemyAttack(uint32_t enemy_key, uint32_t kind);
  uint32_t GetEnemyDefeatCount(uint32_t enemy_key, uint32_t kind) const;
  uint32_t GetEnemyDefeatCount(uint32_t enemy_key) const { return GetEnemyDefeatCount(enemy_key, 0); }
  uint32_t GetEnemyAttackCount(uint32_t enemy_key, uint32_t kind) const;
  // The defeats of counter kind `kind` over every enemy, saturating.
  uint32_t GetPlayLogTotal(uint32_t kind) const;
  // The defeats of counter kind `kind` of the enemy whose defeat record has index
  // `record` (as the karma hooks are told it); 0 for an index without a defeat record.
  uint32_t GetPlayLogRecordCount(uint32_t record, uint32_t kind) const;
  // The scenario's mission records and mission-accept records, handed over by the
  // mission data while it is loaded (the views stay valid until replaced; an empty
  // list clears them). Each takes the lock.
  void SetMissionRecords(const ParamView* records, uint32_t count);
  uint32_t GetMissionRecordCount() const;
  MissionRecordView GetMissionRecord(uint32_t i) const;
  // Points the mission list at the records the resident table "mission_param" holds for
  // `scenario_id` (our own source of them: under each scenario id a key-sorted archive of
  // that scenario's mission records); a scenario without an entry, or whose entry is not
  // an archive, has none. Answers the records listed.
  uint32_t SelectScenarioMissionRecords(uint32_t scenario_id);
  void SetMissionAcceptRecords(const ParamView* records, uint32_t count);
  uint32_t GetMissionAcceptRecordCount() const;
  // While this flag is set only accept records with their first marker byte set show.
  static constexpr uint32_t kAcceptMarkedOnlyFlag = 0x7CE17145u;
  // Record i (below the count) when its exclusion flag is not set, each required flag
  // is 0 or set, and the marked-only rule lets it show; else an empty view.
  MissionAcceptParam GetMissionAcceptRecord(uint32_t i) const;
  // In the main scenario (the scenario id is the hero's hash), a mission whose record
  // counts for completion joins the completion set; the set's size reaching 1, 20 and
  // 100 unlocks the completion achievements. True when the set grew.
  bool RecordMissionCompletion(uint32_t mission_code);
  static constexpr uint32_t kMissionCompletionAchievements[3][2] = {{1, 3}, {20, 23}, {100, 24}};
  uint32_t GetCompletedMissionCount() const;

  // Answers of the world hooks; false without them.
  bool IsFieldMenuOpen() const;
  bool IsInRetirableMission() const;
  // Keeps a non-zero score of a non-zero kind in the mission's best five.
  void RecordChallengeResult(uint32_t mission_code, uint32_t kind, uint32_t score);
  // The kind's value format; *new_record is 1 unless a stored result of the same kind
  // is at least as good.
  uint32_t LookupChallengeRecord(uint8_t* new_record, uint32_t mission_code, uint32_t kind, uint32_t score) const;
  // Day stamps of challenge results; tests replace the source.
  using DateSource = uint32_t (*)();
  void set_date_source(DateSource source) { date_source_.store(source, std::memory_order_release); }

  // The mission climax file's entries as the mission data hands them over when the
  // game is cleared. Our own form until the missions define theirs: game records
  // {kind, id, count}. Clears the mission marker (the work record), then raises each
  // entry's record to at least its count, adding it when missing; entries with kind or
  // id 0 are skipped and a full record section takes no more. Returns the entries
  // applied.
  struct ClimaxEntry {
    uint32_t kind;
    uint32_t id;
    uint32_t count;
  };
  uint32_t ApplyClimaxEntries(const ClimaxEntry* entries, uint32_t count);
  // The climax file's image: a little-endian u32 count, then that many entries of three
  // little-endian u32 words. An image too short for its count, or null, gives no entries.
  static std::vector<ClimaxEntry> ReadClimaxFile(const uint8_t* bytes, uint64_t size);

 protected:
  explicit DatabaseMissions(qor::memory::AllocatorBase* memory) : DatabaseCrafting(memory) {}
  ~DatabaseMissions() = default;

  std::atomic<DateSource> date_source_{nullptr};
  std::vector<MissionRecordView> mission_records_;
  std::vector<MissionAcceptParam> accept_records_;
  GameRecord* FindRecordLocked(uint32_t kind, uint32_t id);
  GameRecord* AddRecordLocked(uint32_t kind, uint32_t id);
  // Lock held: adds one to the enemy counter; the record's index, -1 when none.
  int32_t CountEnemyLocked(uint32_t base, uint32_t enemy_key, uint32_t kind);
  uint32_t EnemyCount(uint32_t base, uint32_t enemy_key, uint32_t kind) const;
};

}  // namespace app::system
