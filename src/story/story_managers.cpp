#include "story/story_managers.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "characters/character_links.h"
#include "characters/fellow_character.h"
#include "characters/playable_character.h"
#include "effects_sound/game_sound/game_sound_controller.h"
#include "story/cut/action_cut_scene_world.h"
#include "story/cut/cut_scene_cast.h"
#include "story/script/action_game_script_system.h"
#include "game_data/database.h"
#include "story/mission/mission_script_api.h"
#include "story/script/action_game_script_system.h"
#include "story/karma/karma_script_api.h"
#include "story/script/talk_script_api.h"
#include "story/talk_world_adapter.h"
#include "world/action/action_world.h"
#include "world/enemies/enemy_manager.h"
#include "world/enemies/mob_manager.h"
#include "control/manager/character_control_manager.h"
#include "control/npc/npc_controller.h"
#include "world/game_world/game_event_holder.h"
#include "world/game_world/game_event_manager.h"

namespace app::game::action {
namespace {

std::atomic<StoryManagers*> g_installed{nullptr};

void DeleteScriptSystem(app::system::script::ScriptSystem* system) { delete system; }

}  // namespace

// The characters' cut-scene preloads, served by the running cut-scene player.
class StoryManagers::CutScenePreloads final : public actor::CutScenePreloadHooks {
 public:
  explicit CutScenePreloads(CutScenePlayer* player) : player_(player) {}
  void PreloadCutScene(uint32_t cut_scene_id) override { player_->PreloadCutScene(cut_scene_id); }
  void ReleaseCutScenePreload(uint32_t cut_scene_id) override { player_->ReleaseCutScenePreload(cut_scene_id); }

 private:
  CutScenePlayer* player_;
};

// The missions' view of the action world. The route end is any NPC controller's of the
// world's character control manager; progress restriction hides or shows the game event
// manager's mission-controlled event objects. Karma is the story's own karma manager's.
class StoryManagers::MissionAdapter final : public MissionWorld {
 public:
  MissionAdapter(ActionWorld* world, const StoryManagers* owner) : world_(world), owner_(owner) {}
  bool IsActionWorld() override { return true; }
  bool HasPlayer() override { return world_->player() != nullptr; }
  bool GetPlayerPosition(float out[3]) override {
    const actor::Character* player = world_->player();
    if (player == nullptr) return false;
    for (int k = 0; k < 3; ++k) out[k] = player->position()[k];
    return true;
  }
  bool IsPlayerDead() override {
    const actor::Character* player = world_->player();
    return player != nullptr && player->character_status() != nullptr && player->character_status()->IsDeadOnceGivenHitPoints();
  }
  bool HasMobManager() override { return world_->mobs() != nullptr; }
  bool GetMobPosition(uint32_t mob_id, float out[3]) override {
    return world_->mobs() != nullptr && world_->mobs()->GetMobPosition(out, mob_id);
  }
  bool HasEnemyManager() override { return world_->enemies() != nullptr; }
  bool GetGroupPosition(uint32_t group_id, float out[3]) override {
    return world_->enemies() != nullptr && world_->enemies()->GetGroupPosition(out, group_id);
  }
  // The missions step in the world's system step, which the control manager's ticker
  // follows: its controller list and their flags are not being written meanwhile.
  bool IsNpcRouteEnded() override {
    const CharacterControlManager* control = world_->control();
    if (control == nullptr) return false;
    for (uint32_t i = 0; i < control->controller_count(); ++i) {
      const NonPlayableCharacterController* c = control->controller(i);
      if (c != nullptr && (c->flags_c & NonPlayableCharacterController::kCRouteEnd) != 0) return true;
    }
    return false;
  }
  void SetProgressRestricted(bool restricted) override {
    if (app::system::GameEventManager* events = app::system::GetGameEventManager())
      events->SetMissionObjectsHidden(restricted);
  }
  bool HasFellow() override { return world_->fellow() != nullptr; }
  bool GetFellowHp(float* current, float* maximum) override {
    const actor::FellowCharacter* fellow = world_->fellow();
    if (fellow == nullptr || fellow->character_status() == nullptr) return false;
    *current = static_cast<float>(fellow->character_status()->hit_points.current);
    *maximum = static_cast<float>(fellow->character_status()->hit_points.max);
    return true;
  }
  void DestroyFellow() override { world_->DestroyFellowCharacter(); }
  bool HasStageManager() override { return world_->services().stage != nullptr; }
  uint32_t CurrentStageId() override { return world_->current_stage_id(); }
  void PlayPurposeMusic(uint32_t cue) override {
    if (app::system::GameSoundController* sound = world_->services().sound) {
      sound->ActivateMusicSlot(kSlot);
      sound->PlayMusicSlot(kSlot, cue, 0.0f, 0, 0);
    }
  }
  // Only a requested slot is stopped; its stop bit then lets the controller give the slot
  // up once the fade has ended.
  void StopPurposeMusic() override {
    app::system::GameSoundController* sound = world_->services().sound;
    if (sound == nullptr || (sound->requested_mask() & (1u << kSlot)) == 0) return;
    sound->StopMusicSlot(kSlot, 0.25f);
    sound->RequestMusicSlotRelease(kSlot);
  }
  // The karma manager is made after the missions: asked each time.
  bool HasKarmaManager() override { return owner_->karma_manager() != nullptr; }
  uint32_t KarmaValue(uint32_t category) override {
    const PirateKarmaManager* karma = owner_->karma_manager();
    return karma != nullptr ? karma->GetKarma(category) : 0;
  }

