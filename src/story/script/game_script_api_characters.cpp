// The character and enemy functions of the game script API: the fellow character, the
// enemies, the sky stage, the player's form, state and retire position, and the camera's
// focus point.
#include "actors/actor.h"
#include "characters/fellow_character.h"
#include "characters/playable_character.h"
#include "control/camera/camera_target_table.h"
#include "control/manager/character_control_manager.h"
#include "entity/core/entity_operations.h"
#include "entity/move/entity_move.h"
#include "game_data/database.h"
#include "runtime/name_hash.h"
#include "script/event/script_system.h"
#include "script/system/system_api_targets.h"
#include "story/script/game_script_api.h"
#include "world/action/action_world.h"
#include "world/enemies/enemy_manager.h"
#include "world/game_world/game_event_holder.h"

namespace app::game::action {

namespace {

using app::system::Database;

constexpr uint32_t kProgressRestrictedFlag = 0x7CE17145u;
constexpr uint32_t kNormalEnemyLocationOffFlag = 0x1ED5E0EAu;
// The hero's special form, by its form name.
constexpr uint32_t kSpecialForm = qor::util::NameHashConst("SPECIAL");
static_assert(kSpecialForm == 0x732EC1F9u);
// The stage recorded outside the action world and for an unnamed sky stage.
constexpr uint32_t kNeutralStage = 0xA7FF8368u;
constexpr float kSkyLift = 50.0f;
constexpr float kSkyHeight = 3000.0f;
// The player's state-word bit set while it rises to the sky stage.
constexpr uint32_t kSkyRiseStateBit = 0x20;
constexpr float kDegreesToRadians = 0.017453292f;
constexpr uint32_t kFocusRow = 2;

Database* Db() { return app::system::ScriptDatabase(); }
ActionWorld* World() { return app::system::CurrentActionWorld(); }

actor::Character* Player() {
  ActionWorld* world = World();
  return world != nullptr ? world->player() : nullptr;
}

// Through the move part when the actor has one (a teleport or not), else written
// directly and marked changed.
void PlaceActor(actor::Actor* actor, const float position[3], bool teleport) {
  if (actor->move != nullptr) static_cast<core::EntityMove*>(actor->move)->SetPosition(position, teleport);
  else core::SetActorPosition(actor, position);
}

// Clearing the flag lifts the restriction it stands for; the enemies look again.
void SetRestrictionFlag(uint32_t flag_id, bool lifted) {
  if (Database* db = Db()) {
    if (lifted) db->ClearGameFlag(flag_id);
    else db->SetGameFlag(flag_id);
  }
  game_script::RequestEnemyFlagRecheck();
}

}  // namespace

SkyStageTarget ChooseSkyStage(const Database* database, uint32_t sky_stage_id, const float player_position[3]) {
  struct Named {
    uint32_t stage_id;
    float lift[3];
  };
  static constexpr Named kNamed[2] = {{Database::kMainZone, {110.0f, 80.0f, -70.0f}},
                                      {Database::kMainZoneAlias, {15.0f, 50.0f, 130.0f}}};
  SkyStageTarget target;
  for (const Named& named : kNamed) {
    if (sky_stage_id != named.stage_id) continue;
    // A missing record reads its offsets as 0.
    const app::system::StageBaseParam base =
        database != nullptr ? database->GetStageBaseParam(sky_stage_id) : app::system::StageBaseParam();
    target.stage_id = sky_stage_id;
    target.position[0] = static_cast<float>(base.x()) + named.lift[0];
    target.position[1] = static_cast<float>(base.y()) + named.lift[1];
    target.position[2] = static_cast<float>(base.z()) + named.lift[2];
    return target;
  }
  target.stage_id = kNeutralStage;
  target.position[0] = player_position[0];
  target.position[1] = kSkyHeight;
  target.position[2] = player_position[2];
  return target;
}

namespace game_script {

void CCreateFellowCharacter(uint32_t assemble_id, uint32_t controller_id, float x, float y, float z, float angle) {
  ActionWorld* world = World();
  if (world == nullptr) return;
  world->SpawnFellowCharacter(assemble_id, controller_id);
  actor::FellowCharacter* fellow = world->fellow();
  if (fellow == nullptr) return;
  const float position[3] = {x, y, z};
  PlaceActor(fellow, position, true);
  actor::SetActorYaw(fellow, angle);
  for (int i = 0; i < 3; ++i) fellow->home_position[i] = position[i];
  fellow->home_yaw = angle;
  fellow->home_stage = world->current_stage_id();
}

void CDestroyFellowCharacter() {
  if (ActionWorld* world = World()) world->DestroyFellowCharacter();
}

void CAnnihilationEnemy(float x, float y, float z, float radius, float height) {
  ActionWorld* world = World();
  if (world == nullptr || world->enemies() == nullptr) return;
  const float position[3] = {x, y, z};
  world->enemies()->Annihilate(position, radius, height);
}

void CGoSkyStage(uint32_t sky_stage_id) {
  ActionWorld* world = World();
  actor::PlayableCharacter* player = world != nullptr ? world->playable() : nullptr;
  if (player == nullptr) return;
  const float* at = player->position();
  const float raised[3] = {at[0], at[1] + kSkyLift, at[2]};
  PlaceActor(player, raised, false);
  player->SetStateBits(kSkyRiseStateBit, true);
  const SkyStageTarget target = ChooseSkyStage(Db(), sky_stage_id, raised);
  world->set_sky_stage_id(target.stage_id);
  if (CharacterControlManager* control = world->control())
    for (int i = 0; i < 3; ++i) control->sky_position[i] = target.position[i];
}

void CControlProgressMission(bool flag) { SetRestrictionFlag(kProgressRestrictedFlag, flag); }

bool CPlayableCharacterIsSpecialForm() {
  actor::Character* player = Player();
  return player != nullptr && player->IsInForm(kSpecialForm);
}

void CPlayableCharacterClearSpecialForm() {
  actor::Character* player = Player();
  if (player != nullptr && player->base_form_index != actor::Character::kNoForm)
    player->ChangeForm(player->base_form_index);
}

bool CPlayableCharacterIsNeutralState() {
  actor::Character* player = Player();
  return player == nullptr || player->neutral_state != 0;
}

void CPlayableCharacterRequestNeutralState() {
  if (actor::Character* player = Player()) player->RequestNeutralState();
}

// The direction comes in degrees and is kept in radians.
void CPlayableCharacterRetirePosition(float x, float y, float z, float direction) {
  ActionWorld* world = World();
  const uint32_t stage = world != nullptr ? world->current_stage_id() : kNeutralStage;
  if (Database* db = Db()) {
    qor::async::ScopedCriticalSection hold(db->lock());
    app::system::UserDataForGeneralPurpose& general = db->save_data().slot_data().general;
    general.retire_position[0] = x;
    general.retire_position[1] = y;
    general.retire_position[2] = z;
    general.retire_direction = direction * kDegreesToRadians;
    general.retire_stage = stage;
    general.current_stage = stage;
  }
  // The next automatic save takes the new retire position along.
  if (app::system::script::ScriptSystem* scripts = app::system::GetActiveScriptSystem())
    scripts->set_retire_position_set(true);
}

void CPlayableCameraFocusControllerPlay(float x, float y, float z) {
  ActionWorld* world = World();
  if (world == nullptr || world->camera_targets() == nullptr) return;
  app::system::SetCameraTargetPoint(world->camera_targets(), kFocusRow, qor::math::Vector3{x, y, z}, 1.0f);
}

void CSetNormalEnemyLocation(bool flag) { SetRestrictionFlag(kNormalEnemyLocationOffFlag, flag); }

}  // namespace game_script

const std::vector<GameScriptFunction>& CharacterScriptFunctions() {
  using namespace AngelScript;
  using namespace game_script;
  static const std::vector<GameScriptFunction> functions = {
      {"void CCreateFellowCharacter(const uint assemble_id, const uint controller_id, const float pos_x, const float "
       "pos_y, const float pos_z, const float angle)",
       asFUNCTION(CCreateFellowCharacter)},
      {"void CDestroyFellowCharacter()", asFUNCTION(CDestroyFellowCharacter)},
      {"void CAnnihilationEnemy(const float pos_x, const float pos_y, const float pos_z, const float radius, const "
       "float height)",
       asFUNCTION(CAnnihilationEnemy)},
      {"void CGoSkyStage(const uint sky_stage_id)", asFUNCTION(CGoSkyStage)},
      {"void CControlProgressMission(const bool flag)", asFUNCTION(CControlProgressMission)},
      {"bool CPlayableCharacterIsSpecialForm()", asFUNCTION(CPlayableCharacterIsSpecialForm)},
      {"void CPlayableCharacterClearSpecialForm()", asFUNCTION(CPlayableCharacterClearSpecialForm)},
      {"bool CPlayableCharacterIsNeutralState()", asFUNCTION(CPlayableCharacterIsNeutralState)},
      {"void CPlayableCharacterRequestNeutralState()", asFUNCTION(CPlayableCharacterRequestNeutralState)},
      {"void CPlayableCharacterRetirePosition(const float x, const float y, const float z, const float direction)",
       asFUNCTION(CPlayableCharacterRetirePosition)},
      {"void CPlayableCameraFocusControllerPlay(const float x, const float y, const float z)",
       asFUNCTION(CPlayableCameraFocusControllerPlay)},
      {"void CSetNormalEnemyLocation(const bool flag)", asFUNCTION(CSetNormalEnemyLocation)},
  };
  return functions;
}

}  // namespace app::game::action
