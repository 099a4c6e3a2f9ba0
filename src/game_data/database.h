#pragma once
// The parameter database: the 32 indexed parameter tables that callers load, release
// and hold, the resident tables it loads itself, typed record look-ups and the game
// flags. One per game, created by the root layer; its ticker runs Update in phase 2.
//
// Locking: table requests and the per-frame update take the database's re-entrant
// lock; record look-ups of a loaded table and flag tests and changes are lock-free.
// Callers that need several operations to agree hold lock() around them.
#include <atomic>
#include <cassert>
#include <cstdint>
#include <memory>
#include <vector>

#include "game_data/flag_table.h"
#include "game_data/game_record_hooks.h"
#include "game_data/inventory_list.h"
#include "game_data/item_records.h"
#include "game_data/mission_records.h"
#include "game_data/param_records.h"
#include "game_data/param_table_index.h"
#include "game_data/param_table_store.h"
#include "game_data/play_statistics.h"
#include "game_data/recipe_records.h"
#include "game_data/save_data.h"
#include "runtime/async/critical_section.h"

namespace qor::memory {
class AllocatorBase;
}

namespace app::system {

class Database {
 public:
  static constexpr uint32_t kLockSpinCount = 4000;
  // Keys of the three controller graph sub-tables of "character_controller".
  static constexpr uint32_t kBattleGraphKey = 0x13991734u;
  static constexpr uint32_t kCalmGraphKey = 0x8e9dab6au;
  static constexpr uint32_t kFellowGraphKey = 0x22845cd1u;
  // Columns of a "keyboard_information_param" record.
  static constexpr uint32_t kKeyboardTextureColumn = 0;
  static constexpr uint32_t kKeyboardLabelColumn = 2;

  // Requests the resident tables; loaded() turns true once all have arrived.
  explicit Database(qor::memory::AllocatorBase* memory);
  // Releases every table; the caller frees the memory.
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Per-frame step: finishes arriving tables, applies the table-set request and copies
  // the game-flag change counter unless a talk is in progress.
  void Update();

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
  // Column `kind` (0 texture id, 2 label id, ...) of the "keyboard_information_param"
  // record of a key code; 0 when there is none.
  uint32_t FindKeyboardInformation(uint32_t kind, uint32_t value) const;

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

  // The saved game: sections, scenario and slot words, save and load.
  SaveData& save_data() { return save_data_; }
  const SaveData& save_data() const { return save_data_; }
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

  // Input kind: the device last used (0 pad, 2 mouse and keyboard) and the key layout.
  uint32_t GetInputDeviceType() const { return input_device_.load(std::memory_order_acquire); }
  uint32_t GetMenuState() const { return GetInputDeviceType(); }
  // Stores the kind and maps the keyboard language to a key-layout index.
  void SetInputKind(uint32_t kind, uint32_t keyboard_language);
  uint32_t key_layout() const { return key_layout_.load(std::memory_order_acquire); }
  // Whether any input bound on device row 0-2 (pad, mouse, keyboard) of the key
  // tables was pressed this frame.
  bool HasAnyInputBinding(uint32_t device) const;
  // Whether a code may go into the action, menu or photo table.
  bool IsAssignableActionKey(uint32_t device, uint32_t code) const;
  bool IsAssignableMenuKey(uint32_t device, uint32_t code) const;
  bool IsAssignablePhotoKey(uint32_t device, uint32_t code) const;
  bool IsActionKeySlotConfigurable(uint32_t device, uint32_t slot) const;
  static bool IsMenuKeySlotConfigurable(uint32_t device, uint32_t slot);
  static bool IsPhotoKeySlotConfigurable(uint32_t device, uint32_t slot);

