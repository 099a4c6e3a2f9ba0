#pragma once
// The parameter database's core: its re-entrant lock, the 32 indexed parameter tables
// that callers load, release and hold, the resident tables it loads itself, typed
// record look-ups, the saved game and the higher subsystems' hooks. The record
// families build on it in turn; Database (database.h) is the one class callers use.
//
// Locking: table requests and the per-frame update take the database's re-entrant
// lock; record look-ups of a loaded table and flag tests and changes are lock-free.
// Callers that need several operations to agree hold lock() around them.
#include <atomic>
#include <cstdint>

#include "game_data/flag_table.h"
#include "game_data/game_record_hooks.h"
#include "game_data/item_records.h"
#include "game_data/param_records.h"
#include "game_data/param_table_index.h"
#include "game_data/param_table_store.h"
#include "game_data/save_data.h"
#include "runtime/async/critical_section.h"

namespace qor::memory {
class AllocatorBase;
}

namespace app::system {

class DatabaseTables {
 public:
  static constexpr uint32_t kLockSpinCount = 4000;
  // Keys of the three controller graph sub-tables of "character_controller".
  static constexpr uint32_t kBattleGraphKey = 0x13991734u;
  static constexpr uint32_t kCalmGraphKey = 0x8e9dab6au;
  static constexpr uint32_t kFellowGraphKey = 0x22845cd1u;
  // Columns of a "keyboard_information_param" record.
  static constexpr uint32_t kKeyboardTextureColumn = 0;
  static constexpr uint32_t kKeyboardLabelColumn = 2;

  qor::async::CriticalSection& lock() { return lock_; }
  bool loaded() const { return loaded_.load(std::memory_order_acquire) != 0; }
  // The first resident table that failed to load, null when none has.
  const char* failed_resident_table() const { return failed_resident_.load(std::memory_order_acquire); }

  // Indexed tables 0-31; other indices and unnamed tables are ignored.
  void LoadParamTable(uint32_t index);
  void ReleaseParamTable(uint32_t index);
  void LoadParamTables(const uint32_t* list, uint32_t count);
  void ReleaseParamTables(const uint32_t* list, uint32_t count);
  bool IsParamTableLoading(uint32_t index);
  bool AreParamTablesLoading(const uint32_t* list, uint32_t count);
  // One hold more or fewer on each listed table; the next Update loads held tables and
  // releases those that nothing loads or holds any more.
  void RetainParamTables(const uint32_t* list, uint32_t count);
  void DropParamTables(const uint32_t* list, uint32_t count);
  bool table_set_requested() const { return table_set_request_.load(std::memory_order_acquire) != 0; }

  // The record `id` of indexed table `table`; null for id 0, a table of 32 or more,
  // a table not loaded, or an id the table lacks.
  const void* FindParamRecord(uint32_t table, uint32_t id, uint32_t* size = nullptr) const;
  ParamView FindParamView(uint32_t table, uint32_t id) const;
  // The record `id` of a resident table.
  ParamView FindResidentRecord(ResidentTable table, uint32_t id) const;
  // The reader of a loaded table, null otherwise.
  const qor::util::ArchiveReader* FindParamTable(uint32_t table) const;
  const qor::util::ArchiveReader* FindResidentTable(ResidentTable table) const;

  StageBaseParam GetStageBaseParam(uint32_t stage_id) const;
  ParamView GetStageGimmickBaseParam(uint32_t id) const;
  ParamView GetStageLocationParam(uint32_t id) const;
  ParamView GetPlayableParam(uint32_t id) const;
  ParamView GetCameraParam(uint32_t id) const;
  CameraTargetParam GetCameraTargetParam(uint32_t id) const;
  ParamView GetCharacterSenseParam(uint32_t id) const;
  // Records of the controller graph sub-tables of table 16.
  ParamView GetBattleControllerGraph(uint32_t id) const;
  ParamView GetCalmControllerGraph(uint32_t id) const;
  ParamView GetFellowControllerGraph(uint32_t id) const;
  // The achievement archive image of a karma category (table 27).
  ParamView GetPirateKarmaAchievementParam(uint32_t category_id) const;

  GameSystemParams GetGameSystemParams() const;
  // The scenario's mode word (0 in the main scenario's plain play), under the lock.
  uint32_t GetModeWord() const {
    qor::async::ScopedCriticalSection scope(lock_);
    return save_data_.mode_word;
  }
  ItemParam GetItemParam(uint32_t item_id) const;
  TutorialParam GetTutorialParam(uint32_t id) const;
  AccessoryAbilityParam GetAccessoryAbilityParam(uint32_t id) const;
  ParamView GetAccessoryPerformanceParam(uint32_t item_id) const;
  ParamView GetScenarioSummaryParam(uint32_t playable_id) const;
  CharacterFormParams GetCharacterFormParams(uint32_t form_id) const;
  // The archive image of "character_ability_param", handed to the ability manager.
  ParamView GetCharacterAbilityParam() const;
  const qor::util::ArchiveReader* GetPirateKarmaCategoryParam() const;
  // The character form list: entry i's data (profile id, then a word per form) and key
  // (character data id).
  uint32_t GetFormTableCount() const;
  ParamView GetFormTableEntry(uint32_t i) const;
  uint32_t GetFormTableKey(uint32_t i) const;
  // Column `column` of the "keyboard_information_param" record of a key index; 0 when
  // there is none. The records hold one display value per input-device word (the
  // sample: column 0 the key's icon texture id, column 2 its label message id);
  // Database::FindKeyboardInformation picks the column.
  uint32_t FindKeyboardInformationColumn(uint32_t column, uint32_t key) const;

