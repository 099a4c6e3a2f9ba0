// The ability, accessory and costume family. Abilities are world functions on the action
// world's ability manager (their defaults without one are listed per row); accessories
// and costumes are Database functions on the accessory inventory list, the preview cache
// and the selectable costume list. Entries outside the lists give 0 or false and change
// nothing.
#include "control/manager/character_ability_manager.h"
#include "game_data/addon_lists.h"
#include "game_data/database.h"
#include "game_data/item_records.h"
#include "script/system/system_script_api.h"
#include "script/system/system_api_targets.h"
#include "world/action/action_world.h"

namespace app::system {

using namespace AngelScript;
using game::action::CharacterAbilityManager;

namespace {

using Entry = CharacterAbilityManager::Entry;

// Record words beyond the manager's named fields.
constexpr uint64_t kDescriptionOffset = 16;
constexpr uint64_t kLearnedDescriptionOffset = 24;
constexpr uint64_t kImageOffset = 32;

constexpr uint32_t kTreeRoots[] = {0x8F0E1A59u, 0x54D48FCEu, 0x4C705988u, 0x401A337Au, 0x362BDA75u, 0x3105F18Bu};

CharacterAbilityManager* Abilities() {
  game::action::ActionWorld* world = CurrentActionWorld();
  return world != nullptr ? world->ability_manager() : nullptr;
}

const Entry* FindAbility(uint32_t id) {
  CharacterAbilityManager* abilities = Abilities();
  return abilities != nullptr ? abilities->FindAbilityEntry(id) : nullptr;
}

int32_t TypeOf(const Entry* entry) {
  const Entry* root = entry;
  // Trees are finite; the bound only guards against a cycle in the links.
  for (uint32_t steps = 0; root->prerequisite != nullptr && steps < 4096; ++steps) root = root->prerequisite;
  const uint32_t id = root->fields().id();
  for (uint32_t t = 0; t < std::size(kTreeRoots); ++t) {
    if (kTreeRoots[t] == id) return static_cast<int32_t>(t);
  }
  return -1;
}

bool ParentLearned(const Entry* entry) { return entry->prerequisite == nullptr || entry->prerequisite->learned != 0; }

uint64_t GetAbilityName(uint32_t id) {
  const Entry* e = FindAbility(id);
  return e != nullptr ? MessageTextValue(e->fields().name_id()) : EmptyTextValue();
}

template <uint64_t Offset>
bool GetAbilityTexts(uint32_t id, void* first, void* second) {
  const Entry* e = FindAbility(id);
  if (e == nullptr) return false;
  StoreText(first, MessageTextValue(e->record.U32(Offset)));
  StoreText(second, MessageTextValue(e->record.U32(Offset + 4)));
  return true;
}

bool GetAbilityImage(uint32_t id, uint32_t* first, uint32_t* second) {
  const Entry* e = FindAbility(id);
  if (e == nullptr) return false;
  *first = e->record.U32(kImageOffset), *second = e->record.U32(kImageOffset + 4);
  return true;
}

int32_t GetAbilityPoint(uint32_t id) {
  const Entry* e = FindAbility(id);
  return e != nullptr ? e->fields().cost() : 0;
}

int32_t GetAbilityType(uint32_t id) {
  const Entry* e = FindAbility(id);
  return e != nullptr ? TypeOf(e) : -1;
}

bool GetAbilityInfo(uint32_t id, void* name, int32_t* cost, bool* learned, bool* unlocked, bool* parent_learned,
                    int32_t* type) {
  CharacterAbilityManager* abilities = Abilities();
  const Entry* e = abilities != nullptr ? abilities->FindAbilityEntry(id) : nullptr;
  if (e == nullptr) return false;
  StoreText(name, MessageTextValue(e->fields().name_id()));
  *cost = e->fields().cost();
  *learned = e->learned != 0;
  *unlocked = abilities->IsAbilityUnlocked(e);
  *parent_learned = ParentLearned(e);
  *type = TypeOf(e);
  return true;
}

bool IsAbilityLearned(uint32_t id) {
  const Entry* e = FindAbility(id);
  return e == nullptr || e->learned != 0;
}

bool IsAbilityParentLearned(uint32_t id) {
  const Entry* e = FindAbility(id);
  return e == nullptr || ParentLearned(e);
}

bool IsAbilityUnlocked(uint32_t id) {
  CharacterAbilityManager* abilities = Abilities();
  const Entry* e = abilities != nullptr ? abilities->FindAbilityEntry(id) : nullptr;
  return e == nullptr || abilities->IsAbilityUnlocked(e);
}

void LearnAbility(uint32_t id) {
  // Only with a player: the world's manager learns it and the player's status is refreshed.
  // The manager outlives the player while a respawn rebuilds it; a call then learns nothing.
  if (game::action::ActionWorld* world = CurrentActionWorld()) world->LearnPlayerAbility(id);
}

int32_t GetCurrentAbilityPoint() {
  Database* db = ScriptDatabase();
  if (db == nullptr) return 0;
  qor::async::ScopedCriticalSection scope(db->lock());
  return static_cast<int32_t>(db->save_data().slot_data().ability.ability_points);
}

// The accessory list is the inventory list built for the accessory category; an entry
// past it is no accessory.
bool IsAccessoryEntry(const Database& db, uint32_t i) {
  return (db.GetInventoryItemRecord(i).category() & kItemCategoryAccessory) != 0;
}

// The equip slots the player may use, as the ability manager last applied them.
uint32_t GetAccessorySlotCount() {
  const Database* db = ScriptDatabase();
  return db != nullptr ? db->accessory_slot_count() : 0;
}

uint32_t GetAccessoryEquippedSlotIndex(uint32_t i) {
  const Database* db = ScriptDatabase();
  if (db == nullptr || !IsAccessoryEntry(*db, i)) return 0;
  const uint32_t slot = db->GetAccessoryEquipSlot(i);
  return slot < 3 ? slot : 0;
}

bool IsAccessoryEquipped(uint32_t i) {
  const Database* db = ScriptDatabase();
  return db != nullptr && IsAccessoryEntry(*db, i) && db->IsAccessoryEquipped(i);
}

bool GetAccessoryPerformanceValue(uint32_t i, uint32_t rank, int32_t* value) {
  const Database* db = ScriptDatabase();
  if (db == nullptr || !IsAccessoryEntry(*db, i)) return false;
  const ParamView record = db->GetAccessoryRecord(i);
  if (!record) return false;
  *value = Database::SumValuesForRank(record, rank);
  return true;
}

uint32_t GetExceededAccessoryCount() {
  Database* db = ScriptDatabase();
  if (db == nullptr) return 0;
  qor::async::ScopedCriticalSection scope(db->lock());
  return db->save_data().slot_data().inventory.accessories_over_capacity;
}

// The preview starts from the player's status: without a player (a respawn under way)
// there is nothing to preview against.
bool BuildPreviewCache() {
  Database* db = ScriptDatabase();
  game::action::ActionWorld* world = CurrentActionWorld();
  return db != nullptr && world != nullptr && world->playable() != nullptr && db->BuildAccessoryPreviewCache();
}

void CleanupPreviewCache() {
  if (Database* db = ScriptDatabase()) db->ReleaseAccessoryPreviewCache();
}

void EquipAccessory(uint32_t i, uint32_t slot) {
  if (Database* db = ScriptDatabase()) db->EquipAccessory(i, slot);
}

void UnequipAccessory(uint32_t slot) {
  if (Database* db = ScriptDatabase()) db->UnequipAccessory(slot);
}

void ApplyEquippedAccessory() {
  if (Database* db = ScriptDatabase()) db->ApplyAccessoryPreview();
}

void JunkAccessory(uint32_t i) {
  Database* db = ScriptDatabase();
  if (db != nullptr && IsAccessoryEntry(*db, i)) db->DiscardItems(kItemCategoryAccessory, i, 1);
}

template <int32_t (DatabaseItems::*Value)(uint32_t) const>
int32_t GetCacheValue(uint32_t k) {
  const Database* db = ScriptDatabase();
  return db != nullptr ? (db->*Value)(k) : 0;
}

// Costume texts are the engine's message texts of the entry's message ids, which stay
// valid while the tables do; the list's own copies go when it rebuilds.
template <class F>
auto WithCostume(uint32_t i, F read, decltype(read(CostumeListEntry{})) none) {
  Database* db = ScriptDatabase();
  if (db == nullptr) return none;
  qor::async::ScopedCriticalSection scope(db->addon_lock());
  const CostumeListEntry* entry = db->costume_list().Find(i);
  return entry != nullptr ? read(*entry) : none;
}

uint32_t GetCostumeCount() {
  Database* db = ScriptDatabase();
  if (db == nullptr) return 0;
  qor::async::ScopedCriticalSection scope(db->addon_lock());
  return db->costume_list().count();
}

uint32_t GetCostumeId(uint32_t i) {
  return WithCostume(i, [](const CostumeListEntry& e) { return e.costume_id; }, 0u);
}

uint64_t GetCostumeName(uint32_t i) {
  const uint32_t id = WithCostume(i, [](const CostumeListEntry& e) { return e.name_id; }, 0u);
  return id != 0 ? MessageTextValue(id) : EmptyTextValue();
}

uint64_t GetCostumeDescription(uint32_t i) {
  const uint32_t id = WithCostume(i, [](const CostumeListEntry& e) { return e.description_id; }, 0u);
  return id != 0 ? MessageTextValue(id) : EmptyTextValue();
}

uint64_t GetCostumeTexture(uint32_t i) {
  return WithCostume(i, [](const CostumeListEntry& e) { return static_cast<uint64_t>(e.texture); }, uint64_t{0});
}

uint32_t GetUserCostumeId() {
  const Database* db = ScriptDatabase();
  return db != nullptr ? db->save_data().slot_data().general.costume_id : 0;
}

void SetUserCostumeId(uint32_t id) {
  if (Database* db = ScriptDatabase()) db->save_data().slot_data().general.costume_id = id;
}

}  // namespace

const std::vector<UiGlobalFunction>& AbilityScriptFunctions() {
  static const std::vector<UiGlobalFunction> rows = {
      {"vptr get_ability_name(uint)", asFUNCTION(GetAbilityName)},
      {"bool get_ability_description(uint,vptr &out,vptr &out)", asFUNCTION(GetAbilityTexts<kDescriptionOffset>)},
      {"bool get_ability_description_learned(uint,vptr &out,vptr &out)",
       asFUNCTION(GetAbilityTexts<kLearnedDescriptionOffset>)},
      {"bool get_ability_image(uint,uint &out,uint &out)", asFUNCTION(GetAbilityImage)},
      {"bool get_ability_info(uint,vptr &out,int &out,bool &out,bool &out,bool &out,int &out)",
       asFUNCTION(GetAbilityInfo)},
      {"int get_ability_point(uint)", asFUNCTION(GetAbilityPoint)},
      {"int get_ability_type(uint)", asFUNCTION(GetAbilityType)},
      {"bool is_ability_learned(uint)", asFUNCTION(IsAbilityLearned)},
      {"bool is_ability_parent_learned(uint)", asFUNCTION(IsAbilityParentLearned)},
      {"bool is_ability_unlocked(uint)", asFUNCTION(IsAbilityUnlocked)},
      {"void learn_ability(uint)", asFUNCTION(LearnAbility)},
      {"int get_current_ability_point()", asFUNCTION(GetCurrentAbilityPoint)},
      {"uint get_accessory_slot_count()", asFUNCTION(GetAccessorySlotCount)},
      {"uint get_accessory_equipped_slot_index(uint)", asFUNCTION(GetAccessoryEquippedSlotIndex)},
      {"bool get_accessory_performance_value(uint,uint,int &out)", asFUNCTION(GetAccessoryPerformanceValue)},
      {"bool is_accessory_equipped(uint)", asFUNCTION(IsAccessoryEquipped)},
      {"void equip_accessory(uint,uint)", asFUNCTION(EquipAccessory)},
      {"void unequip_accessory(uint)", asFUNCTION(UnequipAccessory)},
      {"void junk_accessory(uint)", asFUNCTION(JunkAccessory)},
      {"uint get_exceeded_accessory_count()", asFUNCTION(GetExceededAccessoryCount)},
      {"bool build_cache_data_for_equipped_accessory_preview()", asFUNCTION(BuildPreviewCache)},
      {"void cleanup_cache_data_for_equipped_accessory_preview()", asFUNCTION(CleanupPreviewCache)},
      {"void apply_equipped_accessory()", asFUNCTION(ApplyEquippedAccessory)},
      {"int get_equipped_accessory_status_value(uint)",
       asFUNCTION(GetCacheValue<&DatabaseItems::GetAccessoryStatusValue>)},
      {"int get_equipped_accessory_effect_value(uint)",
       asFUNCTION(GetCacheValue<&DatabaseItems::GetAccessoryEffectValue>)},
      {"int get_equipped_accessory_preview_status_value(uint)",
       asFUNCTION(GetCacheValue<&DatabaseItems::GetAccessoryPreviewStatusValue>)},
      {"int get_equipped_accessory_preview_effect_value(uint)",
       asFUNCTION(GetCacheValue<&DatabaseItems::GetAccessoryPreviewEffectValue>)},
      {"uint get_costume_count()", asFUNCTION(GetCostumeCount)},
      {"uint get_costume_id(uint)", asFUNCTION(GetCostumeId)},
      {"vptr get_costume_name(uint)", asFUNCTION(GetCostumeName)},
      {"vptr get_costume_description(uint)", asFUNCTION(GetCostumeDescription)},
      {"vptr get_costume_texture(uint)", asFUNCTION(GetCostumeTexture)},
      {"uint get_user_costume_id()", asFUNCTION(GetUserCostumeId)},
      {"void set_user_costume_id(uint)", asFUNCTION(SetUserCostumeId)},
  };
  return rows;
}

}  // namespace app::system