  // Items (the ItemInventory section); each takes the lock. Counts stop at the item's
  // maximum (99999 when its record gives none); accessories also at the accessory
  // capacity. The item counter moves on every inventory change.
  // Mode 1 leaves out accessory copies that sit in an equipped slot; mode 0 counts all.
  uint32_t GetItemCount(uint32_t item_id, uint32_t mode) const;
  uint32_t GetItemCount(uint32_t item_id) const { return GetItemCount(item_id, 0); }
  // Adds copies; with `notice` a notice record goes to the reward queue (dropped when
  // the queue is full; the items are given all the same). Returns the count added.
  uint32_t GiveItem(uint32_t item_id, uint32_t count, bool notice);
  uint32_t AddItemCount(uint32_t item_id, uint32_t count) { return GiveItem(item_id, count, false); }
  // Takes copies of inventory list entry i (of the list built for `mask`); the last
  // copy removes the entry, taking an equipped accessory out of its slot first.
  void DiscardItems(uint32_t mask, uint32_t i, uint32_t count);
  // Gives one copy of every "item_param" item with the initial attribute that the
  // inventory does not hold (once per world, so a discarded starting item returns);
  // returns the number of items given.
  uint32_t GrantInitialItems();
  // Removes every item whose attributes include all of `bits`.
  void ClearItemsWithAttribute(uint32_t bits);
  uint32_t BuildInventoryList(uint32_t mask);
  void SortInventory(uint32_t order);
  // Inventory list entry i's count and item record; 0 and null outside the list.
  uint32_t GetInventoryItemCountAt(uint32_t i) const;
  ItemParam GetInventoryItemRecord(uint32_t i) const;
  uint32_t GetInventoryItemIdAt(uint32_t i) const;
  static uint32_t GetItemIconIndex(uint32_t category_bit, uint32_t variant);
  uint32_t item_counter() const { return item_counter_.load(std::memory_order_acquire); }
  uint32_t GetMoney() const;
  // The equip slot (0-2) of the accessory at inventory index `entry`, 3 when none.
  uint32_t GetAccessoryEquipSlot(uint32_t entry) const;
  bool IsAccessoryEquipped(uint32_t entry) const { return GetAccessoryEquipSlot(entry) < 3; }
  // Puts the accessory at inventory index `entry` into slot s (below 3), taking it out
  // of another slot it held; false for a bad entry, slot or a non-accessory.
  bool SetEquippedAccessory(uint32_t entry, uint32_t slot);

  // The "accessory_performance_param" record of the accessory at inventory index
  // `entry`, and those of the worn accessories by slot (empty views for empty slots).
  ParamView GetAccessoryRecord(uint32_t entry) const;
  uint32_t GetEquippedAccessories(ParamView out[3]) const;
  // Sum of the record's five (condition, value) pairs whose condition has bit `rank`
  // (0-4) set, held within the int32 range; 0 for other ranks.
  static int32_t SumValuesForRank(ParamView performance, uint32_t rank);

  // The accessory screen's preview cache: three preview slots (inventory indices)
  // being edited, and for each of the five status kinds the status value (the
  // player's status bonus plus the accessories') and the effect value (the
  // accessories' alone) of the worn and of the edited equipment. Values are
  // percentages: 100 plus the summed bonus, rounded. Each operation takes the lock.
  static constexpr uint32_t kAccessoryStatusKinds = 5;
  // False without a player status source (no player character); a second build
  // replaces the cache.
  bool BuildAccessoryPreviewCache();
  void ReleaseAccessoryPreviewCache();
  bool HasAccessoryPreviewCache() const;
  // With a cache: puts inventory entry `entry` (an accessory) into preview slot s
  // (below 3), taking it out of another slot unless a spare copy is held, or empties
  // slot s; then recomputes the preview values. Nothing without a cache or for a bad
  // entry or slot.
  void EquipAccessory(uint32_t entry, uint32_t slot);
  void UnequipAccessory(uint32_t slot);
  // With a cache: the preview slots become the worn accessories and the current values
  // the preview's.
  void ApplyAccessoryPreview();
  // The inventory index in preview slot s; kNotEquipped when empty, without a cache or
  // for s of 3 or more.
  uint32_t GetAccessoryPreviewSlot(uint32_t slot) const;
  // Value k (below 5) of the worn (status, effect) or edited (preview) equipment; 0
  // without a cache or for k of 5 or more.
  int32_t GetAccessoryStatusValue(uint32_t k) const;
  int32_t GetAccessoryEffectValue(uint32_t k) const;
  int32_t GetAccessoryPreviewStatusValue(uint32_t k) const;
  int32_t GetAccessoryPreviewEffectValue(uint32_t k) const;
  // Slot helpers over a three-slot array of inventory indices.
  static uint32_t CopiesInSlots(const uint32_t slots[3], uint32_t entry);

