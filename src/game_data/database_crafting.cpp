// The database's crafting and exploration records: the recipe lists over the
// "exchange_item_recipe_param" and "exploration_recipe_param" tables, crafting draws
// and the exploration record of the PartyEvent section.
#include <algorithm>
#include <vector>

#include "game_data/database.h"
#include "host/os/clock.h"
#include "runtime/archive/archive_reader.h"
#include "runtime/util/thread_random.h"

namespace app::system {

namespace {

using Scope = qor::async::ScopedCriticalSection;

// Game flags of the exploration members 1-8.
constexpr uint32_t kMemberFlags[8] = {0xD3063B41u, 0xF886FED6u, 0xF90382F8u, 0xC5FE12E6u,
                                      0x60968E03u, 0x8B892C48u, 0x6092B464u, 0x882FF845u};
// Game flags raised while an exploration is under way, by state.
constexpr uint32_t kStateFlags[Database::kExplorationStates] = {0x4E1B7A01u, 0x4E1B7A02u, 0x4E1B7A03u,
                                                                 0x4E1B7A04u, 0x4E1B7A05u, 0x4E1B7A06u,
                                                                 0x4E1B7A07u, 0x4E1B7A08u, 0x4E1B7A09u};
constexpr int64_t kSecondsPerHour = 3600;
constexpr int64_t kSecondsPerDay = 24 * kSecondsPerHour;

}  // namespace

ExplorationLevels ApplyMemberBonus(const ExplorationRecipeParam& recipe, uint32_t member) {
  ExplorationLevels out{recipe.base_level(), recipe.level_a(), recipe.level_b(), false, false};
  const uint8_t bonus = recipe.bonus(member);
  if ((bonus == 1 || bonus == 3) && out.a < 4) ++out.a, out.a_raised = true;
  if ((bonus == 2 || bonus == 3) && out.b < 4) ++out.b, out.b_raised = true;
  return out;
}

int64_t DatabaseCrafting::Now() const {
  if (TimeSource source = time_source_.load(std::memory_order_acquire)) return source();
  return host::os::ToEpochUtc(host::os::UtcNow());
}

bool DatabaseCrafting::ProductBlockedLocked(uint32_t product) const {
  if (product == 0) return false;
  const ItemParam item = GetItemParam(product);
  if (GetItemCount(product, 0) >= ItemLimit(item)) return true;
  return (item.category() & kItemCategoryAccessory) != 0 && AccessoryCopies() >= kAccessoryCapacity;
}

bool DatabaseCrafting::MaterialsHeldLocked(const ExchangeRecipeParam& recipe) const {
  for (uint32_t k = 0; k < ExchangeRecipeParam::kSlots; ++k) {
    if (recipe.material(k) != 0 && GetItemCount(recipe.material(k), 1) < recipe.material_amount(k)) return false;
  }
  return true;
}

bool DatabaseCrafting::ExplorationMaterialsHeldLocked(const ExplorationRecipeParam& recipe) const {
  for (uint32_t k = 0; k < ExplorationRecipeParam::kSlots; ++k) {
    if (recipe.material(k) != 0 && GetItemCount(recipe.material(k), 0) < recipe.material_amount(k)) return false;
  }
  return true;
}

void DatabaseCrafting::TakeItemLocked(uint32_t item_id, uint32_t count) {
  if (item_id == 0 || count == 0) return;
  UserDataForItemInventory& inv = save_data_.slot_data().inventory;
  const uint32_t n = std::min(inv.count, UserDataForItemInventory::kCapacity);
  for (uint32_t e = 0; e < n; ++e) {
    if (inv.entries[e].item_id != item_id) continue;
    inv.entries[e].count -= std::min(inv.entries[e].count, count);
    if (inv.entries[e].count == 0) RemoveEntryLocked(e);
    return;
  }
}

void DatabaseCrafting::EnsureRecipeListLocked(RecipeListKind kind) {
  if (recipe_list_kind_ == kind) return;
  recipe_list_kind_ = kind;
  recipe_list_.clear();
  const bool exploration = kind == RecipeListKind::kExploration;
  const qor::util::ArchiveReader* table = FindResidentTable(
      exploration ? ResidentTable::kExplorationRecipeParam : ResidentTable::kExchangeItemRecipeParam);
  if (table == nullptr) return;
  const uint32_t category = kind == RecipeListKind::kCreation ? kItemCategoryCraftable : kItemCategoryAccessory;
  for (uint32_t e = 0; e < table->GetEntryCount(); ++e) {
    uint32_t size = 0;
    const void* data = table->GetEntryData(e, &size);
    const uint32_t id = table->GetEntryKey(e);
    const ItemParam item = GetItemParam(id);
    if (!item) continue;
    if (exploration) {
      const ExplorationRecipeParam recipe(ParamView(data, size));
      if (!recipe || GetItemCount(id, 0) == 0) continue;
      recipe_list_.push_back({item, recipe, id, ExplorationMaterialsHeldLocked(recipe)});
    } else {
      const ExchangeRecipeParam recipe(ParamView(data, size));
      if (!recipe || (item.category() & category) == 0 || GetItemCount(id, 1) == 0) continue;
      bool can_make = MaterialsHeldLocked(recipe);
      if (kind == RecipeListKind::kCreation) {
        for (uint32_t k = 0; k < ExchangeRecipeParam::kSlots && can_make; ++k)
          can_make = !ProductBlockedLocked(recipe.product(k));
      }
      recipe_list_.push_back({item, recipe, id, can_make});
    }
  }
  std::sort(recipe_list_.begin(), recipe_list_.end(), [exploration](const RecipeListEntry& a, const RecipeListEntry& b) {
    if (a.mark != b.mark) return a.mark;
    if (exploration && a.item.variant() != b.item.variant()) return a.item.variant() > b.item.variant();
    if (a.item.group() != b.item.group()) return a.item.group() < b.item.group();
    return a.item_id < b.item_id;
  });
}

const RecipeListEntry* DatabaseCrafting::RecipeAt(RecipeListKind kind, uint32_t i) {
  EnsureRecipeListLocked(kind);
  return i < recipe_list_.size() ? &recipe_list_[i] : nullptr;
}

namespace {
// Crafting kinds 0 and 1; anything else names no list.
bool CraftingKind(uint32_t kind) { return kind <= Database::kRecipeDisassembly; }
}  // namespace

uint32_t DatabaseCrafting::GetRecipeListCount(uint32_t kind) {
  if (!CraftingKind(kind)) return 0;
  Scope scope(lock_);
  EnsureRecipeListLocked(static_cast<RecipeListKind>(kind));
  return static_cast<uint32_t>(recipe_list_.size());
}

ExchangeRecipeParam DatabaseCrafting::GetRecipeListEntry(uint32_t kind, uint32_t i) {
  if (!CraftingKind(kind)) return {};
  Scope scope(lock_);
  const RecipeListEntry* entry = RecipeAt(static_cast<RecipeListKind>(kind), i);
  return entry != nullptr ? ExchangeRecipeParam(entry->recipe) : ExchangeRecipeParam();
}

uint32_t DatabaseCrafting::GetRecipeListValue(uint32_t kind, uint32_t i) {
  if (!CraftingKind(kind)) return 0;
  Scope scope(lock_);
  const RecipeListEntry* entry = RecipeAt(static_cast<RecipeListKind>(kind), i);
  return entry != nullptr ? entry->item_id : 0;
}

bool DatabaseCrafting::IsRecipeBlocked(uint32_t kind, uint32_t i) {
  if (!CraftingKind(kind)) return true;
  Scope scope(lock_);
  const RecipeListEntry* entry = RecipeAt(static_cast<RecipeListKind>(kind), i);
  if (entry == nullptr) return true;
  const ExchangeRecipeParam recipe(entry->recipe);
  if (!MaterialsHeldLocked(recipe)) return true;
  for (uint32_t k = 0; k < ExchangeRecipeParam::kSlots; ++k)
    if (ProductBlockedLocked(recipe.product(k))) return true;
  return false;
}

uint32_t DatabaseCrafting::DrawExchangeResult(uint32_t recipe_item_id, uint32_t* amount, bool preview) {
  if (amount != nullptr) *amount = 0;
  uint32_t product = 0;
  uint32_t made = 0;
  {
    Scope scope(lock_);
    const ExchangeRecipeParam recipe(FindResidentRecord(ResidentTable::kExchangeItemRecipeParam, recipe_item_id));
    if (!recipe || !MaterialsHeldLocked(recipe)) return 0;
    float weights[ExchangeRecipeParam::kSlots] = {};
    float total = 0.0f;
    for (uint32_t k = 0; k < ExchangeRecipeParam::kSlots; ++k) {
      if (recipe.product(k) != 0 && recipe.product_amount(k) != 0) weights[k] = recipe.weight(k);
      total += weights[k];
    }
    uint32_t pick = ExchangeRecipeParam::kSlots;
    if (total > 0.0f) {
      const float target = qor::util::ThreadRandom::Get().NextFloat() * total;
      float sum = 0.0f;
      for (uint32_t k = 0; k < ExchangeRecipeParam::kSlots; ++k) {
        if (weights[k] <= 0.0f) continue;
        sum += weights[k];
        pick = k;
        if (target < sum) break;
      }
    } else if (recipe.product(0) != 0 && recipe.product_amount(0) != 0) {
      pick = 0;
    }
    if (pick == ExchangeRecipeParam::kSlots || ProductBlockedLocked(recipe.product(pick))) return 0;
    product = recipe.product(pick);
    made = recipe.product_amount(pick);
    if (!preview) {
      for (uint32_t k = 0; k < ExchangeRecipeParam::kSlots; ++k) TakeItemLocked(recipe.material(k), recipe.material_amount(k));
      InventoryChangedLocked();
      made = GiveLocked(product, made, false);
    }
  }
  if (!preview) {
    if (KarmaTriggerHooks* hooks = karma_hooks_.load(std::memory_order_acquire)) hooks->OnItemRecorded(product);
  }
  if (amount != nullptr) *amount = made;
  return product;
}

ExchangeRecipeParam DatabaseCrafting::FindExchangeRecipeForItem(uint32_t i) const {
  const uint32_t id = GetInventoryItemIdAt(i);
  return id != 0 ? ExchangeRecipeParam(FindResidentRecord(ResidentTable::kExchangeItemRecipeParam, id))
                 : ExchangeRecipeParam();
}

ExplorationRecipeParam DatabaseCrafting::FindExplorationRecipeForItem(uint32_t i) const {
  const uint32_t id = GetInventoryItemIdAt(i);
  return id != 0 ? ExplorationRecipeParam(FindResidentRecord(ResidentTable::kExplorationRecipeParam, id))
                 : ExplorationRecipeParam();
}

uint32_t DatabaseCrafting::GetExplorationRecipeCount() {
  Scope scope(lock_);
  EnsureRecipeListLocked(RecipeListKind::kExploration);
  return static_cast<uint32_t>(recipe_list_.size());
}

ExplorationRecipeParam DatabaseCrafting::GetExplorationRecipeEntry(uint32_t i) {
  Scope scope(lock_);
  const RecipeListEntry* entry = RecipeAt(RecipeListKind::kExploration, i);
  return entry != nullptr ? ExplorationRecipeParam(entry->recipe) : ExplorationRecipeParam();
}

uint32_t DatabaseCrafting::GetExplorationRecipeValue(uint32_t i) {
  Scope scope(lock_);
  const RecipeListEntry* entry = RecipeAt(RecipeListKind::kExploration, i);
  return entry != nullptr ? entry->item_id : 0;
}

ItemParam DatabaseCrafting::GetExplorationItemRecord(uint32_t i) {
  Scope scope(lock_);
  const RecipeListEntry* entry = RecipeAt(RecipeListKind::kExploration, i);
  return entry != nullptr ? entry->item : ItemParam();
}

void DatabaseCrafting::ReleaseTemporaryLists() {
  Scope scope(lock_);
  recipe_list_.clear();
  recipe_list_kind_ = RecipeListKind::kNone;
}

bool DatabaseCrafting::IsExplorationMemberUsableFlag(uint32_t member, uint32_t* flag) {
  if (member < 1 || member > 8) return false;
  *flag = kMemberFlags[member - 1];
  return true;
}

bool DatabaseCrafting::IsExplorationMemberUsable(uint32_t member) const {
  uint32_t flag = 0;
  return IsExplorationMemberUsableFlag(member, &flag) && IsGameFlagSet(flag);
}

void DatabaseCrafting::SetExplorationMember(uint32_t member) {
  Scope scope(lock_);
  exploration_member_ = member;
  exploration_ready_ = false;
}

void DatabaseCrafting::SetExplorationRecipe(uint32_t recipe_item_id) {
  Scope scope(lock_);
  exploration_recipe_ = recipe_item_id;
  exploration_ready_ = false;
}

bool DatabaseCrafting::CanStartExploration() {
  Scope scope(lock_);
  const ExplorationRecipeParam recipe(FindResidentRecord(ResidentTable::kExplorationRecipeParam, exploration_recipe_));
  const bool enough = recipe && GetItemCount(exploration_recipe_, 0) != 0 && ExplorationMaterialsHeldLocked(recipe);
  exploration_ready_ = enough;
  return enough;
}

bool DatabaseCrafting::StartExploration() {
  Scope scope(lock_);
  if (!exploration_ready_ || IsExplorationActive()) return false;
  const ExplorationRecipeParam recipe(FindResidentRecord(ResidentTable::kExplorationRecipeParam, exploration_recipe_));
  if (!recipe) return false;
  for (uint32_t k = 0; k < ExplorationRecipeParam::kSlots; ++k) TakeItemLocked(recipe.material(k), recipe.material_amount(k));
  InventoryChangedLocked();
  UserDataForPartyEvent& party = save_data_.slot_data().party;
  party.exploration_state = 0;
  party.exploration_flags = 0;
  party.exploration_stamp = Now();
  party.member = exploration_member_;
  party.recipe = exploration_recipe_;
  exploration_ready_ = false;
  SetGameFlag(kStateFlags[0]);
  return true;
}

bool DatabaseCrafting::BeginExploration(uint32_t entry_id) {
  std::vector<RewardEntry> grant;
  {
    Scope scope(lock_);
    UserDataForPartyEvent& party = save_data_.slot_data().party;
    if (party.exploration_state >= kExplorationStates || party.exploration_flags != 0) return false;
    const ResolvedReward reward = ResolveReward(entry_id);
    if (!reward.record) return false;
    for (uint32_t i = 0; i < reward.count; ++i) grant.push_back(reward.entry(i));
    party.exploration_flags = 1;
  }
  // Given after the lock is left, so that the karma hooks run outside it.
  GiveRewardEntries(grant.data(), static_cast<uint32_t>(grant.size()), true);
  return true;
}

void DatabaseCrafting::CompleteExploration() {
  std::vector<RewardEntry> rewards;
  {
    Scope scope(lock_);
    UserDataForPartyEvent& party = save_data_.slot_data().party;
    if (party.exploration_state >= kExplorationStates) return;
    ClearGameFlag(kStateFlags[party.exploration_state]);
    const uint32_t recipe = party.recipe;
    party.Reset();
    const ResolvedReward reward = ResolveReward(recipe);
    for (uint32_t i = 0; i < reward.count; ++i) rewards.push_back(reward.entry(i));
  }
  // Given after the lock is left, so that the karma hooks run outside it.
  GiveRewardEntries(rewards.data(), static_cast<uint32_t>(rewards.size()), true);
}

void DatabaseCrafting::ClearExplorationFlag() {
  Scope scope(lock_);
  const UserDataForPartyEvent& party = save_data_.slot_data().party;
  if (party.exploration_state < kExplorationStates) ClearGameFlag(kStateFlags[party.exploration_state]);
}

bool DatabaseCrafting::IsExplorationActive() const {
  Scope scope(lock_);
  return save_data_.slot_data().party.exploration_state < kExplorationStates;
}

bool DatabaseCrafting::IsExplorationInState(uint32_t state) const {
  Scope scope(lock_);
  const uint32_t current = save_data_.slot_data().party.exploration_state;
  return current < kExplorationStates && current == state;
}

bool DatabaseCrafting::IsExplorationFlagSet() const {
  Scope scope(lock_);
  const UserDataForPartyEvent& party = save_data_.slot_data().party;
  return party.exploration_state < kExplorationStates && party.exploration_flags != 0;
}

bool DatabaseCrafting::GetExplorationHours(uint32_t* hours) const {
  *hours = 0;
  int64_t stamp = 0;
  {
    Scope scope(lock_);
    const UserDataForPartyEvent& party = save_data_.slot_data().party;
    if (party.exploration_state >= kExplorationStates) return true;
    stamp = party.exploration_stamp;
  }
  const int64_t now = Now();
  if (stamp > now && stamp - now > kSecondsPerDay) {
    *hours = kExplorationHoursCap;
    return false;
  }
  if (now < stamp) return true;
  const int64_t whole = (now - stamp) / kSecondsPerHour;
  *hours = whole > kExplorationHoursCap ? kExplorationHoursCap : static_cast<uint32_t>(whole);
  return false;
}

}  // namespace app::system
