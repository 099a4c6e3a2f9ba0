// The save-data and scenario family: scenario choice, the slot lists of the current
// scenario and their details, the slot the next save, load or deletion acts on, and
// the save and delete requests. Header and list reads and the request word take no lock
// (the save worker leaves them alone while idle); the requests take it.
#include "game_data/database.h"
#include "runtime/time/date_time.h"
#include "script/system/system_script_api.h"
#include "script/system/system_api_targets.h"
#include "world/action/action_world.h"

namespace app::system {

using namespace AngelScript;

namespace {

constexpr uint32_t kManualSlotCount = kAutoSaveFirstSlot;
constexpr uint32_t kNewerFormatMessage = 0x76E199B9u;

bool IsBusyUserData() {
  const Database* db = ScriptDatabase();
  return db != nullptr && db->IsBusy();
}

void SetScenarioOfTobren() {
  if (Database* db = ScriptDatabase()) db->SetScenario(0);
}

void SetScenarioOfFreebattle() {
  if (Database* db = ScriptDatabase()) db->SetScenario(kNoScenario);
}

void ClearScenario() {
  if (Database* db = ScriptDatabase()) db->ClearGameScenario();
}

uint32_t GetContinueScenarioId() {
  const Database* db = ScriptDatabase();
  return db != nullptr ? db->save_data().scenario_id : 0;
}

uint32_t GetLoadCount() {
  const Database* db = ScriptDatabase();
  return db != nullptr ? db->save_data().load_count : 0;
}

uint32_t GetSaveCount() {
  const Database* db = ScriptDatabase();
  return db != nullptr ? db->save_data().save_count : 0;
}

// Entries past the count give 0.
uint32_t GetLoadEntry(uint32_t i) {
  const Database* db = ScriptDatabase();
  if (db == nullptr) return 0;
  const SaveData& s = db->save_data();
  return i < s.load_count && i < kSlotCount ? s.load_list[i] : 0;
}

uint32_t GetSaveEntry(uint32_t i) {
  const Database* db = ScriptDatabase();
  if (db == nullptr) return 0;
  const SaveData& s = db->save_data();
  return i < s.save_count && i < kManualSlotCount ? s.save_list[i] : 0;
}

bool HasEmptyUserData() {
  const Database* db = ScriptDatabase();
  return db != nullptr && db->save_data().first_empty_slot != kSlotNone;
}

// The whole value is compared, so a code with scenario bits is not a manual slot.
bool IsManuallySlotIndex(uint32_t code, bool* manual) {
  *manual = code < kManualSlotCount;
  return true;
}

bool GetMissionName(uint32_t code, void* text) {
  const Database* db = ScriptDatabase();
  if (db == nullptr) return false;
  const SaveData& s = db->save_data();
  const uint32_t id = s.IsSlotFromNewerFormat(code) ? kNewerFormatMessage : s.GetSlotMissionNameId(code);
  if (id == 0) return false;
  StoreText(text, MessageTextValue(id));
  return true;
}

bool GetPlayTime(uint32_t code, int32_t* hours, int32_t* minutes) {
  const Database* db = ScriptDatabase();
  const uint64_t ms = db != nullptr ? db->save_data().GetSlotPlayTime(code) : 0;
  *hours = static_cast<int32_t>(ms / 3600000u);
  *minutes = static_cast<int32_t>((ms % 3600000u) / 60000u);
  return true;
}

bool GetSaveDate(uint32_t code, int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t* minute) {
  const Database* db = ScriptDatabase();
  qor::util::DateTime date;
  date.FromTime(db != nullptr ? db->save_data().GetSlotSaveTime(code) : 0);
  *year = date.year, *month = date.month, *day = date.day, *hour = date.hour, *minute = date.minute;
  return true;
}

bool IsUnavailableByDowngrade(uint32_t code) {
  const Database* db = ScriptDatabase();
  return db != nullptr && db->save_data().IsSlotFromNewerFormat(code);
}

bool IsUnavailableByRequiredAddon(uint32_t code) {
  const Database* db = ScriptDatabase();
  return db != nullptr && db->save_data().IsSlotMissingAddon(code);
}

bool IsAgreedEula() {
  const Database* db = ScriptDatabase();
  return db != nullptr && db->IsEulaAgreed();
}

uint64_t GetSummaryTitleText() {
  const Database* db = ScriptDatabase();
  return db != nullptr ? MessageTextValue(db->pending_start().title_id) : EmptyTextValue();
}

uint32_t GetSummaryCount() {
  const Database* db = ScriptDatabase();
  return db != nullptr ? db->pending_start().count : 0;
}

// Texts past the count are empty.
uint64_t GetSummaryText(uint32_t i) {
  const Database* db = ScriptDatabase();
  if (db == nullptr) return EmptyTextValue();
  const Database::PendingStart start = db->pending_start();
  if (i >= start.count || i >= Database::PendingStart::kTextCapacity) return EmptyTextValue();
  return MessageTextValue(start.text_ids[i]);
}

// The save worker acts on the requested slot word, so only what it knows is stored: a
// slot 0-29, with a scenario index 0-3 in bits 16-23, or one of the four special codes.
bool IsKnownSlotCode(uint32_t code) {
  if (code == kSlotNone || code == kSlotRetire || code == kSlotHeaderOnly || code == kSlotRetry) return true;
  return (code & 0xFF000000u) == 0 && ((code >> 16) & 0xFFu) < kScenarioCount && (code & 0xFFFFu) < kSlotCount;
}

void SetRequestedSlot(uint32_t code) {
  if (Database* db = ScriptDatabase()) db->save_data().requested_slot = code;
}

void SetUserDataSlot(uint32_t code) {
  if (IsKnownSlotCode(code)) SetRequestedSlot(code);
}

void SetSlotForNewGame() { SetRequestedSlot(kSlotNone); }
void SetSlotForHeader() { SetRequestedSlot(kSlotHeaderOnly); }

void SetSlotToEmpty() {
  if (Database* db = ScriptDatabase()) db->save_data().requested_slot = db->save_data().first_empty_slot;
}

// In an action world the world stores the player's place and progress first.
void SaveUserData() {
  Database* db = ScriptDatabase();
  if (db == nullptr) return;
  if (game::action::ActionWorld* world = CurrentActionWorld()) {
    world->SaveGame(false, false, true);
    return;
  }
  db->RequestAutoSave(false);
}

// Dropped while a save or load runs.
void RemoveUserData() {
  if (Database* db = ScriptDatabase()) db->RequestRemoveUserData();
}

}  // namespace

const std::vector<UiGlobalFunction>& SaveScriptFunctions() {
  static const std::vector<UiGlobalFunction> rows = {
      {"bool is_busy_user_data()", asFUNCTION(IsBusyUserData)},
      {"void clear_game_scenario()", asFUNCTION(ClearScenario)},
      {"uint get_continue_scenario_id()", asFUNCTION(GetContinueScenarioId)},
      {"uint get_scenario_summary_count()", asFUNCTION(GetSummaryCount)},
      {"vptr get_scenario_summary_text(uint)", asFUNCTION(GetSummaryText)},
      {"vptr get_scenario_summary_title_text()", asFUNCTION(GetSummaryTitleText)},
      {"uint get_selectable_user_data_slot_count_for_load()", asFUNCTION(GetLoadCount)},
      {"uint get_selectable_user_data_slot_count_for_save()", asFUNCTION(GetSaveCount)},
      {"uint get_selectable_user_data_slot_index_for_load(uint)", asFUNCTION(GetLoadEntry)},
      {"uint get_selectable_user_data_slot_index_for_save(uint)", asFUNCTION(GetSaveEntry)},
      {"bool get_user_data_mission_name(uint,vptr &out)", asFUNCTION(GetMissionName)},
      {"bool get_user_data_play_time(uint,int &out,int &out)", asFUNCTION(GetPlayTime)},
      {"bool get_user_data_save_date(uint,int &out,int &out,int &out,int &out,int &out)", asFUNCTION(GetSaveDate)},
      {"bool has_empty_user_data()", asFUNCTION(HasEmptyUserData)},
      {"bool is_agreed_eula()", asFUNCTION(IsAgreedEula)},
      {"bool is_manually_user_data_slot_index(uint,bool &out)", asFUNCTION(IsManuallySlotIndex)},
      {"bool is_unavailable_user_data_by_downgrade(uint)", asFUNCTION(IsUnavailableByDowngrade)},
      {"bool is_unavailable_user_data_by_required_addon(uint)", asFUNCTION(IsUnavailableByRequiredAddon)},
      {"void remove_user_data()", asFUNCTION(RemoveUserData)},
      {"void save_user_data()", asFUNCTION(SaveUserData)},
      {"void set_game_scenario_of_freebattle()", asFUNCTION(SetScenarioOfFreebattle)},
      {"void set_game_scenario_of_tobren()", asFUNCTION(SetScenarioOfTobren)},
      {"void set_user_data_slot(uint)", asFUNCTION(SetUserDataSlot)},
      {"void set_user_data_slot_for_header()", asFUNCTION(SetSlotForHeader)},
      {"void set_user_data_slot_for_new_game()", asFUNCTION(SetSlotForNewGame)},
      {"void set_user_data_slot_to_empty()", asFUNCTION(SetSlotToEmpty)},
  };
  return rows;
}

}  // namespace app::system
