// The cut-scene and character-form functions of the game script API: they drive the
// cut-scene player linked to the script system and its cast. Without a linked player each
// does nothing and the three queries answer true; the cut-scene id is not used by the
// functions that act on the player as a whole.
#include "characters/character.h"
#include "entity/animation/entity_animation.h"
#include "script/system/system_api_targets.h"
#include "story/cut/cut_scene_cast.h"
#include "story/cut/cut_scene_player.h"
#include "story/cut/cut_scene_script_api.h"
#include "story/script/game_script_api.h"
#include "story/script/talk_script_api.h"
#include "story/talk/talk_manager.h"

namespace app::game::action {

namespace {

CutScenePlayer* Player() { return LinkedCutScenePlayer(); }

ActionCutSceneCast* Cast(CutScenePlayer* player) {
  return player != nullptr ? dynamic_cast<ActionCutSceneCast*>(player->cast()) : nullptr;
}

bool InActionWorld() { return app::system::CurrentActionWorld() != nullptr; }

// A world character for the form functions: a linked player and the action world.
actor::Character* FormCharacter(uint32_t profile_id) {
  if (Player() == nullptr || !InActionWorld()) return nullptr;
  return FindWorldCharacterByProfile(profile_id);
}

}  // namespace

namespace game_script {

void CutSceneRegisterCharacter(uint32_t, uint32_t form_id, uint32_t index, uint32_t profile_id, uint32_t form_index,
                               uint32_t data_type, uint32_t end_show_type, uint32_t end_state_machine_type,
                               bool is_alias) {
  ActionCutSceneCast* cast = Cast(Player());
  if (cast == nullptr) return;
  if (data_type == 1) {
    if (!InActionWorld()) return;
    if (actor::Character* character = FindWorldCharacterByProfile(profile_id)) {
      cast->RegisterWorldCharacter(form_id, index, character, end_show_type, end_state_machine_type, is_alias);
      return;
    }
  } else if (data_type != 0) {
    return;
  }
  cast->CreateCutSceneCharacter(form_id, index, profile_id, form_index);
}

void CutSceneUnregisterCharacter(uint32_t, uint32_t form_id, uint32_t index, uint32_t) {
  if (ActionCutSceneCast* cast = Cast(Player())) cast->UnregisterCharacter(form_id, index);
}

void CutSceneSetFadeTime(float start, float before_end) {
  if (CutScenePlayer* player = Player()) player->SetFadeTime(start, before_end);
}

void CutSceneSetFadeDepthType(int32_t, int32_t end) {
  if (CutScenePlayer* player = Player()) player->SetFadeDepthTypeForScript(end);
}

void CutSceneAddCutNo(uint32_t cut_scene_id, uint32_t cut_no, uint32_t wait_mode, float end_time, float fade_start,
                      float fade_before_end) {
  if (CutScenePlayer* player = Player())
    player->AddCutNoForScript(cut_scene_id, cut_no, wait_mode, end_time, fade_start, fade_before_end);
}

void CutSceneClearAllCutNo(uint32_t) {
  if (CutScenePlayer* player = Player()) player->Reset();
}

void CutSceneStart(uint32_t) {
  CutScenePlayer* player = Player();
  if (player == nullptr) return;
  player->Start();
  HideWorldForCutScene();
}

void CutSceneRequestStart(uint32_t) {
  if (CutScenePlayer* player = Player()) player->RequestStart();
}

void CutSceneHide(uint32_t) {
  if (CutScenePlayer* player = Player()) player->Hide();
}

void CutSceneEnd(uint32_t) {
  CutScenePlayer* player = Player();
  if (player == nullptr) return;
  ShowWorldCharacters();
  player->Reset();
  ResumeWorldAfterCutScene();
}

bool CutSceneIsReady(uint32_t) {
  CutScenePlayer* player = Player();
  return player == nullptr || player->IsReady();
}

bool CutSceneIsStart(uint32_t) {
  CutScenePlayer* player = Player();
  return player == nullptr || player->IsStarted();
}

bool CutSceneIsEnd(uint32_t) {
  CutScenePlayer* player = Player();
  return player == nullptr || player->IsEnd(false);
}

uint32_t CharacterGetFormID(uint32_t profile_id) {
  actor::Character* character = FormCharacter(profile_id);
  return character != nullptr ? character->form_id(character->form_index()) : 0;
}

// The form is named by its record id among the character's forms, or by its form key.
void CharacterChangeForm(uint32_t profile_id, uint32_t form_id, uint32_t enable_move_node) {
  actor::Character* character = FormCharacter(profile_id);
  if (character == nullptr) return;
  uint32_t index = actor::FormHashToIndex(form_id);
  for (uint32_t i = 0; i < actor::Character::kFormCount; ++i) {
    if (form_id != 0 && character->form_id(i) == form_id) {
      index = i;
      break;
    }
  }
  character->ChangeForm(index);
  // The form's motions move the character by their root motion only when asked to.
  if (auto* animation = static_cast<core::EntityAnimation*>(character->animation))
    animation->SetDefaultRootMode(enable_move_node != 0 ? 1 : 3);
}

void CutSceneSetTalk(uint32_t cut_scene_id, uint32_t talk_load_type, uint32_t talk_id) {
  TalkManager* talks = InActionWorld() ? GetScriptTalkManager() : nullptr;
  if (talk_load_type == 0) {
    if (talks != nullptr) talks->LoadMessageTable(talk_id);
  } else if (talk_load_type == 1) {
    if (talks != nullptr) talks->RequestTalk(talk_id, 2, true, 0);
    if (CutScenePlayer* player = Player()) player->SetTalk(cut_scene_id, talk_id, true);
  }
}

void CutSceneCutAddCommandCameraParamBody(uint32_t cut_scene_id, uint32_t cut_no, float time_ratio, float x, float y,
                                          float z, float fovy, float ip_frame) {
  CutScenePlayer* player = Player();
  if (CutCommandWriter* writer = player != nullptr ? player->GetCutCommandWriter(cut_scene_id, cut_no) : nullptr)
    writer->AppendCameraBodyCommand(time_ratio, x, y, z, fovy, ip_frame);
}

void CutSceneCutAddCommandCameraParamTarget(uint32_t cut_scene_id, uint32_t cut_no, float time_ratio, float x,
                                            float y, float z, float ip_frame) {
  CutScenePlayer* player = Player();
  if (CutCommandWriter* writer = player != nullptr ? player->GetCutCommandWriter(cut_scene_id, cut_no) : nullptr)
    writer->AppendCameraTargetCommand(time_ratio, x, y, z, ip_frame);
}

void CutSceneCutAddCommandMotionCurrentPlay(uint32_t cut_scene_id, uint32_t cut_no, float time_ratio,
                                            uint32_t cut_model_id, uint32_t motion_id, float ip_frame) {
  CutScenePlayer* player = Player();
  if (CutCommandWriter* writer = player != nullptr ? player->GetCutCommandWriter(cut_scene_id, cut_no) : nullptr)
    writer->AppendMotionCurrentPlayCommand(time_ratio, cut_model_id, motion_id, ip_frame);
}

}  // namespace game_script

const std::vector<GameScriptFunction>& CutSceneScriptFunctions() {
  using namespace AngelScript;
  using namespace game_script;
  static const std::vector<GameScriptFunction> functions = {
      {"void CutSceneRegisterCharacter(const uint cut_scene_id, const uint character_form_id, const uint "
       "character_index, const uint character_profile_id, const uint character_form_index, const uint data_type, "
       "const uint end_show_type, const uint end_state_machine_type, const bool is_alias)",
       asFUNCTION(CutSceneRegisterCharacter)},
      {"void CutSceneUnregisterCharacter(const uint cut_scene_id, const uint character_form_id, const uint "
       "character_index, const uint data_type)",
       asFUNCTION(CutSceneUnregisterCharacter)},
      {"void CutSceneSetFadeTime(const float fade_time_start, const float fade_time_before_end)",
       asFUNCTION(CutSceneSetFadeTime)},
      {"void CutSceneSetFadeDepthType(const int fade_depth_type_start, const int fade_depth_type_end)",
       asFUNCTION(CutSceneSetFadeDepthType)},
      {"void CutSceneAddCutNo(const uint cut_scene_id, const uint cut_no, const uint wait_mode, const float end_time, "
       "const float fade_time_start, const float fade_time_before_end)",
       asFUNCTION(CutSceneAddCutNo)},
      {"void CutSceneClearAllCutNo(const uint cut_scene_id)", asFUNCTION(CutSceneClearAllCutNo)},
      {"void CutSceneStart(const uint cut_scene_id)", asFUNCTION(CutSceneStart)},
      {"void CutSceneRequestStart(const uint cut_scene_id)", asFUNCTION(CutSceneRequestStart)},
      {"void CutSceneHide(const uint cut_scene_id)", asFUNCTION(CutSceneHide)},
      {"void CutSceneEnd(const uint cut_scene_id)", asFUNCTION(CutSceneEnd)},
      {"bool CutSceneIsReady(const uint cut_scene_id)", asFUNCTION(CutSceneIsReady)},
      {"bool CutSceneIsStart(const uint cut_scene_id)", asFUNCTION(CutSceneIsStart)},
      {"bool CutSceneIsEnd(const uint cut_scene_id)", asFUNCTION(CutSceneIsEnd)},
      {"uint CharacterGetFormID(const uint character_profile_id)", asFUNCTION(CharacterGetFormID)},
      {"void CharacterChangeForm(const uint character_profile_id, const uint character_form_id, const uint "
       "enable_move_node)",
       asFUNCTION(CharacterChangeForm)},
      {"void CutSceneSetTalk(const uint cut_scene_id, const uint talk_load_type, const uint talk_id)",
       asFUNCTION(CutSceneSetTalk)},
      {"void CutSceneCutAddCommandCameraParamBody(const uint cut_scene_id, const uint cut_no, const float time_ratio, "
       "const float trans_x, const float trans_y, const float trans_z, const float fovy, const float ip_frame)",
       asFUNCTION(CutSceneCutAddCommandCameraParamBody)},
      {"void CutSceneCutAddCommandCameraParamTarget(const uint cut_scene_id, const uint cut_no, const float "
       "time_ratio, const float trans_x, const float trans_y, const float trans_z, const float ip_frame)",
       asFUNCTION(CutSceneCutAddCommandCameraParamTarget)},
      {"void CutSceneCutAddCommandMotionCurrentPlay(const uint cut_scene_id, const uint cut_no, const float "
       "time_ratio, const uint cut_model_id, const uint motion_id, const float ip_frame)",
       asFUNCTION(CutSceneCutAddCommandMotionCurrentPlay)},
  };
  return functions;
}

}  // namespace app::game::action