 private:
  static constexpr uint32_t kSlot = 5;
  ActionWorld* world_;
  const StoryManagers* owner_;
};

StoryManagers::StoryManagers(app::system::ScriptManager* scripts) : scripts_(scripts) {}

MissionWorld* StoryManagers::mission_world() const { return mission_adapter_.get(); }

StoryManagers::~StoryManagers() {
  DestroyGameManagers();
  Uninstall();
}

void StoryManagers::Install() {
  g_installed.store(this, std::memory_order_release);
  SetStoryServices(this);
}

void StoryManagers::Uninstall() {
  StoryManagers* self = this;
  g_installed.compare_exchange_strong(self, nullptr);
  if (GetStoryServices() == this) SetStoryServices(nullptr);
}

void StoryManagers::CreateGameManagers(ActionWorld* world, uint32_t scenario_id, uint32_t, bool) {
  if (talks_ != nullptr) return;
  world_ = world;
  if (scripts_ != nullptr && !app::system::HasActiveScriptSystem()) {
    auto* system = new script::ActionGameScriptSystem(scripts_, 4);
    if (app::system::SetActiveScriptSystem(system, DeleteScriptSystem)) {
      script_system_ = system;
      // The scripts' pauses (wait modes 14 and 15) go to the world's pause keeper.
      system->SetGameSceneManager(world->services().scenes);
      world->AddObserver(system);
    } else {
      delete system;
    }
  }
  adapter_ = std::make_unique<TalkWorldAdapter>(world);
  talks_ = std::make_unique<TalkManager>(1, adapter_.get());
  world->AddObserver(talks_.get());
  SetScriptTalkManager(talks_.get());
  if (scenario_id != 0) {
    cut_world_ = std::make_unique<ActionCutSceneWorld>(world, talks_.get());
    auto cast = std::make_unique<ActionCutSceneCast>();
    cut_scenes_ = std::make_unique<CutScenePlayer>(1, cut_world_.get(), cast.get(), scripts_);
    cast->BindPlayer(cut_scenes_.get());
    cut_cast_ = std::move(cast);
    world->AddObserver(cut_scenes_.get());
    if (app::system::script::ScriptSystem* system = app::system::GetActiveScriptSystem())
      system->SetCutScenePlayer(cut_scenes_.get());
    adapter_->set_cut_scene_player(cut_scenes_.get());
    cut_preloads_ = std::make_unique<CutScenePreloads>(cut_scenes_.get());
    actor::SetCutScenePreloadHooks(cut_preloads_.get());
  }
  if (scenario_id != 0) CreateMissionManager();
  CreateKarmaManager();
}

void StoryManagers::CreateKarmaManager() {
  app::system::Database* db = world_->services().database;
  if (db == nullptr || db->hero_behaviour_hash() == 0 || db->GetModeWord() != db->hero_behaviour_hash()) return;
  // The saved key lists, ascending as the manager looks them up.
  std::vector<uint32_t> achieved, completed;
  {
    qor::async::ScopedCriticalSection hold(db->lock());
    const app::system::UserDataForPlayLog& log = db->save_data().slot_data().play_log;
    achieved.assign(log.first_ids, log.first_ids + std::min(log.first_id_count, log.kIdListCapacity));
    completed.assign(log.second_ids, log.second_ids + std::min(log.second_id_count, log.kIdListCapacity));
  }
  std::sort(achieved.begin(), achieved.end());
  std::sort(completed.begin(), completed.end());
  karma_ = std::make_unique<PirateKarmaManager>(db, achieved.data(), static_cast<uint32_t>(achieved.size()),
                                                completed.data(), static_cast<uint32_t>(completed.size()));
  db->SetKarmaTriggerHooks(karma_.get());
  SetScriptKarmaManager(karma_.get());
}

void StoryManagers::DestroyKarmaManager() {
  if (karma_ == nullptr) return;
  if (GetScriptKarmaManager() == karma_.get()) SetScriptKarmaManager(nullptr);
  if (app::system::Database* db = world_->services().database) db->SetKarmaTriggerHooks(nullptr);
  karma_.reset();
}

void StoryManagers::StoreSaveProgress() {
  if (world_ == nullptr || world_->services().database == nullptr) return;
  if (missions_ != nullptr) missions_->StoreSaveMission();
  if (karma_ == nullptr) return;
  std::vector<uint32_t> achieved, completed;
  karma_->CollectKeys(&achieved, &completed);
  world_->services().database->StorePlayLogIds(achieved.data(), static_cast<uint32_t>(achieved.size()),
                                               completed.data(), static_cast<uint32_t>(completed.size()));
}

void StoryManagers::CreateMissionManager() {
  app::system::Database* db = world_->services().database;
  mission_adapter_ = std::make_unique<MissionAdapter>(world_, this);
  missions_ = std::make_unique<MissionManager>(db, app::system::GetActiveScriptSystem(), mission_adapter_.get());
  adapter_->set_missions(missions_.get());
  SetScriptMissionManager(missions_.get());
  if (db != nullptr) db->SetMissionEventHooks(missions_.get());
  world_queries_ = std::make_unique<MissionWorldQueries>(missions_.get());
  if (db != nullptr) db->SetWorldQueryHooks(world_queries_.get());
  SetMissionLink(missions_.get());
}

void StoryManagers::DestroyMissionManager() {
  if (missions_ == nullptr) return;
  if (app::system::Database* db = world_->services().database) {
    db->SetMissionEventHooks(nullptr);
    db->SetWorldQueryHooks(nullptr);
  }
  if (GetMissionLink() == missions_.get()) SetMissionLink(nullptr);
  if (GetScriptMissionManager() == missions_.get()) SetScriptMissionManager(nullptr);
  if (adapter_ != nullptr) adapter_->set_missions(nullptr);
  world_queries_.reset();
  missions_.reset();
  mission_adapter_.reset();
}

void StoryManagers::DestroyGameManagers() {
  if (talks_ == nullptr) return;
  DestroyKarmaManager();
  DestroyMissionManager();
  if (cut_scenes_ != nullptr) {
    if (actor::GetCutScenePreloadHooks() == cut_preloads_.get()) actor::SetCutScenePreloadHooks(nullptr);
    cut_preloads_.reset();
    if (adapter_ != nullptr) adapter_->set_cut_scene_player(nullptr);
    if (app::system::script::ScriptSystem* system = app::system::GetActiveScriptSystem();
        system != nullptr && system->GetCutScenePlayer() == cut_scenes_.get())
      system->ClearCutScenePlayer();
    world_->RemoveObserver(cut_scenes_.get());
    cut_scenes_.reset();
    cut_cast_.reset();
    cut_world_.reset();
  }
  if (GetScriptTalkManager() == talks_.get()) SetScriptTalkManager(nullptr);
  world_->RemoveObserver(talks_.get());
  talks_.reset();
  adapter_.reset();
  if (script_system_ != nullptr) {
    world_->RemoveObserver(script_system_);
    if (app::system::GetActiveScriptSystem() == script_system_) app::system::DeleteActiveScriptSystem();
    script_system_ = nullptr;
  }
  world_ = nullptr;
}

bool StoryManagers::IsTalking(uint32_t talk_id) { return talks_ != nullptr && talks_->IsTalking(talk_id); }
bool StoryManagers::IsTalkActive(uint32_t talk_id) { return talks_ != nullptr && talks_->IsTalkActive(talk_id); }
void StoryManagers::LoadMessageTable(uint32_t talk_id) {
  if (talks_ != nullptr) talks_->LoadMessageTable(talk_id);
}
void StoryManagers::UnloadMessageTable(uint32_t talk_id) {
  if (talks_ != nullptr) talks_->UnloadMessageTable(talk_id);
}
const char16_t* StoryManagers::FindMessageText(uint32_t message_id) {
  return talks_ != nullptr ? talks_->FindMessageText(message_id, 0) : nullptr;
}
void StoryManagers::UpdateCutScenePlayer(float time_step) {
  if (cut_scenes_ != nullptr) cut_scenes_->Update(time_step);
}
void StoryManagers::ResetCutScenePlayer() {
  if (cut_scenes_ != nullptr) cut_scenes_->Reset();
}
void StoryManagers::UpdateTalks() {
  if (talks_ != nullptr) talks_->Update();
  if (karma_ != nullptr) karma_->Update();
}

bool StoryManagers::IsMissionWaiting() { return missions_ != nullptr && missions_->IsMissionWaiting(); }
void StoryManagers::OnButtonInput(uint32_t event_id) {
  if (missions_ != nullptr) missions_->OnButtonInput(event_id);
}
uint32_t StoryManagers::FindMissionTalk(uint32_t event_id) {
  return missions_ != nullptr ? missions_->GetMissionTalk(event_id) : 0;
}
void StoryManagers::OnAreaEntered(uint32_t event_id) {
  if (missions_ != nullptr) missions_->OnAreaEntered(event_id);
}
void StoryManagers::OnAreaExited(uint32_t event_id) {
  if (missions_ != nullptr) missions_->OnAreaExited(event_id);
}
// The saved current mission is a save mission id: the first record that carries it
// becomes the requested current mission.
void StoryManagers::SetCurrentMission(uint32_t mission_id) {
  if (missions_ == nullptr || mission_id == 0) return;
  for (uint32_t i = 0; i < missions_->record_count(); ++i) {
    if (missions_->record(i).save_mission_id() != mission_id) continue;
    missions_->RequestCurrentMission(static_cast<int32_t>(i));
    return;
  }
}
void StoryManagers::UpdateMissions(float frame_time, bool may_report) {
  if (missions_ != nullptr) missions_->Update(frame_time, may_report);
}

TalkManager* GetTalkManager() {
  StoryManagers* managers = g_installed.load(std::memory_order_acquire);
  return managers != nullptr ? managers->talk_manager() : nullptr;
}

void StoryManagers::SetTalkRunning(bool on) {
  if (missions_ != nullptr) missions_->set_talk_running(on);
}

void StoryManagers::SetMissionResume() {
  if (missions_ != nullptr) missions_->set_resume();
}

void StoryManagers::ClearMissionResume() {
  if (missions_ != nullptr) missions_->clear_resume();
}

bool StoryManagers::IsMissionBusy() { return missions_ != nullptr && missions_->outstanding_count() != 0; }

uint32_t StoryManagers::MissionWatchMask() { return missions_ != nullptr ? missions_->wanted_action_mask() : 0; }

void StoryManagers::OnMissionActionPlayed(uint32_t kind) {
  if (missions_ != nullptr) missions_->OnActionPlayed(kind);
}

void StoryManagers::OnEnemyGroupAnnihilated(uint32_t group_id) {
  if (missions_ != nullptr) missions_->OnEnemyGroupAnnihilated(group_id);
}

bool StoryManagers::IsMissionUnrestricted(uint32_t mission_code) {
  return missions_ != nullptr && missions_->IsMissionUnrestricted(mission_code);
}

void StoryManagers::RequestTutorialWindow(uint32_t tutorial_id) {
  if (missions_ != nullptr) missions_->RequestTutorialWindow(tutorial_id);
}

void StoryManagers::RequestTutorialMenu(uint32_t menu_id) {
  if (missions_ != nullptr) missions_->RequestTutorialMenu(menu_id);
}

}  // namespace app::game::action
