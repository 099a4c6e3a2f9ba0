// The map, fast-travel and marker family: the Database's fast-travel targets and map areas
// of a zone, the fast-travel request and the minimap gimmicks of the action world, and the
// player's map marker in the Mission section (under the Database lock). Target indexes
// are compared as unsigned, so negative ones are out of range.
#include <bit>
#include <limits>

#include "control/manager/character_control_manager.h"
#include "game_data/database.h"
#include "script/system/system_script_api.h"
#include "script/system/system_api_targets.h"
#include "world/action/action_world.h"

namespace app::system {

using namespace AngelScript;

namespace {

using Scope = qor::async::ScopedCriticalSection;

const Database::FastTravelTarget* Target(int32_t i) {
  const Database* db = ScriptDatabase();
  if (db == nullptr) return nullptr;
  const auto& targets = db->fast_travel_targets();
  return static_cast<uint32_t>(i) < targets.size() ? &targets[static_cast<uint32_t>(i)] : nullptr;
}

void ChangeFastTravelZone(uint32_t zone) {
  if (Database* db = ScriptDatabase()) db->BuildFastTravelTargets(zone);
}

int32_t GetFastTravelTargetCount() {
  const Database* db = ScriptDatabase();
  return db != nullptr ? static_cast<int32_t>(db->fast_travel_targets().size()) : 0;
}

uint32_t GetFastTravelTargetArea(int32_t i) {
  const Database::FastTravelTarget* t = Target(i);
  return t != nullptr ? t->area_id : 0;
}

bool GetFastTravelTargetName(int32_t i, void* text) {
  const Database::FastTravelTarget* t = Target(i);
  if (t == nullptr || t->name_id == 0) return false;
  StoreText(text, MessageTextValue(t->name_id));
  return true;
}

// Past the list the position is the largest float and the direction is left alone.
void GetFastTravelTargetPosition(int32_t i, float* x, float* y, float* z, float* direction) {
  const Database::FastTravelTarget* t = Target(i);
  if (t == nullptr) {
    *x = *y = *z = std::numeric_limits<float>::max();
    return;
  }
  *x = t->x, *y = t->y, *z = t->z;
  // The record keeps the direction's float in its direction word.
  *direction = std::bit_cast<float>(t->direction);
}

bool IsFastTravelTargetOpened(int32_t i) {
  const Database::FastTravelTarget* t = Target(i);
  return t != nullptr && t->opened;
}

void RequestFastTravel(uint32_t stage, float x, float y, float z, float direction) {
  const float position[3] = {x, y, z};
  if (game::action::ActionWorld* world = CurrentActionWorld()) world->RequestFastTravel(stage, position, direction, false);
}

void FindMapAreaTreasureCount(uint32_t area, uint32_t* found, uint32_t* available) {
  *found = 0, *available = 0;
  if (const Database* db = ScriptDatabase()) db->FindMapAreaTreasureCount(area, found, available);
}

bool IsMapAreaOpened(uint32_t area) {
  const Database* db = ScriptDatabase();
  return db != nullptr && db->IsMapAreaOpened(area);
}

bool IsUsableMap(uint32_t map) {
  Database* db = ScriptDatabase();
  if (db == nullptr) return false;
  Scope scope(db->lock());
  return db->IsMapUsable(map);
}

uint32_t GetMinimapGimmickCount() {
  game::action::ActionWorld* world = CurrentActionWorld();
  if (world == nullptr || world->player() == nullptr || world->control() == nullptr) return 0;
  return static_cast<uint32_t>(world->control()->minimap_gimmicks().size());
}

bool GetMinimapGimmickInfo(uint32_t i, uint32_t* id, float* x, float* y, float* direction) {
  game::action::ActionWorld* world = CurrentActionWorld();
  if (world == nullptr) return false;
  *id = 0, *x = 0, *y = 0, *direction = 0;
  if (world->control() == nullptr) return true;
  const auto& gimmicks = world->control()->minimap_gimmicks();
  if (i < gimmicks.size()) *id = gimmicks[i].id, *x = gimmicks[i].x, *y = gimmicks[i].y, *direction = gimmicks[i].direction;
  return true;
}

bool GetUserMarkerPosition(uint32_t* area, float* x, float* y) {
  *area = 0, *x = 0, *y = 0;
  Database* db = ScriptDatabase();
  if (db == nullptr) return true;
  Scope scope(db->lock());
  const UserDataForMission& m = db->save_data().slot_data().mission;
  *area = m.marker_area, *x = m.marker_x, *y = m.marker_y;
  return true;
}

void SetUserMarkerPosition(uint32_t area, float x, float y) {
  Database* db = ScriptDatabase();
  if (db == nullptr) return;
  Scope scope(db->lock());
  UserDataForMission& m = db->save_data().slot_data().mission;
  m.marker_area = area, m.marker_x = x, m.marker_y = y;
}

void SetUserMarkerInvalid() { SetUserMarkerPosition(0, 0.0f, 0.0f); }

bool IsUserMarkerValid() {
  Database* db = ScriptDatabase();
  if (db == nullptr) return false;
  Scope scope(db->lock());
  return db->save_data().slot_data().mission.marker_area != 0;
}

}  // namespace

const std::vector<UiGlobalFunction>& MapScriptFunctions() {
  static const std::vector<UiGlobalFunction> rows = {
      {"void change_fast_travel_zone(uint)", asFUNCTION(ChangeFastTravelZone)},
      {"int get_fast_travel_target_count()", asFUNCTION(GetFastTravelTargetCount)},
      {"uint get_fast_travel_target_area(int)", asFUNCTION(GetFastTravelTargetArea)},
      {"bool get_fast_travel_target_name(int,vptr &out)", asFUNCTION(GetFastTravelTargetName)},
      {"void get_fast_travel_target_position(int,float &out,float &out,float &out,float &out)",
       asFUNCTION(GetFastTravelTargetPosition)},
      {"bool is_fast_travel_target_opened(int)", asFUNCTION(IsFastTravelTargetOpened)},
      {"void request_fast_travel(uint,float,float,float,float)", asFUNCTION(RequestFastTravel)},
      {"void find_map_area_treasure_count(uint,uint &out,uint &out)", asFUNCTION(FindMapAreaTreasureCount)},
      {"bool is_map_area_opened(uint)", asFUNCTION(IsMapAreaOpened)},
      {"bool is_usable_map(uint)", asFUNCTION(IsUsableMap)},
      {"uint get_minimap_gimmick_count()", asFUNCTION(GetMinimapGimmickCount)},
      {"bool get_minimap_gimmick_info(uint,uint &out,float &out,float &out,float &out)",
       asFUNCTION(GetMinimapGimmickInfo)},
      {"bool get_user_marker_position(uint &out,float &out,float &out)", asFUNCTION(GetUserMarkerPosition)},
      {"void set_user_marker_position(uint,float,float)", asFUNCTION(SetUserMarkerPosition)},
      {"void set_user_marker_invalid()", asFUNCTION(SetUserMarkerInvalid)},
      {"bool is_user_marker_valid()", asFUNCTION(IsUserMarkerValid)},
  };
  return rows;
}

}  // namespace app::system
