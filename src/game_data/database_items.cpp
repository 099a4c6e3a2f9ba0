// The database's item records: inventory, accessory slots, rewards and the reward
// notice queue, over the ItemInventory section.
#include <algorithm>
#include <cassert>
#include <vector>

#include "game_data/database.h"
#include "game_data/reward_draw.h"
#include "runtime/archive/archive_reader.h"
#include "runtime/memory/allocator.h"
#include "runtime/util/thread_random.h"

namespace app::system {

namespace {

using Scope = qor::async::ScopedCriticalSection;

uint32_t AddCapped(uint32_t value, uint32_t amount, uint32_t cap) {
  if (value >= cap) return value;
  return amount >= cap - value ? cap : value + amount;
}

ItemParam LookupItem(const void* context, uint32_t item_id) {
  return static_cast<const DatabaseItems*>(context)->GetItemParam(item_id);
}

int32_t FindEntry(const UserDataForItemInventory& inv, uint32_t item_id) {
  for (uint32_t i = 0; i < inv.count; ++i)
    if (inv.entries[i].item_id == item_id) return static_cast<int32_t>(i);
  return -1;
}

uint32_t EquippedCopies(const UserDataForItemInventory& inv, uint32_t index) {
  return DatabaseItems::CopiesInSlots(inv.equipped, index);
}

}  // namespace

uint32_t DatabaseItems::ItemLimit(const ItemParam& item) const {
  const uint32_t max = item.max_count();
  return max != 0 ? max : kMoneyCap;
}

uint32_t DatabaseItems::AccessoryCopies() const {
  const UserDataForItemInventory& inv = save_data_.slot_data().inventory;
  uint32_t n = 0;
  for (uint32_t i = 0; i < inv.count; ++i)
    if (GetItemParam(inv.entries[i].item_id).category() & kItemCategoryAccessory) n += inv.entries[i].count;
  return n;
}

uint32_t DatabaseItems::GetItemCount(uint32_t item_id, uint32_t mode) const {
  Scope scope(lock_);
  const UserDataForItemInventory& inv = save_data_.slot_data().inventory;
  const int32_t at = FindEntry(inv, item_id);
  if (at < 0) return 0;
  const uint32_t held = inv.entries[at].count;
  if (mode != 1) return held;
  const uint32_t equipped = EquippedCopies(inv, static_cast<uint32_t>(at));
  return held > equipped ? held - equipped : 0;
}

uint32_t DatabaseItems::GetMoney() const {
  Scope scope(lock_);
  return save_data_.slot_data().inventory.money;
}

void DatabaseItems::InventoryChangedLocked() {
  item_counter_.fetch_add(1, std::memory_order_acq_rel);
  inventory_list_.Invalidate();
  recipe_list_kind_ = RecipeListKind::kNone;
}

void DatabaseItems::QueueNoticeLocked(const RewardEntry& entry) {
  if (reward_queue_count_ == kRewardQueueCapacity) return;  // the item is given; only the notice is lost
  reward_queue_[(reward_queue_head_ + reward_queue_count_) % kRewardQueueCapacity] = entry;
  ++reward_queue_count_;
}

uint32_t DatabaseItems::GiveLocked(uint32_t item_id, uint32_t count, bool notice) {
  if (item_id == 0 || count == 0) return 0;
  const ItemParam item = GetItemParam(item_id);
  if (!item) return 0;
  UserDataForItemInventory& inv = save_data_.slot_data().inventory;
  int32_t at = FindEntry(inv, item_id);
  const uint32_t held = at >= 0 ? inv.entries[at].count : 0;
  uint32_t room = ItemLimit(item) > held ? ItemLimit(item) - held : 0;
  const bool accessory = (item.category() & kItemCategoryAccessory) != 0;
  if (accessory) {
    const uint32_t copies = AccessoryCopies();
    const uint32_t space = kAccessoryCapacity > copies ? kAccessoryCapacity - copies : 0;
    if (count > std::min(room, space)) {
      // Accessories that find no space are counted, as the section keeps them.
      inv.accessories_over_capacity = AddCapped(inv.accessories_over_capacity, count - std::min(room, space), kMoneyCap);
    }
    room = std::min(room, space);
  }
  const uint32_t added = std::min(room, count);
  if (added == 0) return 0;
  if (at < 0) {
    if (inv.count >= UserDataForItemInventory::kCapacity) return 0;
    at = static_cast<int32_t>(inv.count++);
    inv.entries[at] = {item_id, 0};
  }
  inv.entries[at].count += added;
  if (notice) QueueNoticeLocked({kRewardItem, item_id, added, 0});
  AddStatisticLocked(kStatItemsObtained, added);
  InventoryChangedLocked();
  return added;
}

uint32_t DatabaseItems::GiveItem(uint32_t item_id, uint32_t count, bool notice) {
  uint32_t added = 0;
  {
    Scope scope(lock_);
    added = GiveLocked(item_id, count, notice);
  }
  if (added != 0) {
    if (KarmaTriggerHooks* hooks = karma_hooks_.load(std::memory_order_acquire)) hooks->OnItemRecorded(item_id);
    if (MissionEventHooks* missions = mission_hooks_.load(std::memory_order_acquire)) missions->OnItemAcquired();
  }
  return added;
}

void DatabaseItems::RemoveEntryLocked(uint32_t index) {
  UserDataForItemInventory& inv = save_data_.slot_data().inventory;
  ShiftSlotsForRemoval(inv.equipped, index);
  if (accessory_preview_ != nullptr) ShiftSlotsForRemoval(accessory_preview_->slots, index);
  std::copy(inv.entries + index + 1, inv.entries + inv.count, inv.entries + index);
  --inv.count;
}

void DatabaseItems::DiscardItems(uint32_t mask, uint32_t i, uint32_t count) {
  Scope scope(lock_);
  BuildInventoryList(mask);
  const InventoryListEntry* entry = inventory_list_.At(i);
  if (entry == nullptr || count == 0) return;
  UserDataForItemInventory& inv = save_data_.slot_data().inventory;
  const uint32_t index = entry->inventory_index;
  if (index >= inv.count) return;
  InventoryEntry& held = inv.entries[index];
  if (count >= held.count) {
    RemoveEntryLocked(index);
  } else {
    held.count -= count;
    TrimSlots(inv.equipped, index, held.count);
    if (accessory_preview_ != nullptr) TrimSlots(accessory_preview_->slots, index, held.count);
  }
  InventoryChangedLocked();
}

uint32_t DatabaseItems::TakeItemCount(uint32_t item_id, uint32_t count) {
  if (item_id == 0 || count == 0) return 0;
  Scope scope(lock_);
  UserDataForItemInventory& inv = save_data_.slot_data().inventory;
  const int32_t at = FindEntry(inv, item_id);
  if (at < 0) return 0;
  const uint32_t index = static_cast<uint32_t>(at);
  InventoryEntry& held = inv.entries[index];
  const uint32_t taken = std::min(held.count, count);
  if (taken == held.count) {
    RemoveEntryLocked(index);
  } else {
    held.count -= taken;
    TrimSlots(inv.equipped, index, held.count);
    if (accessory_preview_ != nullptr) TrimSlots(accessory_preview_->slots, index, held.count);
  }
  InventoryChangedLocked();
  return taken;
}

uint32_t DatabaseItems::GrantInitialItems() {
  std::vector<uint32_t> given;
  {
    Scope scope(lock_);
    const qor::util::ArchiveReader* table = FindResidentTable(ResidentTable::kItemParam);
    for (uint32_t e = 0; table != nullptr && e < table->GetEntryCount(); ++e) {
      uint32_t size = 0;
      const void* data = table->GetEntryData(e, &size);
      const ItemParam item(ParamView(data, size));
      const uint32_t id = table->GetEntryKey(e);
      if (!item || (item.attributes() & kItemAttributeInitial) == 0) continue;
      if (FindEntry(save_data_.slot_data().inventory, id) >= 0) continue;
      if (GiveLocked(id, 1, false) != 0) given.push_back(id);
    }
  }
  if (KarmaTriggerHooks* hooks = karma_hooks_.load(std::memory_order_acquire))
    for (const uint32_t id : given) hooks->OnItemRecorded(id);
  if (MissionEventHooks* missions = mission_hooks_.load(std::memory_order_acquire); missions != nullptr && !given.empty())
    missions->OnItemAcquired();
  return static_cast<uint32_t>(given.size());
}

void DatabaseItems::ClearItemsWithAttribute(uint32_t bits) {
  if (bits == 0) return;
  Scope scope(lock_);
  UserDataForItemInventory& inv = save_data_.slot_data().inventory;
  bool changed = false;
  for (uint32_t i = inv.count; i-- > 0;) {
    if ((GetItemParam(inv.entries[i].item_id).attributes() & bits) == bits) RemoveEntryLocked(i), changed = true;
  }
  if (changed) InventoryChangedLocked();
}

uint32_t DatabaseItems::BuildInventoryList(uint32_t mask) {
  Scope scope(lock_);
  if (mask == 0) return 0;
  const UserDataForItemInventory& inv = save_data_.slot_data().inventory;
  return inventory_list_.Build(inv.entries, std::min(inv.count, UserDataForItemInventory::kCapacity), mask,
                               &LookupItem, this);
}

void DatabaseItems::SortInventory(uint32_t order) {
  Scope scope(lock_);
  inventory_list_.Sort(order);
}

uint32_t DatabaseItems::GetInventoryItemCountAt(uint32_t i) const {
  Scope scope(lock_);
  const InventoryListEntry* entry = inventory_list_.At(i);
  return entry != nullptr ? entry->count : 0;
}

uint32_t DatabaseItems::GetInventoryItemIdAt(uint32_t i) const {
  Scope scope(lock_);
  const InventoryListEntry* entry = inventory_list_.At(i);
  return entry != nullptr ? entry->item_id : 0;
}

ItemParam DatabaseItems::GetInventoryItemRecord(uint32_t i) const {
  const uint32_t id = GetInventoryItemIdAt(i);
  return id != 0 ? GetItemParam(id) : ItemParam();
}

uint32_t DatabaseItems::GetItemIconIndex(uint32_t category_bit, uint32_t variant) {
  // Eight icons per category, one per variant; the category is its lowest set bit.
  uint32_t bit = 0;
  while (bit < 32 && (category_bit & (1u << bit)) == 0) ++bit;
  if (bit == 32) return 0;
  return bit * 8 + std::min<uint32_t>(variant, 7);
}

uint32_t DatabaseItems::GetAccessoryEquipSlot(uint32_t entry) const {
  Scope scope(lock_);
  const UserDataForItemInventory& inv = save_data_.slot_data().inventory;
  for (uint32_t s = 0; s < 3; ++s)
    if (inv.equipped[s] == entry) return s;
  return 3;
}

bool DatabaseItems::SetEquippedAccessory(uint32_t entry, uint32_t slot) {
  Scope scope(lock_);
  UserDataForItemInventory& inv = save_data_.slot_data().inventory;
  if (slot >= 3 || entry >= inv.count) return false;
  if ((GetItemParam(inv.entries[entry].item_id).category() & kItemCategoryAccessory) == 0) return false;
  PlaceAccessory(inv.equipped, entry, inv.entries[entry].count, slot);
  InventoryChangedLocked();
  return true;
}

Database::ResolvedReward DatabaseItems::ResolveReward(uint32_t reward_id) const {
  const ParamView record = FindParamView(kRewardParam, reward_id);
  if (!record.Covers(0, 8)) return {};
  const uint32_t count = record.U32(4);
  if (!record.Covers(8, uint64_t{count} * sizeof(RewardEntry))) return {};
  return {record.U32(0), count, record};
}

RewardEntry* DatabaseItems::DrawRewardEntries(uint32_t* count, uint32_t reward_id, float bonus,
                                         qor::memory::AllocatorBase* scratch) const {
  *count = 0;
  if (!loaded() || scratch == nullptr) return nullptr;
  const ResolvedReward reward = ResolveReward(reward_id);
  if (reward.count == 0) return nullptr;
  // Draw from an aligned copy in the scratch memory; the drawn entry goes to its front.
  auto* entries = static_cast<RewardEntry*>(
      scratch->Allocate(uint64_t{reward.count} * sizeof(RewardEntry), alignof(RewardEntry)));
  if (entries == nullptr) return nullptr;
  for (uint32_t i = 0; i < reward.count; ++i) entries[i] = reward.entry(i);
  RewardEntry drawn{};
  if (DrawRewardEntry(entries, reward.count, bonus, qor::util::ThreadRandom::Get(), &drawn) == 0) {
    scratch->Free(entries);  // a linear scratch ignores this; a general allocator needs it
    return nullptr;
  }
  entries[0] = drawn;
  *count = 1;
  return entries;
}

void DatabaseItems::GiveRewardEntries(const RewardEntry* entries, uint32_t count, bool notice) {
  if (entries == nullptr) return;
  std::vector<uint32_t> given;
  {
    Scope scope(lock_);
    for (uint32_t i = 0; i < count; ++i) {
      const RewardEntry& e = entries[i];
      if (e.kind == kRewardItem) {
        if (GiveLocked(e.id, e.count, notice) != 0) given.push_back(e.id);
      } else if (e.kind == kRewardMoney) {
        uint32_t& money = save_data_.slot_data().inventory.money;
        money = AddCapped(money, e.count, kMoneyCap);
        if (notice) QueueNoticeLocked(e);
      }
    }
  }
  if (KarmaTriggerHooks* hooks = karma_hooks_.load(std::memory_order_acquire))
    for (const uint32_t id : given) hooks->OnItemRecorded(id);
  if (MissionEventHooks* missions = mission_hooks_.load(std::memory_order_acquire); missions != nullptr && !given.empty())
    missions->OnItemAcquired();
}

RewardEntryInfo DatabaseItems::GetRewardEntryInfo(const RewardEntry& entry) const {
  if (entry.kind == kRewardMoney) return {0, entry.count, kMoneyNameId, kMoneyIcon};
  if (entry.kind != kRewardItem) return {};
  const ItemParam item = GetItemParam(entry.id);
  return {entry.id, entry.count, item.name_id(), GetItemIconIndex(item.category(), item.variant())};
}

bool DatabaseItems::TakeReward(RewardEntry* out) {
  assert(lock_.IsHeldByCurrentThread() && "TakeReward needs the database lock");
  if (reward_queue_count_ == 0 || out == nullptr) return false;
  *out = reward_queue_[reward_queue_head_];
  reward_queue_head_ = (reward_queue_head_ + 1) % kRewardQueueCapacity;
  --reward_queue_count_;
  return true;
}

}  // namespace app::system
