#pragma once
// Database family: crafting (exchange recipes) and exploration. Built on
// DatabaseItems.
#include <atomic>
#include <cstdint>
#include <vector>

#include "game_data/database_items.h"
#include "game_data/recipe_records.h"

namespace app::system {

class DatabaseCrafting : public DatabaseItems {
 public:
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
  // ahead; those answer false. True with 0 hours when no count can be formed: none is
  // under way, or the stamp is less than a day ahead.
  bool GetExplorationHours(uint32_t* hours) const;
  // Seconds since 1970 as the exploration stamps use them; tests replace the source.
  using TimeSource = int64_t (*)();
  void set_time_source(TimeSource source) { time_source_.store(source, std::memory_order_release); }

 protected:
  explicit DatabaseCrafting(qor::memory::AllocatorBase* memory) : DatabaseItems(memory) {}
  ~DatabaseCrafting() = default;

  void EnsureRecipeListLocked(RecipeListKind kind);
  bool ProductBlockedLocked(uint32_t product) const;
  bool MaterialsHeldLocked(const ExchangeRecipeParam& recipe) const;
  bool ExplorationMaterialsHeldLocked(const ExplorationRecipeParam& recipe) const;
  // Lock held: takes up to `count` copies; the last copy removes the entry.
  void TakeItemLocked(uint32_t item_id, uint32_t count);
  const RecipeListEntry* RecipeAt(RecipeListKind kind, uint32_t i);
  int64_t Now() const;

  uint32_t exploration_member_ = 0;
  uint32_t exploration_recipe_ = 0;
  bool exploration_ready_ = false;
  std::atomic<TimeSource> time_source_{nullptr};
};

}  // namespace app::system