  // The saved game: sections, scenario and slot words, save and load.
  SaveData& save_data() { return save_data_; }
  const SaveData& save_data() const { return save_data_; }
  // The user's settings record (the saved System section) has a current word, and Update
  // copies it into the applied word; the scripts wait until the two agree. Our own design
  // of the word: a count the options family raises with each change of the section, so a
  // script that changed a setting goes on once the next Update has taken it over.
  void RaiseSettingsWord() { settings_word_.fetch_add(1, std::memory_order_acq_rel); }
  bool IsSettingsWordApplied() const {
    return settings_word_.load(std::memory_order_acquire) == applied_settings_word_.load(std::memory_order_acquire);
  }
  void RequestLoad() { save_data_.RequestLoad(); }
  void RequestAutoSave(bool pick_slot) { save_data_.RequestAutoSave(pick_slot); }
  void RequestSlotSave() { save_data_.RequestSlotSave(); }
  void RequestRemoveUserData() { save_data_.RequestRemoveUserData(); }
  bool IsBusy() const { return save_data_.IsBusy(); }
  void ResetUserData() { save_data_.ResetUserData(); }
  void ResetGameState() { save_data_.ResetGameState(); }
  void SetScenario(uint32_t index) { save_data_.SetScenario(index); }
  void BuildSlotLists() { save_data_.BuildSlotLists(); }
  void ClearGameScenario() { save_data_.ClearGameScenario(); }
  bool HasContinueSlot() const { return save_data_.HasContinueSlot(); }
  bool IsEulaAgreed() const { return save_data_.IsEulaAgreed(); }

  // Higher subsystems' hooks; null removes them.
  void SetKarmaTriggerHooks(KarmaTriggerHooks* hooks) { karma_hooks_.store(hooks, std::memory_order_release); }
  void SetMissionEventHooks(MissionEventHooks* hooks) { mission_hooks_.store(hooks, std::memory_order_release); }
  void SetWorldQueryHooks(WorldQueryHooks* hooks) { world_hooks_.store(hooks, std::memory_order_release); }
  void SetPlayerStatusSource(PlayerStatusSource* source) { player_source_.store(source, std::memory_order_release); }
  // Mirrored from the player status source by Update; neutral without one.
  PlayerFactors player_factors() const;

 protected:
  // Requests the resident tables; loaded() turns true once all have arrived.
  explicit DatabaseTables(qor::memory::AllocatorBase* memory);
  ~DatabaseTables();
  DatabaseTables(const DatabaseTables&) = delete;
  DatabaseTables& operator=(const DatabaseTables&) = delete;
  // Lock held: finishes arriving resident tables and builds the flag table once all have.
  void PollResident();
  // The scenario table comes with the data (our own place for it): record 4 of
  // "game_system_param", the four scenario ids in index order (0 for none). A table
  // without that record keeps the built-in ids.
  static constexpr uint32_t kScenarioTableKey = 4;
  void ApplyScenarioTable();

  // Look-ups of a table still arriving poll it under the lock.
  mutable qor::async::CriticalSection lock_{kLockSpinCount};
  mutable ParamTableStore tables_;
  mutable ParamTableStore resident_;
  FlagTable flags_;
  std::atomic<uint8_t> loaded_{0};
  std::atomic<uint8_t> table_set_request_{0};
  std::atomic<uint8_t> talk_in_progress_{0};
  std::atomic<uint32_t> flag_change_copy_{0};
  std::atomic<uint32_t> settings_word_{0};
  std::atomic<uint32_t> applied_settings_word_{0};
  std::atomic<const char*> failed_resident_{nullptr};
  SaveData save_data_{lock_, &flags_};
  std::atomic<KarmaTriggerHooks*> karma_hooks_{nullptr};
  std::atomic<MissionEventHooks*> mission_hooks_{nullptr};
  std::atomic<PlayerStatusSource*> player_source_{nullptr};
  std::atomic<WorldQueryHooks*> world_hooks_{nullptr};
  PlayerFactors player_factors_;

 private:
  static const char* ResidentSlotName(uint32_t slot);
  const qor::util::ArchiveReader* Table(ParamTableStore& store, uint32_t slot) const;
  ParamView FindIn(const qor::util::ArchiveReader* table, uint32_t id) const;
  ParamView FindGraph(uint32_t key, uint32_t id) const;
};

}  // namespace app::system