  // Rewards ("reward_param", table 22).
  struct ResolvedReward {
    uint32_t label_id = 0;
    uint32_t count = 0;
    ParamView record;
    // Entry i (below count), copied out of the record.
    RewardEntry entry(uint32_t i) const {
      const uint64_t at = 8 + uint64_t{i} * sizeof(RewardEntry);
      return {record.U32(at), record.U32(at + 4), record.U32(at + 8), record.U32(at + 12)};
    }
  };
  // The record's label, entry count and entries; empty when the record is missing or
  // its entry count does not fit the record.
  ResolvedReward ResolveReward(uint32_t reward_id) const;
  // Draws the record's entries with the calling thread's generator into memory from
  // `scratch`; null with *count 0 when the database is not loaded, the record is
  // missing or nothing was drawn.
  RewardEntry* DrawRewardEntries(uint32_t* count, uint32_t reward_id, float bonus,
                                 qor::memory::AllocatorBase* scratch) const;
  // Kind 1 gives items (with notices when asked), kind 2 adds money up to 99999.
  void GiveRewardEntries(const RewardEntry* entries, uint32_t count, bool notice);
  RewardEntryInfo GetRewardEntryInfo(const RewardEntry& entry) const;
  // Pops the oldest notice; the caller holds lock() (checked in debug builds).
  bool TakeReward(RewardEntry* out);
  static constexpr uint32_t kRewardQueueCapacity = 32;

  // Play statistics (the PlayLog section), saturating. Crossing an achievement
  // threshold unlocks it once.
  void AddPlayStatistic(uint32_t kind, uint32_t amount);
  uint32_t GetPlayLogStat(uint32_t kind) const;
  void RecordAirTime(uint32_t ms);
  void RecordExtraModeTime(uint32_t ms);
  void AddTravelDistance(uint32_t hundredths);

  // Crafting lists (kind 0 creation, 1 disassembly) and the exploration list share one
  // storage; reading one rebuilds it when the storage holds another or none. Each
  // takes the lock; entries outside the list answer null or 0.
  static constexpr uint32_t kRecipeCreation = 0;
  static constexpr uint32_t kRecipeDisassembly = 1;
  uint32_t GetRecipeListCount(uint32_t kind);
  ExchangeRecipeParam GetRecipeListEntry(uint32_t kind, uint32_t i);
  uint32_t GetRecipeListValue(uint32_t kind, uint32_t i);
  // Whether entry i cannot be made now: a material is short, or a product cannot be
  // taken (the item's maximum is held; for an accessory, no accessory space is left).
  bool IsRecipeBlocked(uint32_t kind, uint32_t i);
  // Draws one of the recipe's weighted products; without `preview` takes the materials
  // and adds the product. The product item id, 0 on failure (nothing changes then).
  uint32_t DrawExchangeResult(uint32_t recipe_item_id, uint32_t* amount, bool preview);
  // The recipes keyed by the item of inventory list entry i, or empty views.
  ExchangeRecipeParam FindExchangeRecipeForItem(uint32_t i) const;
  ExplorationRecipeParam FindExplorationRecipeForItem(uint32_t i) const;
  uint32_t GetExplorationRecipeCount();
  ExplorationRecipeParam GetExplorationRecipeEntry(uint32_t i);
  uint32_t GetExplorationRecipeValue(uint32_t i);
  ItemParam GetExplorationItemRecord(uint32_t i);
  // Forgets which list the shared storage holds (the menu closed).
  void ReleaseTemporaryLists();

