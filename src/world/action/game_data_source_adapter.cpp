#include "world/action/game_data_source_adapter.h"

#include "characters/character.h"
#include "characters/character_component.h"
#include "characters/playable_control.h"
#include "characters/character_status.h"
#include "characters/enemy_character.h"
#include "characters/fellow_character.h"
#include "control/camera/game_camera_manager.h"
#include "control/manager/character_control_manager.h"
#include "control/npc/npc_controller.h"
#include "engine/assets/data_path.h"
#include "game_data/database.h"
#include "runtime/async/critical_section.h"
#include "stage/streaming/stage_manager.h"
#include "world/action/action_world.h"
#include "world/action/script_services.h"
#include "world/action/story_services.h"
#include "world/enemies/enemy_manager.h"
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
  // Our characters keep no form-kind byte per form slot, and their PlayableControl a
  // gauge rather than stocks: ids 5 and 11 read as no form, ids 14-17 stay invalid.
  player->form_slot = 4;
  if (const actor::CharacterStatus* status = character->character_status()) {
    player->hp = status->hit_points.current;
    player->max_hp = status->hit_points.max;
    player->timer_ms[0] = status->millis_a;
    player->timer_ms[1] = status->millis_b;
    player->ratio[0] = static_cast<uint32_t>(status->ratio_numerator);
    player->ratio[1] = static_cast<uint32_t>(status->ratio_denominator);
  }
  if (const auto* standard = character->GetStandardActionComponent()) player->standard_action_flags = standard->flag_word;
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
    // Our own design: no Part defines the controller's display test, its record-kind
    // test or the characters' shown, hidden and exclusion bytes, so every living enemy
    // shows (display value 2) and none is excluded.
    row.shown = 1;
    row.display_test = 1;
    const float* p = c->position();
    for (int k = 0; k < 3; ++k) row.position[k] = row.second_position[k] = p[k];
    if (status != nullptr) {
      row.hp = status->hit_points.current;
      row.max_hp = status->hit_points.max;
      row.status_word = status->stamped_word;
    }
    rows_.push_back(row);
  }
  // The rows are copies the world made on this thread: no lock word guards them.
  for (const system::GameDataCharacter& row : rows_) slots_.push_back({nullptr, &row});
  *count = static_cast<uint32_t>(slots_.size());
  return slots_.data();
}

// The player-side blocks.
uint32_t ActionWorldGameDataSource::PlaceNameId() {
  StageManager* stage = world_->services().stage;
  return stage != nullptr ? stage->location_tracking().announced_location() : 0;
}

