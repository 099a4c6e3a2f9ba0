#pragma once
// Database family: items and the inventory list, accessories and their preview
// cache, and rewards. Built on DatabaseFlagsAndStatistics.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "game_data/database_flags.h"
#include "game_data/inventory_list.h"
#include "game_data/item_records.h"
#include "game_data/recipe_records.h"

namespace app::system {

class DatabaseItems : public DatabaseFlagsAndStatistics {
 public:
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
  // Takes up to `count` copies of the item (a count never goes below 0; the last copy
  // removes the entry, an accessory's worn copies leave their slots with it). Returns the
  // count taken. Our own counterpart of AddItemCount for removals by item id.
  uint32_t TakeItemCount(uint32_t item_id, uint32_t count);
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
  // How many of the three equip slots the player may use: the player's status's slot
  // count raised by its abilities, stored by the ability manager each time it applies
  // them (our own design: the Parts name the word, not its writer); 1, the status's
  // own count, until then.
  uint32_t accessory_slot_count() const { return accessory_slot_count_.load(std::memory_order_acquire); }
  void SetAccessorySlotCount(uint32_t count) { accessory_slot_count_.store(count, std::memory_order_release); }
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

 protected:
  explicit DatabaseItems(qor::memory::AllocatorBase* memory) : DatabaseFlagsAndStatistics(memory) {}
  ~DatabaseItems() = default;

  uint32_t ItemLimit(const ItemParam& item) const;
  uint32_t AccessoryCopies() const;
  // Lock held: adds copies and returns the count added.
  uint32_t GiveLocked(uint32_t item_id, uint32_t count, bool notice);
  void RemoveEntryLocked(uint32_t index);
  void InventoryChangedLocked();
  void QueueNoticeLocked(const RewardEntry& entry);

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
  // The crafting and exploration lists' shared storage (database_crafting.h): built from
  // the inventory, so every inventory change drops it.
  enum class RecipeListKind : uint32_t { kCreation, kDisassembly, kExploration, kNone };
  std::vector<RecipeListEntry> recipe_list_;
  RecipeListKind recipe_list_kind_ = RecipeListKind::kNone;
  std::atomic<uint32_t> item_counter_{0};
  std::atomic<uint32_t> accessory_slot_count_{1};
  RewardEntry reward_queue_[kRewardQueueCapacity] = {};
  uint32_t reward_queue_head_ = 0;
  uint32_t reward_queue_count_ = 0;
};

}  // namespace app::system