  // Exploration (the PartyEvent section).
  static constexpr uint32_t kExplorationStates = 9;
  static constexpr uint32_t kExplorationHoursCap = 99;
  static bool IsExplorationMemberUsableFlag(uint32_t member, uint32_t* flag);
  bool IsExplorationMemberUsable(uint32_t member) const;
  void SetExplorationMember(uint32_t member);
  void SetExplorationRecipe(uint32_t recipe_item_id);
  // Checks the stored recipe's materials against the inventory (every copy counted)
  // and sets the ready mark when they suffice; returns the mark.
  bool CanStartExploration();
  // When ready: takes the materials, records the exploration (state 0, stamped now)
  // and sets its state's flag; false when not ready.
  bool StartExploration();
  // A leg of the exploration under way, begun by the talk: accepted while an
  // exploration is under way and its flag byte is clear; gives the entries of the
  // "reward_param" record `entry_id` (kind 1 items, kind 2 money up to 99999, with
  // notices) and sets the flag byte (the entry under way) until the exploration ends.
  // False when refused or the record is missing.
  bool BeginExploration(uint32_t entry_id);
  // When under way: clears the state's flag, resets the record and gives the reward
  // record ("reward_param") whose id is the recipe item, when there is one.
  void CompleteExploration();
  void ClearExplorationFlag();
  bool IsExplorationActive() const;
  bool IsExplorationInState(uint32_t state) const;
  bool IsExplorationFlagSet() const;
  // Whole hours since the stamp, at most 99; 99 when the stamp lies more than a day
  // ahead. False (no count) when none is under way or the stamp is less than a day ahead.
  bool GetExplorationHours(uint32_t* hours) const;
  // Seconds since 1970 as the exploration stamps use them; tests replace the source.
  using TimeSource = int64_t (*)();
  void set_time_source(TimeSource source) { time_source_.store(source, std::memory_order_release); }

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

  // The MusicPlayer section's playlist copied into the calling thread's scratch memory:
  // valid until the caller's innermost qor::memory::ScratchScope ends.
  struct MusicPlaylist {
    const uint32_t* ids = nullptr;
    uint32_t count = 0;
    bool on = false;
    bool shuffle = false;
  };
  MusicPlaylist GetMusicPlaylist() const;

  // The selectable add-on lists (addon_lists.h). Update runs one loading step of each
  // per frame, so a requested rebuild completes without a caller polling it; callers
  // may step them too. Hold addon_lock() around every use of a list: it is taken
  // before lock() wherever both are needed, never after it.
  class SelectableCharacterCostumeList;
  class SelectableMusicList;
  class SelectablePhotoFrameList;
  class AvailableAddonInformationList;
  qor::async::CriticalSection& addon_lock() const { return addon_lock_; }
  // Debug builds check that the caller holds addon_lock().
  SelectableCharacterCostumeList& costume_list() { return *HeldList(costume_list_.get()); }
  SelectableMusicList& music_list() { return *HeldList(music_list_.get()); }
  SelectablePhotoFrameList& photo_frame_list() { return *HeldList(photo_frame_list_.get()); }
  AvailableAddonInformationList& addon_information_list() { return *HeldList(addon_information_list_.get()); }
  // Resolves the lists' message ids to texts. None is installed until the text system
  // exists: the texts stay empty.
  void SetAddonTextSource(AddonTextSource* source);

  // The music selection: the playlist as indexes of the built music list's tracks,
  // ascending, with the tracks' in-playlist marks. Each takes addon_lock().
  // Marks the tracks whose cue ids the MusicPlayer section stores and makes them the
  // playlist; nothing (0) while the music list is not built. Update does it once per
  // build of the list. Returns the playlist's length.
  uint32_t CollectSelectableMusic();
  // Marks track i and inserts it into the playlist; nothing when it is marked, missing,
  // the selection is not collected or the playlist holds the section's capacity.
  void AddPlaylistEntry(uint32_t track);
  // Unmarks track i and removes it from the playlist; nothing when not marked.
  void RemovePlaylistEntry(uint32_t track);
  uint32_t GetPlaylistCount() const;
  // The track index at playlist position i; kNoTrack outside the playlist.
  static constexpr uint32_t kNoTrack = 0xFFFFFFFFu;
  uint32_t GetPlaylistTrack(uint32_t position) const;
  // Whether the track at playlist position i has the section's current (non-zero) cue id.
  bool IsPlaylistEntryPlaying(uint32_t position) const;
  // Stores the playlist's cue ids in the MusicPlayer section (only when a selection
  // was collected from the list as built now, so an unbuilt list never empties the
  // stored playlist), then releases the playlist and the music list.
  void StorePlaylist();
  // Frees the selection (the playlist and marks stay with the list).
  void ReleaseMusicSelection();

  // Karma: unlocks achievements 13, 14 and 15 at an overall karma of 10, 50 and 100,
  // and 16 for a complete category, only while the mode word is the hero's hash.
  void ReportKarmaAchievements(uint32_t overall, bool category_complete);
  // The playable hero's behaviour-type hash, given by the actor layer at start-up.
  void set_hero_behaviour_hash(uint32_t hash) { hero_hash_.store(hash, std::memory_order_release); }
  uint32_t hero_behaviour_hash() const { return hero_hash_.load(std::memory_order_acquire); }

