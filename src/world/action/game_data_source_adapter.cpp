#include "world/action/game_data_source_adapter.h"

#include "characters/character.h"
#include "characters/character_status.h"
#include "characters/enemy_character.h"
#include "characters/fellow_character.h"
#include "control/camera/game_camera_manager.h"
#include "control/manager/character_control_manager.h"
#include "control/npc/npc_controller.h"
#include "engine/assets/data_path.h"
#include "game_data/database.h"
#include "runtime/async/critical_section.h"
#include "world/action/action_world.h"
#include "world/action/script_services.h"
#include "world/action/story_services.h"
#include "world/game_world/engine_link.h"

namespace app::game::action {

bool ActionWorldGameDataSource::MainCameraAxis(float axis[3]) {
  system::GameCameraManager* cameras = world_->services().cameras;
  if (cameras == nullptr) return false;
  const core::CameraViewRecord* record = cameras->GetViewCamera(0);
  if (record == nullptr || record->current == nullptr) return false;
  const auto& w = record->current->view->world.m;
  axis[0] = w[0][2];
  axis[1] = w[1][2];
  axis[2] = w[2][2];
  return true;
}

bool ActionWorldGameDataSource::TalkHidesHud() {
  StoryServices* story = GetStoryServices();
  return story != nullptr && story->TalkHidesHud();
}

bool ActionWorldGameDataSource::ReadTalkLine(TalkLineView* line) {
  StoryServices* story = GetStoryServices();
  return story != nullptr && story->ReadTalkLine(line);
}

system::GameDataSource::CaptionSource ActionWorldGameDataSource::ReadCaption(CaptionView* caption) {
  ScriptServices* scripts = GetScriptServices();
  if (scripts != nullptr && scripts->ReadScriptCaption(caption) && caption->text != nullptr && caption->text[0] != u'\0')
    return CaptionSource::kScript;
  *caption = CaptionView{};
  StoryServices* story = GetStoryServices();
  if (story != nullptr && story->ReadCutSceneCaption(caption)) return CaptionSource::kCutScene;
  return CaptionSource::kNone;
}

bool ActionWorldGameDataSource::ReadScriptDisplayFlag(bool* set) {
  ScriptServices* scripts = GetScriptServices();
  return scripts != nullptr && scripts->ReadScriptDisplayFlag(set);
}

bool ActionWorldGameDataSource::ReadTimedObjective(float* remaining, uint32_t* count) {
  return world_->GetSwitchControlProgress(remaining, count);
}

uint32_t ActionWorldGameDataSource::StageId() { return world_->current_stage_id(); }

bool ActionWorldGameDataSource::ReadPlayer(system::GameDataPlayer* player) {
  actor::Character* character = world_->player();
  if (character == nullptr || !world_->player_ready()) return false;
  const float* p = character->position();
  for (int i = 0; i < 3; ++i) player->position[i] = player->second_position[i] = p[i];
  player->form_slot = 4;
  if (const actor::CharacterStatus* status = character->character_status()) {
    player->hp = status->hit_points.current;
    player->max_hp = status->hit_points.max;
  }
  return true;
}

const system::GameDataCharacterSlot* ActionWorldGameDataSource::CharacterSlots(uint32_t* count) {
  rows_.clear();
  slots_.clear();
  *count = 0;
  CharacterControlManager* control = world_->control();
  if (control == nullptr) return nullptr;
  for (uint32_t i = 0; i < control->controller_count(); ++i) {
    NonPlayableCharacterController* controller = control->controller(i);
    actor::Character* c = controller != nullptr ? controller->character() : nullptr;
    if (c == nullptr) continue;
    const bool enemy = c->IsA(&actor::EnemyCharacter::kTypeTag);
    if (!enemy && !c->IsA(&actor::FellowCharacter::kTypeTag)) continue;
    system::GameDataCharacter row;
    row.enemy = enemy ? 1 : 0;
    row.actor_id = c->registry_id;
    const actor::CharacterStatus* status = c->character_status();
    row.has_status = status != nullptr ? 1 : 0;
    row.dead = (status != nullptr && status->IsDead()) ? 1 : 0;
    row.shown = 1;
    row.display_test = 1;
    const float* p = c->position();
    for (int k = 0; k < 3; ++k) row.position[k] = row.second_position[k] = p[k];
    if (status != nullptr) {
      row.hp = status->hit_points.current;
      row.max_hp = status->hit_points.max;
      row.status_word = status->state_word;
    }
    rows_.push_back(row);
  }
  // The rows are copies the world made on this thread: no lock word guards them.
  for (const system::GameDataCharacter& row : rows_) slots_.push_back({nullptr, &row});
  *count = static_cast<uint32_t>(slots_.size());
  return slots_.data();
}

const char16_t* ActionWorldGameDataSource::MessageText(uint32_t id) {
  system::EngineLink* link = system::GetEngineLink();
  return zk::FindMessageText(link != nullptr ? link->message_tables() : zk::MessageTables{}, id);
}

uint32_t ActionWorldGameDataSource::TakeRewards(Reward* out, uint32_t capacity) {
  system::Database* db = world_->services().database;
  if (db == nullptr || capacity == 0) return 0;
  constexpr uint32_t kMaxTaken = 8;
  if (capacity > kMaxTaken) capacity = kMaxTaken;
  system::RewardEntry taken[kMaxTaken];
  uint32_t count = 0;
  {
    qor::async::ScopedCriticalSection hold(db->lock());
    while (count < capacity && db->TakeReward(&taken[count])) ++count;
  }
  for (uint32_t k = 0; k < count; ++k) {
    const system::RewardEntryInfo info = db->GetRewardEntryInfo(taken[k]);
    out[k] = {info.count, info.name_id, info.icon};
  }
  return count;
}

bool ActionWorldGameDataSource::ConversationShown() {
  StoryServices* story = GetStoryServices();
  return story != nullptr && story->IsTalkShown(1);
}

uint32_t ActionWorldGameDataSource::TakeMissionNotification(uint32_t* mission_index, uint32_t* purpose_index) {
  StoryServices* story = GetStoryServices();
  return story != nullptr ? story->TakeMissionNotification(mission_index, purpose_index) : 0;
}

int32_t ActionWorldGameDataSource::CurrentMissionIndex() {
  StoryServices* story = GetStoryServices();
  return story != nullptr ? story->CurrentMissionIndex() : -1;
}

bool ActionWorldGameDataSource::ReadMissionNotice(uint32_t mission_index, uint32_t purpose_index,
                                                  MissionNoticeView* out) {
  StoryServices* story = GetStoryServices();
  return story != nullptr && story->ReadMissionNotice(mission_index, purpose_index, out);
}

bool ActionWorldGameDataSource::ReadMissionTracker(uint32_t mission_index, MissionTrackerView* out) {
  StoryServices* story = GetStoryServices();
  return story != nullptr && story->ReadMissionTracker(mission_index, out);
}

bool ActionWorldGameDataSource::ReadMissionEvaluation(uint32_t mission_index, MissionEvaluationView* out) {
  StoryServices* story = GetStoryServices();
  return story != nullptr && story->ReadMissionEvaluation(mission_index, out);
}

bool ActionWorldGameDataSource::TakeKarmaAnnouncement(KarmaAnnouncementView* out) {
  StoryServices* story = GetStoryServices();
  return story != nullptr && story->TakeKarmaAnnouncement(out);
}

bool ActionWorldGameDataSource::IsGameFlagSet(uint32_t flag) {
  system::Database* db = world_->services().database;
  return db != nullptr && db->IsGameFlagSet(flag);
}

bool ActionWorldGameDataSource::WorldTransition() {
  system::EngineLink* link = system::GetEngineLink();
  return link != nullptr && link->world_transition();
}

}  // namespace app::game::action
