// The world, flag and item functions of the game script API: game flags, fast travel,
// event objects, karma, items, the mission fades and the mission display.
#include "characters/character.h"
#include "characters/character_status.h"
#include "control/manager/character_control_manager.h"
#include "effects_sound/game_sound/game_sound_controller.h"
#include "effects_sound/service/effect_service.h"
#include "game_data/database.h"
#include "script/event/script_links.h"
#include "script/system/system_api_targets.h"
#include "story/karma/karma_script_api.h"
#include "story/karma/pirate_karma_manager.h"
#include "story/script/game_script_api.h"
#include "world/action/action_world.h"
#include "world/action/game_data_manager.h"
#include "world/action/story_services.h"
#include "world/enemies/enemy_manager.h"
#include "world/game_world/engine_link.h"
#include "world/game_world/game_event_holder.h"
#include "world/game_world/game_event_manager.h"

namespace app::game::action {
namespace game_script {
namespace {

using app::system::Database;

// Game flag 0x7CE17145: mission progress is restricted.
constexpr uint32_t kProgressRestrictedFlag = 0x7CE17145u;
constexpr uint32_t kVolatileMissionItem = 0x4000000u;
constexpr uint32_t kDigUpTreasureSound = 0x420AABD5u;
// The mission fades: view 1, layer 0, slot 0 over half a second; the event channel; the
// player-control bit and the player's status flag that hold the player meanwhile.
constexpr uint32_t kMissionFadeView = 1;
constexpr float kMissionFadeSeconds = 0.5f;
constexpr float kOpaqueBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr uint32_t kEventChannel = 11;
constexpr float kChannelFadeSeconds = 0.25f;
constexpr uint8_t kMissionFadeControlFlag = 2;
constexpr uint32_t kMissionFadeStatusFlag = 1024;

Database* Db() { return app::system::ScriptDatabase(); }
ActionWorld* World() { return app::system::CurrentActionWorld(); }

void SetChannelVolume(float volume) {
  if (app::system::GameSoundController* sound = app::system::ScriptSoundController())
    sound->SetVolume(kEventChannel, volume, kChannelFadeSeconds);
}

// The player-control bit and the player's status flag of the mission fades.
void HoldPlayerForFade(bool on) {
  ActionWorld* world = World();
  if (world == nullptr) return;
  if (CharacterControlManager* control = world->control())
    control->player_control().SetPlayerControlFlags(on, kMissionFadeControlFlag);
  actor::Character* player = world->player();
  if (player != nullptr && player->character_status() != nullptr)
    player->character_status()->SetStatusFlags(on, kMissionFadeStatusFlag);
}

void SetFieldDisplay(bool on) {
  if (app::system::GameDataManager* data = app::system::GameDataManager::Instance()) data->set_hud_visible(on);
}

void FastTravel(uint32_t stage_id, float x, float y, float z, float direction) {
  const float position[3] = {x, y, z};
  if (ActionWorld* world = World()) world->RequestFastTravel(stage_id, position, direction, true);
}

}  // namespace

// In the action world the enemy manager looks at its groups' flag conditions again.
void RequestEnemyFlagRecheck() {
  ActionWorld* world = World();
  if (world != nullptr && world->enemies() != nullptr) world->enemies()->flag_recheck_request = 1;
}

bool CGameFlagGet(uint32_t id) {
  Database* db = Db();
  return db != nullptr && db->IsGameFlagSet(id);
}

void CGameFlagSet(uint32_t id, bool flag) {
  if (Database* db = Db()) {
    if (flag) db->SetGameFlagAndUnlock(id);
    else db->ClearGameFlag(id);
  }
  RequestEnemyFlagRecheck();
}

void CRequestFastTravel(float x, float y, float z, float direction) {
  if (ActionWorld* world = World()) FastTravel(world->current_stage_id(), x, y, z, direction);
}

void CRequestFastTravelStage(uint32_t stage_id, float x, float y, float z, float direction) {
  FastTravel(stage_id, x, y, z, direction);
}

void CHideFieldUserInterface() {}
void CDispFieldUserInterface() {}

// A mission's event object is bound to the progress restriction unless its mission may
// progress while restricted; a bound object starts switched off while the restriction holds.
void CEventObjectOn(uint32_t id, uint32_t occur_type, uint32_t mission_id) {
  app::system::GameEventManager* events = app::system::GetGameEventManager();
  if (events == nullptr) return;
  bool bound = false;
  if (mission_id != 0 && World() != nullptr) {
    StoryServices* story = GetStoryServices();
    bound = story != nullptr && story->HasMissionManager() && !story->IsMissionUnrestricted(mission_id);
  }
  Database* db = Db();
  const bool active = !(bound && db != nullptr && db->IsGameFlagSet(kProgressRestrictedFlag));
  events->EnableEventObject(id, occur_type, 0xFFFFFFFFu, bound, active);
}

void CEventObjectOff(uint32_t id) {
  if (app::system::GameEventManager* events = app::system::GetGameEventManager()) events->DisableEventObject(id);
}

int32_t CGetKarma(int32_t category) {
  PirateKarmaManager* karma = GetScriptKarmaManager();
  if (World() == nullptr || karma == nullptr) return 0;
  return static_cast<int32_t>(karma->GetKarma(static_cast<uint32_t>(category)));
}

// A negative count takes copies away, never more than are held.
void CGiveItem(uint32_t item_id, int32_t item_num) {
  Database* db = Db();
  if (db == nullptr || item_num == 0) return;
  if (item_num > 0) db->AddItemCount(item_id, static_cast<uint32_t>(item_num));
  else db->TakeItemCount(item_id, 0u - static_cast<uint32_t>(item_num));
}

int32_t CGetItem(uint32_t item_id) {
  Database* db = Db();
  return db != nullptr ? static_cast<int32_t>(db->GetItemCount(item_id)) : 0;
}

void CClearVolatileMissionItems() {
  if (Database* db = Db()) db->ClearItemsWithAttribute(kVolatileMissionItem);
}

void CFadeOutForMission() {
  if (app::system::EngineLink* link = app::system::GetEngineLink())
    link->StartFade(kMissionFadeView, 0, 0, kMissionFadeSeconds, kOpaqueBlack);
  SetChannelVolume(0.0f);
  SetFieldDisplay(false);
  HoldPlayerForFade(true);
}

void CFadeInForMission() {
  HoldPlayerForFade(false);
  SetFieldDisplay(true);
  SetChannelVolume(1.0f);
  if (app::system::EngineLink* link = app::system::GetEngineLink())
    link->EndFade(kMissionFadeView, 0, 0, kMissionFadeSeconds);
}

void CHideMissionPurposeUI() {
  if (app::system::GameDataManager* data = app::system::GameDataManager::Instance()) data->LowerMissionDisplay();
}

void CShowMissionPurposeUI() {
  if (app::system::GameDataManager* data = app::system::GameDataManager::Instance()) data->RaiseMissionDisplay();
}

void CStartDigUpTreasureEvent() {
  app::system::ScriptEngineLink* link = app::system::GetScriptEngineLink();
  app::system::EffectService* effects = link != nullptr ? link->effect_service() : nullptr;
  if (effects == nullptr) return;
  app::system::EffectHandle handle;
  effects->PlaySound2D(handle, 0, kDigUpTreasureSound);
}

}  // namespace game_script

const std::vector<GameScriptFunction>& WorldScriptFunctions() {
  using namespace AngelScript;
  using namespace game_script;
  static const std::vector<GameScriptFunction> functions = {
      {"bool CGameFlagGet(const uint id)", asFUNCTION(CGameFlagGet)},
      {"void CGameFlagSet(const uint id, const bool flag)", asFUNCTION(CGameFlagSet)},
      {"void CRequestFastTravel(const float pos_x, const float pos_y, const float pos_z, const float direction)",
       asFUNCTION(CRequestFastTravel)},
      {"void CRequestFastTravelStage(const uint stage_id, const float pos_x, const float pos_y, const float pos_z, "
       "const float direction)",
       asFUNCTION(CRequestFastTravelStage)},
      {"void CHideFieldUserInterface()", asFUNCTION(CHideFieldUserInterface)},
      {"void CDispFieldUserInterface()", asFUNCTION(CDispFieldUserInterface)},
      {"void CEventObjectOn(const uint id, const uint occur_type, const uint mission_id)", asFUNCTION(CEventObjectOn)},
      {"void CEventObjectOff(const uint id)", asFUNCTION(CEventObjectOff)},
      {"int CGetKarma(const int category)", asFUNCTION(CGetKarma)},
      {"void CGiveItem(const uint item_id, const int item_num)", asFUNCTION(CGiveItem)},
      {"int CGetItem(const uint item_id)", asFUNCTION(CGetItem)},
      {"void CClearVolatileMissionItems()", asFUNCTION(CClearVolatileMissionItems)},
      {"void CFadeOutForMission()", asFUNCTION(CFadeOutForMission)},
      {"void CFadeInForMission()", asFUNCTION(CFadeInForMission)},
      {"void CHideMissionPurposeUI()", asFUNCTION(CHideMissionPurposeUI)},
      {"void CShowMissionPurposeUI()", asFUNCTION(CShowMissionPurposeUI)},
      {"void CStartDigUpTreasureEvent()", asFUNCTION(CStartDigUpTreasureEvent)},
  };
  return functions;
}

}  // namespace app::game::action