uint32_t ActionWorldGameDataSource::FindNearbyPoints(uint32_t stage, const float* position, float radius,
                                                     system::GameDataPoint* out, uint32_t capacity) {
  const system::Database* database = world_->services().database;
  if (database == nullptr || out == nullptr) return 0;
  system::Database::StagePoint points[system::Database::kStagePointListMax];
  const uint32_t found = database->FindStagePoints(points, stage, position, radius);
  const uint32_t count = found < capacity ? found : capacity;
  for (uint32_t k = 0; k < count; ++k) {
    const float* p = points[k].position;
    // A point that names a crowd character follows it while it exists.
    if (points[k].crowd_id != 0) {
      if (const actor::Actor* crowd = CharacterControlManager::FindEventActor(points[k].crowd_id)) p = crowd->position();
    }
    for (int a = 0; a < 3; ++a) out[k].position[a] = p[a];
    out[k].flags[0] = points[k].flags[0];
    out[k].flags[1] = points[k].flags[1];
  }
  return count;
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

bool ActionWorldGameDataSource::ReadPlayerActions(system::GameDataPlayerActions* actions) {
  actor::Character* character = world_->player();
  if (character == nullptr || !world_->player_ready()) return false;
  if (const auto* control = character->FindComponent<actor::ActorComponentForPlayableControl>()) {
    actions->has_playable_control = 1;
    const auto copy = [](const actor::ActorComponentForPlayableControl::Entry& from, system::GameDataActionEntry* to) {
      to->present = from.present;
      to->shown = from.shown;
      to->message_id = from.message_id;
      to->action_value = from.action_value;
    };
    for (uint32_t i = 0; i < system::GameDataPlayerActions::kActionEntries; ++i)
      copy(control->action_entries[i], &actions->action_entries[i]);
    for (uint32_t i = 0; i < system::GameDataPlayerActions::kExtraEntries; ++i)
      copy(control->extra_entries[i], &actions->extra_entries[i]);
  }
  if (const auto* attack = character->GetAttackActionComponent()) {
    actions->has_attack_action = 1;
    actions->attack_flags = attack->request_bits;
  }
  if (const auto* limiter = character->FindComponent<actor::CharacterComponentForActionLimiter>()) {
    actions->has_limiter = 1;
    for (uint32_t i = 0; i < actor::CharacterComponentForActionLimiter::kActionCount; ++i)
      if (!limiter->Allows(i)) actions->limiter_blocked |= 1u << i;
    actions->limiter_flags = limiter->hint_flags;
    actions->limiter_display[0] = limiter->display_bytes[0];
    actions->limiter_display[1] = limiter->display_bytes[1];
  }
  if (const auto* reticle = character->FindComponent<actor::CharacterComponentForTargetingReticle>()) {
    actions->has_reticle = 1;
    actions->reticle_target_id = reticle->target_actor_id;
    actions->reticle_has_target = reticle->reticle_has_target;
    // The target's kind: an aimed actor (1) or a point (0).
    actions->reticle_target_kind = reticle->target_actor_id != 0 ? 1 : 0;
    for (int a = 0; a < 3; ++a) actions->reticle_target_position[a] = reticle->target_point[a];
  }
  return true;
}

uint32_t ActionWorldGameDataSource::DisplayOptions() {
  // The tutorial's input restriction word: its bits 11 and 12 lock the action slots the
  // guides show, so they hide the guides too.
  const system::Database* database = world_->services().database;
  return database != nullptr ? database->save_data().slot_data().general.tutorial_input_restriction : 0;
}

bool ActionWorldGameDataSource::MainCameraState(uint32_t* state) {
  system::GameCameraManager* cameras = world_->services().cameras;
  if (cameras == nullptr) return false;
  *state = cameras->GetCameraState(0);
  return true;
}

bool ActionWorldGameDataSource::ReadInteraction(uint32_t* state, float* timer) {
  CharacterControlManager* control = world_->control();
  if (control == nullptr) return false;
  const PlayerControl& player = control->player_control();
  *state = player.interaction_kind();
  *timer = player.interaction_value();
  return true;
}

bool ActionWorldGameDataSource::ReadGroupStatus(system::GameDataGroupStatus* out) {
  EnemyManager* enemies = world_->enemies();
  actor::Character* c = enemies != nullptr ? enemies->FindLeadingAwareEnemy() : nullptr;
  const actor::CharacterStatus* status = c != nullptr ? c->character_status() : nullptr;
  if (status == nullptr) return false;
  out->actor_id = c->registry_id;
  if (c->IsA(&actor::EnemyCharacter::kTypeTag)) out->name_id = static_cast<const actor::EnemyCharacter*>(c)->name_message_id;
  out->hp = status->hit_points.current;
  out->max_hp = status->hit_points.max;
  out->dead = status->IsDead() ? 1 : 0;
  out->status_word = status->stamped_word;
  // The character's two counters, the ones the enemy manager picks its leader by.
  out->stamps[0] = c->counters[0];
  out->stamps[1] = c->counters[1];
  return true;
}

bool ActionWorldGameDataSource::ReadDamageDirection(float* direction) {
  actor::Character* character = world_->player();
  if (character == nullptr || !world_->player_ready()) return false;
  const actor::CharacterStatus* status = character->character_status();
  if (status == nullptr) return false;
  const float* d = status->damage.hit_direction;
  if (d[0] == 0.0f && d[1] == 0.0f && d[2] == 0.0f) return false;
  for (int a = 0; a < 3; ++a) direction[a] = d[a];
  return true;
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