  // Maps and fast travel.
  static constexpr uint32_t kMainZone = 0x41CF7816u;
  static constexpr uint32_t kMainZoneAlias = 0xD8C629ACu;
  // Maps 0x41CF7816, 0x61044A7A and 0xD8C629AC need game flag 0xBAAF7920 or 0xF93E629A.
  bool IsMapUsable(uint32_t map_id) const;
  struct FastTravelTarget {
    uint32_t name_id;
    uint32_t area_id;
    float x, y, z;
    uint32_t direction;
    bool opened;
  };
  struct MapArea {
    uint32_t area_id;
    uint32_t treasures_found;
    uint32_t treasures_available;
    bool opened;
  };
  // Rebuilds the targets from the "fast_travel_param" records of the zone (their open
  // flag id 0 or set opens them), and the map areas: one per area of the targets, in
  // order, opened when one of its targets is, with the "treasure_param" treasures of
  // the area counted (available: every non-zero required flag set and no excluding
  // flag set; found: available and its own flag set). Returns the target count.
  uint32_t BuildFastTravelTargets(uint32_t zone_id);
  // Read under lock() when another thread may rebuild them.
  const std::vector<FastTravelTarget>& fast_travel_targets() const { return fast_travel_; }
  const std::vector<MapArea>& map_areas() const { return map_areas_; }
  // Writes 0 and 0, then the area's counts when it is listed; false when it is not.
  bool FindMapAreaTreasureCount(uint32_t area_id, uint32_t* found, uint32_t* available) const;
  bool IsMapAreaOpened(uint32_t area_id) const;

  // The ids of the open "tutorial_param" records, ascending.
  uint32_t BuildTutorialList();
  void ReleaseTutorialList();
  uint32_t GetTutorialListEntry(uint32_t i) const;

  // The play-record screen: three categories of 11, 17 and 5 entries with fixed name
  // message ids; indices outside the tables answer 0.
  static constexpr uint32_t kPlayLogCategoryCount = 3;
  static uint32_t GetPlayLogCategoryTextId(uint32_t category);
  static uint32_t GetPlayLogContentsCount(uint32_t category);
  static uint32_t GetPlayLogContentsTextId(uint32_t category, uint32_t entry);
  static uint32_t GetPlayLogValueFormat(uint32_t category, uint32_t entry);
  // The entry's value from the PlayLog section; 0 for entries without a statistic.
  uint32_t GetPlayLogValue(uint32_t category, uint32_t entry) const;

  // Scenario start. The start fields of a "playable_param" record are our own layout
  // until the world defines its records: after the four leading words, the start
  // position (3 x f32), the direction (f32) and the mode word (u32).
  static constexpr uint64_t kPlayableStartOffset = 16;
  // Writes the selected scenario's start position and direction into the retire
  // record and its mode into the mode word. False, with nothing changed, without a
  // selected scenario, a loaded table 6, its record or the record's start fields.
  bool ApplyScenarioStart();
  // The playable whose scenario summary the pending start block shows; the world sets
  // it from the playable record's third word.
  void set_current_playable(uint32_t id);
  uint32_t current_playable() const;
  // The pending start block: the scenario summary the loading screen shows. Our own
  // layout of a "scenario_summary_param" record (keyed by playable id): u32 title
  // message id, then up to four u32 text ids (a 0 or the record's end stops them).
  struct PendingStart {
    static constexpr uint32_t kTextCapacity = 4;
    uint32_t title_id = 0;
    uint32_t text_ids[kTextCapacity] = {};
    uint32_t count = 0;
  };
  void ResetPendingState();
  // Fills the block from the current playable's record; false, with the block
  // cleared, without a current playable or its record.
  bool SetPendingStateFromScenario();
  PendingStart pending_start() const;

  // Location discovery: the "stage_location_param" records (table 4) that count are
  // those with a location id and a discovery flag (their first entering flag). When
  // every such flag is set in the main scenario (the scenario id is the hero's hash),
  // unlocks the location achievement (our own choice of id). False when table 4 is not
  // loaded, no record counts, a flag is clear, another scenario runs, or no
  // achievement service exists.
  static constexpr uint32_t kLocationAchievement = 25;
  bool CheckLocationDiscovery();

