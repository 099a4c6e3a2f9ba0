// The item, crafting and exploration family: the inventory list, the creation and
// disassembly lists and the exploration list of the Database, read one at a time (they
// share one storage that the Database rebuilds when another list is read). Entries and
// slots outside the lists give false or 0 and change nothing.
#include "game_data/database.h"
#include "script/system/system_script_api.h"
#include "script/system/system_api_targets.h"

namespace app::system {

using namespace AngelScript;

namespace {

constexpr uint32_t kExchangeSlots = ExchangeRecipeParam::kSlots;
constexpr uint32_t kExplorationSlots = ExplorationRecipeParam::kSlots;
// Crafting and the exchange look-up leave out copies worn in an equipped slot;
// exploration counts every copy.
constexpr uint32_t kCountUnequipped = 1;
constexpr uint32_t kCountAll = 0;
constexpr int32_t kFirstMember = 1;
constexpr int32_t kLastMember = 8;

// An item's icon number, name and description.
struct ItemTexts {
  uint32_t icon;
  uint64_t name;
  uint64_t description;
};

ItemTexts TextsOf(const Database& db, uint32_t item_id) {
  const ItemParam item = db.GetItemParam(item_id);
  return {Database::GetItemIconIndex(item.category(), item.variant()), MessageTextValue(item.name_id()),
          MessageTextValue(item.description_id())};
}

// A material or product slot: icon, texts, amount and count held.
bool WriteSlot(const Database& db, uint32_t item_id, uint32_t amount, uint32_t mode, uint32_t* icon, void* name,
               void* description, uint32_t* amount_out, uint32_t* held) {
  if (item_id == 0) return false;
  const ItemTexts t = TextsOf(db, item_id);
  *icon = t.icon; StoreText(name, t.name); StoreText(description, t.description); *amount_out = amount;
  if (held != nullptr) *held = db.GetItemCount(item_id, mode);
  return true;
}

// Writes false, then true once every non-empty slot is covered by the count held.
template <class Recipe>
bool WriteEnough(const Database& db, const Recipe& recipe, uint32_t mode, bool* enough) {
  *enough = false;
  for (uint32_t k = 0; k < Recipe::kSlots; ++k) {
    const uint32_t item = recipe.material(k);
    if (item != 0 && db.GetItemCount(item, mode) < recipe.material_amount(k)) return true;
  }
  *enough = true;
  return true;
}

int32_t GetInventoryItemKindCount(uint32_t mask) {
  Database* db = ScriptDatabase();
  return db != nullptr ? static_cast<int32_t>(db->BuildInventoryList(mask)) : 0;
}

bool GetInventoryItemInfo(uint32_t mask, uint32_t i, uint32_t* count, uint32_t* icon, void* name,
                          void* description) {
  const Database* db = ScriptDatabase();
  if (db == nullptr || mask == 0) return false;
  const uint32_t id = db->GetInventoryItemIdAt(i);
  if (id == 0) return false;
  const ItemTexts t = TextsOf(*db, id);
  *count = db->GetInventoryItemCountAt(i), *icon = t.icon; StoreText(name, t.name); StoreText(description, t.description);
  return true;
}

void SortItemInventory(uint32_t order) {
  if (Database* db = ScriptDatabase()) db->SortInventory(order);
}

template <uint32_t Kind>
int32_t GetRecipeListCount() {
  Database* db = ScriptDatabase();
  return db != nullptr ? static_cast<int32_t>(db->GetRecipeListCount(Kind)) : 0;
}

bool GetCreationItemInfo(uint32_t i, uint32_t* item, uint32_t* icon, void* name, void* description,
                         bool* blocked) {
  Database* db = ScriptDatabase();
  if (db == nullptr) return false;
  const ExchangeRecipeParam recipe = db->GetRecipeListEntry(Database::kRecipeCreation, i);
  if (!recipe) return false;
  const uint32_t product = recipe.product(0);
  const ItemTexts t = TextsOf(*db, product);
  *item = product, *icon = t.icon; StoreText(name, t.name); StoreText(description, t.description);
  *blocked = db->IsRecipeBlocked(Database::kRecipeCreation, i);
  return true;
}

bool GetCreationMaterialInfo(uint32_t i, uint32_t k, uint32_t* icon, void* name, void* description,
                             uint32_t* amount, uint32_t* held) {
  Database* db = ScriptDatabase();
  if (db == nullptr || k >= kExchangeSlots) return false;
  const ExchangeRecipeParam recipe = db->GetRecipeListEntry(Database::kRecipeCreation, i);
  if (!recipe) return false;
  return WriteSlot(*db, recipe.material(k), recipe.material_amount(k), kCountUnequipped, icon, name, description,
                   amount, held);
}

// The accessory performance record of an item, summed for rank r.
bool WritePerformance(const Database& db, uint32_t item_id, uint32_t rank, int32_t* value) {
  const ParamView performance = db.GetAccessoryPerformanceParam(item_id);
  if (!performance) return false;
  *value = Database::SumValuesForRank(performance, rank);
  return true;
}

bool GetCreationPerformanceValue(uint32_t i, uint32_t rank, int32_t* value) {
  Database* db = ScriptDatabase();
  if (db == nullptr) return false;
  const ExchangeRecipeParam recipe = db->GetRecipeListEntry(Database::kRecipeCreation, i);
  return recipe && WritePerformance(*db, recipe.product(0), rank, value);
}

bool IsEnoughCreationMaterial(uint32_t i, bool* enough) {
  Database* db = ScriptDatabase();
  if (db == nullptr) return false;
  const ExchangeRecipeParam recipe = db->GetRecipeListEntry(Database::kRecipeCreation, i);
  return recipe && WriteEnough(*db, recipe, kCountUnequipped, enough);
}

// Draws one of the recipe's results, takes the materials and adds the product.
template <uint32_t Kind>
bool StartExchange(uint32_t i, uint32_t* icon, void* name, uint32_t* amount, void* description) {
  Database* db = ScriptDatabase();
  if (db == nullptr) return false;
  const uint32_t recipe_item = db->GetRecipeListValue(Kind, i);
  if (recipe_item == 0) return false;
  uint32_t made = 0;
  const uint32_t product = db->DrawExchangeResult(recipe_item, &made, false);
  if (product == 0) return false;
  const ItemTexts t = TextsOf(*db, product);
  *icon = t.icon; StoreText(name, t.name); *amount = made; StoreText(description, t.description);
  return true;
}

bool GetDisassemblyItemInfo(uint32_t i, uint32_t* icon, void* name, void* description, uint32_t* held) {
  Database* db = ScriptDatabase();
  if (db == nullptr) return false;
  const ExchangeRecipeParam recipe = db->GetRecipeListEntry(Database::kRecipeDisassembly, i);
  if (!recipe) return false;
  const uint32_t item = recipe.material(0);
  const ItemTexts t = TextsOf(*db, item);
  *icon = t.icon; StoreText(name, t.name); StoreText(description, t.description);
  *held = db->GetItemCount(item, kCountUnequipped);
  return true;
}

bool GetDisassemblyMaterialInfo(uint32_t i, uint32_t k, uint32_t* icon, void* name, void* description,
                                uint32_t* amount) {
  Database* db = ScriptDatabase();
  if (db == nullptr || k >= kExchangeSlots) return false;
  const ExchangeRecipeParam recipe = db->GetRecipeListEntry(Database::kRecipeDisassembly, i);
  if (!recipe) return false;
  return WriteSlot(*db, recipe.product(k), recipe.product_amount(k), kCountUnequipped, icon, name, description,
                   amount, nullptr);
}

bool GetDisassemblyPerformanceValue(uint32_t i, uint32_t rank, int32_t* value) {
  Database* db = ScriptDatabase();
  if (db == nullptr) return false;
  const ExchangeRecipeParam recipe = db->GetRecipeListEntry(Database::kRecipeDisassembly, i);
  return recipe && WritePerformance(*db, recipe.material(0), rank, value);
}

bool IsEnoughDisassemblyMaterial(uint32_t i, bool* enough) {
  *enough = false;
  Database* db = ScriptDatabase();
  if (db == nullptr) return false;
  const ExchangeRecipeParam recipe = db->GetRecipeListEntry(Database::kRecipeDisassembly, i);
  if (!recipe || recipe.material(0) == 0) return false;
  *enough = db->GetItemCount(recipe.material(0), kCountUnequipped) >= recipe.material_amount(0);
  return true;
}

bool GetFindExchangeItemRecipeParam(uint32_t i, uint32_t k, uint32_t* icon, void* name, void* description,
                                    uint32_t* amount, uint32_t* held) {
  const Database* db = ScriptDatabase();
  if (db == nullptr || k >= kExchangeSlots || db->GetInventoryItemIdAt(i) == 0) return false;
  const ExchangeRecipeParam recipe = db->FindExchangeRecipeForItem(i);
  if (!recipe) return false;
  return WriteSlot(*db, recipe.material(k), recipe.material_amount(k), kCountUnequipped, icon, name, description,
                   amount, held);
}

int32_t GetRecipeNum() {
  Database* db = ScriptDatabase();
  return db != nullptr ? static_cast<int32_t>(db->GetExplorationRecipeCount()) : 0;
}

bool GetRecipeLunchInfo(uint32_t i, uint32_t* item, void* name, void* description, uint32_t* variant) {
  Database* db = ScriptDatabase();
  if (db == nullptr) return false;
  const ExplorationRecipeParam recipe = db->GetExplorationRecipeEntry(i);
  if (!recipe) return false;
  *item = db->GetExplorationRecipeValue(i);
  StoreText(name, MessageTextValue(recipe.name_id()));
  StoreText(description, MessageTextValue(recipe.description_id()));
  *variant = db->GetExplorationItemRecord(i).variant();
  return true;
}

bool GetRecipeMaterialInfo(uint32_t i, uint32_t k, uint32_t* icon, void* name, void* description,
                           uint32_t* amount, uint32_t* held) {
  Database* db = ScriptDatabase();
  if (db == nullptr || k >= kExplorationSlots) return false;
  const ExplorationRecipeParam recipe = db->GetExplorationRecipeEntry(i);
  if (!recipe) return false;
  return WriteSlot(*db, recipe.material(k), recipe.material_amount(k), kCountAll, icon, name, description, amount,
                   held);
}

bool IsEnoughRecipeMaterial(uint32_t i, bool* enough) {
  Database* db = ScriptDatabase();
  if (db == nullptr) return false;
  const ExplorationRecipeParam recipe = db->GetExplorationRecipeEntry(i);
  return recipe && WriteEnough(*db, recipe, kCountAll, enough);
}

// Members outside 1-8 bring no bonus.
bool GetRecipeExplorationInfo(uint32_t i, int32_t member, uint32_t* base, uint32_t* a, uint32_t* b, bool* a_raised,
                              bool* b_raised) {
  Database* db = ScriptDatabase();
  if (db == nullptr) return false;
  const ExplorationRecipeParam recipe = db->GetExplorationRecipeEntry(i);
  if (!recipe) return false;
  ExplorationLevels levels{recipe.base_level(), recipe.level_a(), recipe.level_b(), false, false};
  if (member >= kFirstMember && member <= kLastMember) levels = ApplyMemberBonus(recipe, static_cast<uint32_t>(member));
  *base = levels.base, *a = levels.a, *b = levels.b, *a_raised = levels.a_raised, *b_raised = levels.b_raised;
  return true;
}

bool IsUsableExplorationMember(int32_t member) {
  const Database* db = ScriptDatabase();
  return db != nullptr && member >= kFirstMember && member <= kLastMember &&
         db->IsExplorationMemberUsable(static_cast<uint32_t>(member));
}

bool StartExploration(uint32_t i, int32_t member) {
  Database* db = ScriptDatabase();
  if (db == nullptr) return false;
  const uint32_t recipe_item = db->GetExplorationRecipeValue(i);
  if (recipe_item == 0) return false;
  db->SetExplorationMember(static_cast<uint32_t>(member));
  db->SetExplorationRecipe(recipe_item);
  return db->CanStartExploration() && db->StartExploration();
}

bool GetFindExplorationRecipeParam(uint32_t i, uint32_t k, uint32_t* icon, void* name, void* description,
                                   uint32_t* amount, uint32_t* held) {
  const Database* db = ScriptDatabase();
  if (db == nullptr || k >= kExplorationSlots || db->GetInventoryItemIdAt(i) == 0) return false;
  const ExplorationRecipeParam recipe = db->FindExplorationRecipeForItem(i);
  if (!recipe) return false;
  return WriteSlot(*db, recipe.material(k), recipe.material_amount(k), kCountAll, icon, name, description, amount,
                   held);
}

}  // namespace

const std::vector<UiGlobalFunction>& ItemScriptFunctions() {
  static const std::vector<UiGlobalFunction> rows = {
      {"bool get_inventory_item_info(uint,uint,uint &out,uint &out,vptr &out,vptr &out)",
       asFUNCTION(GetInventoryItemInfo)},
      {"int get_inventory_item_kind_count(uint)", asFUNCTION(GetInventoryItemKindCount)},
      {"void sort_item_iventory(uint)", asFUNCTION(SortItemInventory)},
      {"int get_creation_num()", asFUNCTION(GetRecipeListCount<Database::kRecipeCreation>)},
      {"bool get_creation_item_info(uint,uint &out,uint &out,vptr &out,vptr &out,bool &out)",
       asFUNCTION(GetCreationItemInfo)},
      {"bool get_creation_material_info(uint,uint,uint &out,vptr &out,vptr &out,uint &out,uint &out)",
       asFUNCTION(GetCreationMaterialInfo)},
      {"bool get_creation_performance_value(uint,uint,int &out)", asFUNCTION(GetCreationPerformanceValue)},
      {"bool is_enough_creation_material(uint,bool &out)", asFUNCTION(IsEnoughCreationMaterial)},
      {"bool start_creation(uint,uint &out,vptr &out,uint &out,vptr &out)",
       asFUNCTION(StartExchange<Database::kRecipeCreation>)},
      {"int get_disassembly_num()", asFUNCTION(GetRecipeListCount<Database::kRecipeDisassembly>)},
      {"bool get_disassembly_item_info(uint,uint &out,vptr &out,vptr &out,uint &out)",
       asFUNCTION(GetDisassemblyItemInfo)},
      {"bool get_disassembly_material_info(uint,uint,uint &out,vptr &out,vptr &out,uint &out)",
       asFUNCTION(GetDisassemblyMaterialInfo)},
      {"bool get_disassembly_performance_value(uint,uint,int &out)", asFUNCTION(GetDisassemblyPerformanceValue)},
      {"bool is_enough_disassembly_material(uint,bool &out)", asFUNCTION(IsEnoughDisassemblyMaterial)},
      {"bool start_disassembly(uint,uint &out,vptr &out,uint &out,vptr &out)",
       asFUNCTION(StartExchange<Database::kRecipeDisassembly>)},
      {"int get_recipe_num()", asFUNCTION(GetRecipeNum)},
      {"bool get_recipe_lunch_info(uint,uint &out,vptr &out,vptr &out,uint &out)", asFUNCTION(GetRecipeLunchInfo)},
      {"bool get_recipe_material_info(uint,uint,uint &out,vptr &out,vptr &out,uint &out,uint &out)",
       asFUNCTION(GetRecipeMaterialInfo)},
      {"bool get_recipe_exploration_info(uint,int,uint &out,uint &out,uint &out,bool &out,bool &out)",
       asFUNCTION(GetRecipeExplorationInfo)},
      {"bool is_enough_recipe_material(uint,bool &out)", asFUNCTION(IsEnoughRecipeMaterial)},
      {"bool start_exploration(uint,int)", asFUNCTION(StartExploration)},
      {"bool is_usable_exploration_member(int)", asFUNCTION(IsUsableExplorationMember)},
      {"bool get_find_exchange_item_recipe_param(uint,uint,uint &out,vptr &out,vptr &out,uint &out,uint &out)",
       asFUNCTION(GetFindExchangeItemRecipeParam)},
      {"bool get_find_exploration_recipe_param(uint,uint,uint &out,vptr &out,vptr &out,uint &out,uint &out)",
       asFUNCTION(GetFindExplorationRecipeParam)},
  };
  return rows;
}

}  // namespace app::system
