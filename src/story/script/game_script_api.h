#pragma once
// The game script API: the global functions the action game's event scripts (talks, cut
// scenes, missions) call to act on the game. Each body finds its target itself (the
// running action world and its managers, the story services, the Database, the current
// event script) and does nothing, or answers its neutral value, when the target is
// missing. RegisterActionGameScriptFunctions registers every family in its fixed order;
// the event-control API calls it after its own functions once the story is installed.
#include <angelscript.h>

#include <cstdint>
#include <vector>

#include "script/ui/ui_script_api.h"

namespace app::system {
class Database;
}

namespace app::game::action {

using GameScriptFunction = app::system::UiGlobalFunction;

// The families of this folder, each in registration order.
const std::vector<GameScriptFunction>& WorldScriptFunctions();      // world, flags and items
const std::vector<GameScriptFunction>& CharacterScriptFunctions();  // characters and enemies
const std::vector<GameScriptFunction>& TutorialScriptFunctions();   // tutorials and menus
const std::vector<GameScriptFunction>& CutSceneScriptFunctions();   // cut scenes and character forms

// In order: talks, cut-scene scripts with movies and the staff roll, world, flags and
// items, characters and enemies, missions, cut-scene functions, tutorials and menus.
// Negative when the engine refuses a declaration.
int RegisterActionGameScriptFunctions(AngelScript::asIScriptEngine* engine);

// The sky stage a "CGoSkyStage" call records and where the player arrives there: the two
// named stages at their stage base offsets plus a fixed lift, any other id the neutral
// stage 0xA7FF8368 high above the player.
struct SkyStageTarget {
  uint32_t stage_id = 0;
  float position[3] = {};
};
SkyStageTarget ChooseSkyStage(const app::system::Database* database, uint32_t sky_stage_id,
                              const float player_position[3]);

// The bodies, callable from C++ as the scripts call them.
namespace game_script {
// World, flags and items.
bool CGameFlagGet(uint32_t id);
void CGameFlagSet(uint32_t id, bool flag);
void CRequestFastTravel(float x, float y, float z, float direction);
void CRequestFastTravelStage(uint32_t stage_id, float x, float y, float z, float direction);
void CHideFieldUserInterface();
void CDispFieldUserInterface();
void CEventObjectOn(uint32_t id, uint32_t occur_type, uint32_t mission_id);
void CEventObjectOff(uint32_t id);
int32_t CGetKarma(int32_t category);
void CGiveItem(uint32_t item_id, int32_t item_num);
int32_t CGetItem(uint32_t item_id);
void CClearVolatileMissionItems();
void CFadeOutForMission();
void CFadeInForMission();
void CHideMissionPurposeUI();
void CShowMissionPurposeUI();
void CStartDigUpTreasureEvent();
// In the action world: the enemy manager's request to test its groups' flag conditions
// again (the flag setters of both families end with it).
void RequestEnemyFlagRecheck();
// Characters and enemies.
void CCreateFellowCharacter(uint32_t assemble_id, uint32_t controller_id, float x, float y, float z, float angle);
void CDestroyFellowCharacter();
void CAnnihilationEnemy(float x, float y, float z, float radius, float height);
void CGoSkyStage(uint32_t sky_stage_id);
void CControlProgressMission(bool flag);
bool CPlayableCharacterIsSpecialForm();
void CPlayableCharacterClearSpecialForm();
bool CPlayableCharacterIsNeutralState();
void CPlayableCharacterRequestNeutralState();
void CPlayableCharacterRetirePosition(float x, float y, float z, float direction);
void CPlayableCameraFocusControllerPlay(float x, float y, float z);
void CSetNormalEnemyLocation(bool flag);
// Cut scenes and character forms.
void CutSceneRegisterCharacter(uint32_t cut_scene_id, uint32_t form_id, uint32_t index, uint32_t profile_id,
                               uint32_t form_index, uint32_t data_type, uint32_t end_show_type,
                               uint32_t end_state_machine_type, bool is_alias);
void CutSceneUnregisterCharacter(uint32_t cut_scene_id, uint32_t form_id, uint32_t index, uint32_t data_type);
void CutSceneSetFadeDepthType(int32_t start, int32_t end);
void CutSceneStart(uint32_t cut_scene_id);
void CutSceneEnd(uint32_t cut_scene_id);
bool CutSceneIsReady(uint32_t cut_scene_id);
bool CutSceneIsStart(uint32_t cut_scene_id);
bool CutSceneIsEnd(uint32_t cut_scene_id);
uint32_t CharacterGetFormID(uint32_t profile_id);
void CharacterChangeForm(uint32_t profile_id, uint32_t form_id, uint32_t enable_move_node);
// Tutorials and menus.
void CTutorialControlInput(uint32_t input_type);
void CTutorialDispWindow(uint32_t tutorial_id);
void CSetTutorialMenuID(uint32_t menu_id);
void COpenMenu(uint32_t crc);
}  // namespace game_script

}  // namespace app::game::action