  // A stage's points of interest as the heads-up display marks them. The stage layer
  // hands them over for each stage it loads (the stage data that holds them is not
  // defined yet: this form is our own); an empty list clears the stage's points.
  struct StagePoint {
    float position[3];
    uint32_t crowd_id;  // 0 none; else the crowd character whose position the display uses
    uint8_t flags[2];
  };
  static constexpr uint32_t kStagePointListMax = 3;
  static constexpr float kStagePointRadius = 80.0f;
  void SetStagePoints(uint32_t stage_id, const StagePoint* points, uint32_t count);
  // Copies the stage's (at most 3) nearest points within `radius` of the position,
  // nearest first, into `out`; returns how many. 0 for stage 0, a stage without
  // points, a negative radius or null arguments.
  uint32_t FindStagePoints(StagePoint out[kStagePointListMax], uint32_t stage_id, const float position[3],
                           float radius = kStagePointRadius) const;

  // The game menu's opening: drops the crafting work list, makes the next inventory
  // build start afresh, rebuilds the tutorial list and decides whether the menu may
  // save (our own rule: a scenario is selected, the save-prohibition bit and the menu
  // block are clear, and no save or load runs). Returns the decision.
  bool PrepareGameMenu();
  bool game_menu_may_save() const;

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

  // Higher subsystems' hooks; null removes them.
  void SetKarmaTriggerHooks(KarmaTriggerHooks* hooks) { karma_hooks_.store(hooks, std::memory_order_release); }
  void SetMissionEventHooks(MissionEventHooks* hooks) { mission_hooks_.store(hooks, std::memory_order_release); }
  void SetWorldQueryHooks(WorldQueryHooks* hooks) { world_hooks_.store(hooks, std::memory_order_release); }
  void SetPlayerStatusSource(PlayerStatusSource* source) { player_source_.store(source, std::memory_order_release); }
  // Mirrored from the player status source by Update; neutral without one.
  PlayerFactors player_factors() const;

 private:
  static const char* ResidentSlotName(uint32_t slot);
  const qor::util::ArchiveReader* Table(ParamTableStore& store, uint32_t slot) const;
  ParamView FindIn(const qor::util::ArchiveReader* table, uint32_t id) const;
  ParamView FindGraph(uint32_t key, uint32_t id) const;
  void PollResident();

  // Look-ups of a table still arriving poll it under the lock.
  mutable qor::async::CriticalSection lock_{kLockSpinCount};
  mutable ParamTableStore tables_;
  mutable ParamTableStore resident_;
  FlagTable flags_;
  std::atomic<uint8_t> loaded_{0};
  std::atomic<uint8_t> table_set_request_{0};
  std::atomic<uint8_t> talk_in_progress_{0};
  std::atomic<uint32_t> flag_change_copy_{0};
  std::atomic<const char*> failed_resident_{nullptr};
  SaveData save_data_{lock_, &flags_};
  std::atomic<uint32_t> input_device_{0};
  std::atomic<uint32_t> key_layout_{1};
  uint32_t ItemLimit(const ItemParam& item) const;
  uint32_t AccessoryCopies() const;
  // Lock held: adds copies and returns the count added.
  uint32_t GiveLocked(uint32_t item_id, uint32_t count, bool notice);
  void RemoveEntryLocked(uint32_t index);
  void InventoryChangedLocked();
  void QueueNoticeLocked(const RewardEntry& entry);
  // Lock held: adds to a statistic and unlocks the thresholds it crosses.
  void AddStatisticLocked(uint32_t kind, uint32_t amount);
  void RaiseStatisticLocked(uint32_t kind, uint32_t value);
  void NotifyStatistic(uint32_t kind);

