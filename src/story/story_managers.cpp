#include "story/story_managers.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "story/cut/action_cut_scene_world.h"
#include "story/script/action_game_script_system.h"
#include "game_data/database.h"
#include "story/karma/karma_script_api.h"
#include "story/script/talk_script_api.h"
#include "story/talk_world_adapter.h"
#include "world/action/action_world.h"
#include "world/game_world/game_event_holder.h"

namespace app::game::action {
namespace {

std::atomic<StoryManagers*> g_installed{nullptr};

void DeleteScriptSystem(app::system::script::ScriptSystem* system) { delete system; }

}  // namespace

StoryManagers::StoryManagers(app::system::ScriptManager* scripts) : scripts_(scripts) {}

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
    // The empty cast: cut command playback and the cut-scene characters are not built yet.
    cut_world_ = std::make_unique<ActionCutSceneWorld>(world, talks_.get());
    cut_scenes_ = std::make_unique<CutScenePlayer>(1, cut_world_.get(), nullptr, scripts_);
    world->AddObserver(cut_scenes_.get());
    if (app::system::script::ScriptSystem* system = app::system::GetActiveScriptSystem())
      system->SetCutScenePlayer(cut_scenes_.get());
  }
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
  if (karma_ == nullptr || world_ == nullptr || world_->services().database == nullptr) return;
  std::vector<uint32_t> achieved, completed;
  karma_->CollectKeys(&achieved, &completed);
  world_->services().database->StorePlayLogIds(achieved.data(), static_cast<uint32_t>(achieved.size()),
                                               completed.data(), static_cast<uint32_t>(completed.size()));
}

void StoryManagers::DestroyGameManagers() {
  if (talks_ == nullptr) return;
  DestroyKarmaManager();
  if (cut_scenes_ != nullptr) {
    if (app::system::script::ScriptSystem* system = app::system::GetActiveScriptSystem();
        system != nullptr && system->GetCutScenePlayer() == cut_scenes_.get())
      system->ClearCutScenePlayer();
    world_->RemoveObserver(cut_scenes_.get());
    cut_scenes_.reset();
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

TalkManager* GetTalkManager() {
  StoryManagers* managers = g_installed.load(std::memory_order_acquire);
  return managers != nullptr ? managers->talk_manager() : nullptr;
}

}  // namespace app::game::action