  struct AccessoryPreview {
    uint32_t slots[3];
    float player_bonus[kAccessoryStatusKinds];
    int32_t status[2][kAccessoryStatusKinds];  // [0] worn, [1] edited
    int32_t effect[2][kAccessoryStatusKinds];
  };
  // Puts `entry` (holding `held` copies) into slots[slot]; a copy worn elsewhere moves
  // unless a spare copy is held.
  static void PlaceAccessory(uint32_t slots[3], uint32_t entry, uint32_t held, uint32_t slot);
  // Inventory entry `index` went away: its slots empty, later indices move down.
  static void ShiftSlotsForRemoval(uint32_t slots[3], uint32_t index);
  // Entry `index` holds only `held` copies: the last slots that wear more give theirs up.
  static void TrimSlots(uint32_t slots[3], uint32_t index, uint32_t held);
  void ComputeAccessoryValuesLocked(const uint32_t slots[3], uint32_t which);
  int32_t PreviewValue(bool effect, uint32_t which, uint32_t k) const;
  std::unique_ptr<AccessoryPreview> accessory_preview_;

  InventoryList inventory_list_;
  std::atomic<uint32_t> item_counter_{0};
  RewardEntry reward_queue_[kRewardQueueCapacity] = {};
  uint32_t reward_queue_head_ = 0;
  uint32_t reward_queue_count_ = 0;
  std::atomic<KarmaTriggerHooks*> karma_hooks_{nullptr};
  std::atomic<MissionEventHooks*> mission_hooks_{nullptr};
  std::atomic<PlayerStatusSource*> player_source_{nullptr};
  std::atomic<WorldQueryHooks*> world_hooks_{nullptr};
  PlayerFactors player_factors_;
  enum class RecipeListKind : uint32_t { kCreation, kDisassembly, kExploration, kNone };
  void EnsureRecipeListLocked(RecipeListKind kind);
  bool ProductBlockedLocked(uint32_t product) const;
  bool MaterialsHeldLocked(const ExchangeRecipeParam& recipe) const;
  bool ExplorationMaterialsHeldLocked(const ExplorationRecipeParam& recipe) const;
  // Lock held: takes up to `count` copies; the last copy removes the entry.
  void TakeItemLocked(uint32_t item_id, uint32_t count);
  const RecipeListEntry* RecipeAt(RecipeListKind kind, uint32_t i);
  int64_t Now() const;

  std::vector<RecipeListEntry> recipe_list_;
  RecipeListKind recipe_list_kind_ = RecipeListKind::kNone;
  uint32_t exploration_member_ = 0;
  uint32_t exploration_recipe_ = 0;
  bool exploration_ready_ = false;
  std::atomic<TimeSource> time_source_{nullptr};
  std::atomic<DateSource> date_source_{nullptr};
  std::atomic<uint32_t> hero_hash_{0};
  std::vector<FastTravelTarget> fast_travel_;
  std::vector<MapArea> map_areas_;
  void CountTreasuresLocked();
  std::vector<MissionRecordView> mission_records_;
  std::vector<MissionAcceptParam> accept_records_;
  std::vector<uint32_t> tutorial_list_;
  uint32_t current_playable_ = 0;
  PendingStart pending_start_;
  struct StagePointList {
    uint32_t stage_id;
    std::vector<StagePoint> points;
  };
  std::vector<StagePointList> stage_points_;
  bool game_menu_may_save_ = false;
  GameRecord* FindRecordLocked(uint32_t kind, uint32_t id);
  GameRecord* AddRecordLocked(uint32_t kind, uint32_t id);
  // Lock held: adds one to the enemy counter; the record's index, -1 when none.
  int32_t CountEnemyLocked(uint32_t base, uint32_t enemy_key, uint32_t kind);
  uint32_t EnemyCount(uint32_t base, uint32_t enemy_key, uint32_t kind) const;

  template <typename List>
  List* HeldList(List* list) const {
    assert(addon_lock_.IsHeldByCurrentThread() && "the add-on lists need addon_lock()");
    return list;
  }
  // Lock order: addon_lock_, then lock_.
  void StepAddonLists();
  bool SelectionCurrentLocked() const;
  uint32_t CollectLocked();
  mutable qor::async::CriticalSection addon_lock_{kLockSpinCount};
  std::unique_ptr<SelectableCharacterCostumeList> costume_list_;
  std::unique_ptr<SelectableMusicList> music_list_;
  std::unique_ptr<SelectablePhotoFrameList> photo_frame_list_;
  std::unique_ptr<AvailableAddonInformationList> addon_information_list_;
  std::vector<uint32_t> playlist_;
  bool selection_collected_ = false;
  uint32_t selection_build_ = 0;
};

}  // namespace app::system
