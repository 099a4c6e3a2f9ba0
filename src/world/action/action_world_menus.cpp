// The menus over the field: the kind-8 scene pause each menu waits for, the state machine
// that opens a granted menu, waits for it to close and applies what the player chose, the
// photo editor the pause menu hands over to (kind 9), and the waiting message shown while
// a list loads.
#include "characters/enemy_character.h"
#include "characters/playable_character.h"
#include "control/manager/character_ability_manager.h"
#include "control/manager/character_control_manager.h"
#include "effects_sound/service/effect_service.h"
#include "engine/core/run_log.h"
#include "entity/core/entity_operations.h"
#include "game_data/addon_lists.h"
#include "game_data/database.h"
#include "ui/controls/input_capture.h"
#include "world/action/action_world.h"
#include "world/action/action_world_menus.h"
#include "world/action/game_data_manager.h"
#include "world/action/script_services.h"
#include "world/action/story_services.h"
#include "world/game_world/engine_link.h"
#include "world/game_world/game_event_manager.h"
#include "world/game_world/game_event_holder.h"
#include "world/game_world/game_scene_manager.h"

namespace app::game::action {
namespace {

using system::EngineLink;
using system::GetEngineLink;

constexpr uint32_t kMenuPauseKind = 8;
constexpr uint32_t kPhotoPauseKind = 9;
// Data ids: the photo editor's scene request and the menu-open sound.
constexpr uint32_t kPhotoEditSceneId = 0x50E0ED17u;
constexpr uint32_t kMenuOpenSoundId = 0x4E0B1C21u;
constexpr uint32_t kMenuOrder = 0x10000000u;
// The effects and sounds a locking menu pauses.
constexpr uint64_t kMenuPausedGroups = 0x200010000ull;
constexpr uint32_t kMenuCursorReason = 2;
constexpr uint32_t kNoExitCode = 0x80000000u;
constexpr float kMenuFade = 0.13333333f;
constexpr float kOpaqueBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr int64_t kWaitMessageMinimumMs = 1000;
constexpr const char* kFieldPauseScreens[5] = {"FieldDyingCaution", "FieldEnemyIcon", "FieldMisc", "FieldMinimap",
                                               "FieldMissionInfo"};
constexpr const char* kFieldButtonScreens[4] = {"FieldMisc", "FieldMinimap", "FieldMissionInfo", "FieldFreeBattle"};
// The waiting message's text in the system message table (a data id).
constexpr uint32_t kWaitMessageText = 0x00000012u;

uint64_t WorldWord(ActionWorld* world) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(world)); }
ActionWorld* FromWord(uint64_t word) { return reinterpret_cast<ActionWorld*>(static_cast<uintptr_t>(word)); }

// The Database's lists as the waiting message's busy tests read them.
bool CostumeListLoading(ActionWorld* world) {
  system::Database* database = world->services().database;
  if (database == nullptr) return false;
  qor::async::ScopedCriticalSection hold(database->addon_lock());
  return database->costume_list().StepLoading();
}
bool PhotoListLoading(ActionWorld* world) {
  system::Database* database = world->services().database;
  if (database == nullptr) return false;
  qor::async::ScopedCriticalSection hold(database->addon_lock());
  return database->photo_frame_list().StepLoading();
}

}  // namespace

bool ActionWorld::RequestMenu(uint32_t menu_id) {
  if (requested_menu_id_ != 0) return false;
  requested_menu_id_ = menu_id;
  if (scenes_ == nullptr) {
    // No scene manager: nothing moves that the menu must wait for, the pause is granted.
    uint32_t kind = kMenuPauseKind;
    OnMenuPauseGranted(menu_id, this, &kind);
    return true;
  }
  if (!scenes_->RequestPause(kMenuPauseKind, menu_id, &OnMenuPauseGranted, this)) {
    requested_menu_id_ = 0;
    return false;
  }
  return true;
}

bool ActionWorld::RequestTutorialMenu(uint32_t request) {
  uint32_t id = 0;
  if (request == kTutorialMenuRequests[0] || request == kTutorialMenuRequests[1] ||
      request == kTutorialMenuRequests[2]) {
    id = kGameMenuId;
  } else if (request == kTutorialMenuRequests[3]) {
    id = kCreationMenuId;
  } else if (request == kTutorialMenuRequests[4]) {
    id = kExplorationMenuId;
  } else {
    return false;
  }
  return RequestMenu(id);
}

bool ActionWorld::OnMenuPauseGranted(uint32_t id, void* owner, uint32_t*) {
  auto* self = static_cast<ActionWorld*>(owner);
  const uint32_t requested = self->requested_menu_id_;
  if (requested == kGameMenuId || requested == kPauseMenuId) {
    system::GameEventManager* events = system::GetGameEventManager();
    uint32_t event_id = 0, value = 0, kind = 0;
    const bool event_queued = events != nullptr && events->PeekEvent(&event_id, &value, &kind);
    StoryServices* story = self->story_managers_ != 0 ? GetStoryServices() : nullptr;
    const bool mission_busy = story != nullptr && story->IsMissionBusy();
    if (event_queued || mission_busy) {
      // The press is lost: nothing stays requested.
      self->requested_menu_id_ = 0;
      self->current_menu_id_ = 0;
      if (EngineLink* link = GetEngineLink()) link->SetMenuInputLock(false);
      return true;
    }
  }
  self->current_menu_id_ = id;
  return false;
}

bool ActionWorld::OnPhotoPauseGranted(uint32_t, void* owner, uint32_t*) {
  static_cast<ActionWorld*>(owner)->photo_pause_held_ = 1;
  return false;
}

void ActionWorld::OnMenuReleased(uint32_t, uint64_t world) {
  ActionWorld* self = FromWord(world);
  self->requested_menu_id_ = 0;
  self->current_menu_id_ = 0;
  if (EngineLink* link = GetEngineLink()) link->SetMenuInputLock(false);
}

void ActionWorld::OnPhotoReleased(uint32_t, uint64_t world) { FromWord(world)->photo_pause_held_ = 0; }

void ActionWorld::PauseFieldScreens(bool paused) {
  ScriptServices* scripts = GetScriptServices();
  if (scripts == nullptr) return;
  for (const char* name : kFieldPauseScreens) scripts->SendPauseToFieldScreen(name, paused);
}

void ActionWorld::RefreshFieldScreens() {
  if (ScriptServices* scripts = GetScriptServices()) scripts->RefreshFieldScreens(kFieldButtonScreens, 4);
}

const char16_t* ActionWorld::SystemMessageText(uint32_t message_id) {
  EngineLink* link = GetEngineLink();
  zk::MessageTables system_only;
  if (link != nullptr) system_only.system = link->message_tables().system;
  return zk::FindMessageText(system_only, message_id);
}

bool ActionWorld::StepWaitMessage(bool (*busy)(ActionWorld* world)) {
  EngineLink* link = GetEngineLink();
  switch (wait_message_state_) {
    case 1:
      // A fade already covering the view (or on its way) is kept, not started again.
      if (link != nullptr && !link->IsFadeCovering(3, 1, 1)) link->StartFade(3, 1, 1, kMenuFade, kOpaqueBlack);
      wait_message_state_ = 2;
      [[fallthrough]];
    case 2:
      if (link != nullptr && link->IsFadeChanging(3, 1, 1)) return true;
      if (link != nullptr) link->ShowSystemMessage(SystemMessageText(kWaitMessageText), 1, 0);
      wait_message_state_ = 3;
      [[fallthrough]];
    case 3:
      if (link != nullptr && !link->IsSystemMessageShown()) return true;
      if (link != nullptr) link->EndFade(3, 1, 1, kMenuFade);
      wait_message_state_ = 4;
      wait_message_start_ = NowMs();
      [[fallthrough]];
    case 4:
      // The message stays at least a second, even when the load is done at once.
      if (busy != nullptr && busy(this)) return true;
      if (NowMs() - wait_message_start_ < kWaitMessageMinimumMs) return true;
      if (link != nullptr) link->StartFade(3, 1, 1, kMenuFade, kOpaqueBlack);
      wait_message_state_ = 6;
      [[fallthrough]];
    case 6:
      if (link != nullptr && link->IsFadeChanging(3, 1, 1)) return true;
      if (link != nullptr) link->HideSystemMessage();
      wait_message_state_ = 5;
      [[fallthrough]];
    case 5: {
      int32_t answer = 0;
      if (link != nullptr && link->GetSystemMessageResult(&answer)) return true;
      if (link != nullptr) link->EndFade(3, 1, 1, kMenuFade);
      wait_message_state_ = 7;
      [[fallthrough]];
    }
    case 7:
      if (link != nullptr && link->IsFadeChanging(3, 1, 1)) return true;
      wait_message_state_ = 0;
      return false;
    default:
      return false;
  }
}

void ActionWorld::OpenMenuWork() {
  EngineLink* link = GetEngineLink();
  system::Database* database = services_.database;
  if (current_menu_id_ == kDressMenuId) {
    if (link != nullptr) link->StartFade(2, 0, 1, kMenuFade, kOpaqueBlack);
    if (player_ != nullptr && database != nullptr) {
      {
        qor::async::ScopedCriticalSection hold(database->lock());
        database->save_data().slot_data().general.costume_id = player_->costume_id;
      }
      qor::async::ScopedCriticalSection hold(database->addon_lock());
      database->costume_list().Clear();
    }
    wait_message_state_ = 1;
  } else if (current_menu_id_ == kPauseMenuId) {
    if (link != nullptr) link->StartFade(2, 0, 1, kMenuFade, kOpaqueBlack);
    if (database != nullptr) database->BuildTutorialList();
  } else if (current_menu_id_ == kGameMenuId) {
    if (player_ != nullptr && database != nullptr) {
      database->SetPlayerLocation(player_->position(), player_->root_yaw(), current_stage_id_);
      database->PrepareGameMenu();
    }
    if (ability_manager_ != nullptr) ability_manager_->UnlockFlaggedRoots();
  }
}

bool ActionWorld::ApplyDifficulty() {
  system::Database* database = services_.database;
  if (database == nullptr) return false;
  uint32_t difficulty = 0;
  {
    qor::async::ScopedCriticalSection hold(database->lock());
    difficulty = database->save_data().difficulty;
  }
  if (difficulty == last_difficulty_) return false;
  last_difficulty_ = difficulty;
  character_lock_.Enter();
  for (uint32_t i = 0; i < character_ids_.count(); ++i) {
    core::Entity* entity = core::FindActorById(character_ids_[i]);
    if (entity == nullptr || !entity->IsA(&actor::EnemyCharacter::kTypeTag)) continue;
    auto* enemy = static_cast<actor::EnemyCharacter*>(entity);
    const actor::CharacterStatus* status = enemy->character_status();
    if (status != nullptr && !status->IsDead()) enemy->ApplyStatusParams();
  }
  character_lock_.Leave();
  return true;
}

void ActionWorld::CloseMenuWork() {
  EngineLink* link = GetEngineLink();
  ScriptServices* scripts = GetScriptServices();
  system::Database* database = services_.database;
  if (current_menu_id_ == kDressMenuId) {
    uint32_t chosen = 0;
    if (database != nullptr) {
      qor::async::ScopedCriticalSection hold(database->lock());
      chosen = database->save_data().slot_data().general.costume_id;
    }
    if (player_ == nullptr || chosen == player_->costume_id) {
      // The costume word stays: it is also the saved costume the next start restores.
      if (link != nullptr) link->EndFade(2, 0, 1, 0.5f);
      if (database != nullptr) {
        qor::async::ScopedCriticalSection hold(database->addon_lock());
        database->costume_list().ReleaseAll();
      }
    } else {
      // The new costume needs a new player; the respawn clears the fade.
      RequestRespawn(0);
    }
  }
  const ScriptServices::MenuOutcome outcome = scripts != nullptr ? scripts->ReadMenuOutcome()
                                                                 : ScriptServices::MenuOutcome{};
  menu_photo_requested_ = 0;
  if (current_menu_id_ == kPauseMenuId) {
    ApplyDifficulty();
    if (outcome.photo_mode) {
      menu_photo_requested_ = 1;
    } else if (link != nullptr) {
      link->EndFade(2, 0, 1, kMenuFade);
    }
  }
  if (outcome.return_to_title) {
    // The title follows even when the requested slot word still names the save this game
    // was loaded from.
    SetExitCode(system::kExitToTitle);
    RequestShutdown();
  } else if (outcome.exit_code != kNoExitCode) {
    // The menu manager's exit code is its user-data slot request (a retire or retry), taken
    // as the game-state step takes it when it comes first.
    TakeUserDataSlotRequest(outcome.exit_code);
  }
  if (scripts != nullptr) scripts->ResetMenuOutcome();
  if (database != nullptr) {
    database->ReleaseTemporaryLists();
    database->ReleaseTutorialList();
    // The word that opened the game menu is spent with the menu, so that it does not
    // open it again.
    qor::async::ScopedCriticalSection hold(database->lock());
    database->save_data().game_menu_word = 0;
  }
  if (control_ != nullptr) control_->player_control().ResetButtons();
  RefreshFieldScreens();
  if (link != nullptr) {
    link->RefreshButtonIconTextures();
    link->HideCursor(kMenuCursorReason);
  }
}

void ActionWorld::StepMenus(float time_step) {
  if (world_started_ != 0 && game_data_source_ != nullptr) {
    if (system::GameDataManager* manager = system::GameDataManager::Instance()) manager->Refresh(time_step);
  }
  if (field_ui_ready_ == 0) return;
  if (field_screens_pause_wish_ != field_screens_paused_) {
    PauseFieldScreens(field_screens_pause_wish_ != 0);
    field_screens_paused_ = field_screens_pause_wish_;
  }
  EngineLink* link = GetEngineLink();
  ScriptServices* scripts = GetScriptServices();
  switch (menu_state_) {
    case 0:
      if (current_menu_id_ == 0) return;
      OpenMenuWork();
      menu_state_ = 1;
      [[fallthrough]];
    case 1:
      if (current_menu_id_ == kDressMenuId && StepWaitMessage(&CostumeListLoading)) return;
      menu_state_ = 2;
      [[fallthrough]];
    case 2: {
      const char* name = FindMenuScreen(current_menu_id_);
      if (name == nullptr) {
        // An id outside the table opens nothing; its request is withdrawn so that the
        // next menu can open.
        menu_state_ = 0;
        if (scenes_ != nullptr) {
          scenes_->ReleasePause(requested_menu_id_, &OnMenuReleased, WorldWord(this));
        } else {
          OnMenuReleased(requested_menu_id_, WorldWord(this));
        }
        return;
      }
      bool lock = true;
      if (current_menu_id_ == kMissionFailureDialogId) {
        lock = false;
        failure_dialog_requested_ = 0;
      } else if (current_menu_id_ == kTutorialWindowId) {
        lock = false;
      }
      menu_locked_ = lock ? 1 : 0;
      if (scripts != nullptr && scripts->OpenMenuScreen(name, 0, kMenuOrder, lock))
        zk::LogRunStep("menu opened (%s)", name);
      if (link != nullptr) link->SetMenuInputLock(lock);
      if (services_.effects != nullptr) {
        system::EffectHandle handle;
        services_.effects->PlaySound2D(handle, 0, kMenuOpenSoundId);
      }
      menu_state_ = 3;
      return;
    }
    case 3: {
      const bool waits_database = current_menu_id_ == kGameMenuId || current_menu_id_ == kPauseMenuId ||
                                  current_menu_id_ == kTutorialWindowId;
      if (waits_database && services_.database != nullptr && services_.database->IsBusy()) return;
      if (scripts != nullptr && !scripts->AreMenuScreensReady()) return;
      if (menu_locked_ != 0) {
        if (services_.effects != nullptr) services_.effects->PauseByGroupMask(kMenuPausedGroups, 0.0f);
        menu_effects_paused_ = 1;
        ext::ui::ReleaseInputCapture(true);
        if (link != nullptr) link->ShowCursor(kMenuCursorReason);
      }
      // The menu manager creates its opened screens only on this event: a menu without the
      // lock gets it too, or it would never show, never close and hold the pause for good.
      if (scripts != nullptr) scripts->BroadcastMenuEvent();
      menu_state_ = 4;
      return;
    }
    case 4:
      if (current_menu_id_ == kPauseMenuId) {
        if (link != nullptr && link->IsBackToTitleRequested()) RequestShutdown();
        if (shutdown_requested()) return;
      }
      if (scripts != nullptr && scripts->IsAnyMenuScreenOpen()) return;
      zk::LogRunStep("menu closed");
      CloseMenuWork();
      if (menu_photo_requested_ != 0) {
        menu_state_ = 5;
        return;
      }
      RefreshPlayerAbilities();
      if (menu_effects_paused_ != 0) {
        if (services_.effects != nullptr) services_.effects->ResumeByGroupMask(kMenuPausedGroups, 0.0f);
        menu_effects_paused_ = 0;
      }
      menu_state_ = 0;
      if (scenes_ != nullptr) {
        scenes_->ReleasePause(requested_menu_id_, &OnMenuReleased, WorldWord(this));
      } else {
        OnMenuReleased(requested_menu_id_, WorldWord(this));
      }
      return;
    case 5:
      photo_pause_held_ = 0;
      // The menu's pause makes way for the photo editor's; the ids stay so that the pause
      // menu opens again afterwards.
      if (requested_menu_id_ != 0 && scenes_ != nullptr) scenes_->ReleasePause(requested_menu_id_, nullptr, 0);
      if (scenes_ != nullptr) {
        if (!scenes_->RequestPause(kPhotoPauseKind, kPhotoEditSceneId, &OnPhotoPauseGranted, this))
          photo_pause_held_ = 1;  // refused: nothing stops the editor
      } else {
        photo_pause_held_ = 1;
      }
      if (services_.database != nullptr) {
        qor::async::ScopedCriticalSection hold(services_.database->addon_lock());
        services_.database->photo_frame_list().Clear();
      }
      wait_message_state_ = 1;
      if (scripts != nullptr) {
        scripts->SetFieldScreensActive(false);
        if (scripts->OpenMenuScreen("PhotoEditMenu", 2, kMenuOrder, true))
          zk::LogRunStep("menu opened (PhotoEditMenu)");
      }
      menu_state_ = 6;
      return;
    case 6:
      if (photo_pause_held_ == 0) return;
      if (scripts != nullptr && !scripts->AreMenuScreensReady()) return;
      if (StepWaitMessage(&PhotoListLoading)) return;
      ext::ui::ReleaseInputCapture(true);
      if (scripts != nullptr) scripts->BroadcastMenuEvent();
      if (link != nullptr) link->EndFade(2, 0, 1, kMenuFade);
      menu_state_ = 7;
      return;
    case 7:
      if (scripts != nullptr && scripts->IsAnyMenuScreenOpen()) return;
      if (photo_fade_started_ == 0) {
        zk::LogRunStep("menu closed");
        // The fade to black before the pause menu returns.
        if (link != nullptr) link->StartFade(2, 0, 1, kMenuFade, kOpaqueBlack);
        photo_fade_started_ = 1;
        return;
      }
      if (link != nullptr && link->IsFadeChanging(2, 0, 1)) return;
      photo_fade_started_ = 0;
      menu_photo_requested_ = 0;
      if (services_.database != nullptr) {
        qor::async::ScopedCriticalSection hold(services_.database->addon_lock());
        services_.database->photo_frame_list().ReleaseAll();
      }
      if (scenes_ != nullptr) {
        scenes_->ReleasePause(kPhotoEditSceneId, &OnPhotoReleased, WorldWord(this));
        if (requested_menu_id_ != 0) scenes_->RequestPause(kMenuPauseKind, requested_menu_id_, nullptr, nullptr);
      } else {
        photo_pause_held_ = 0;
      }
      if (scripts != nullptr) scripts->SetFieldScreensActive(true);
      menu_state_ = 8;
      return;
    case 8:
      if (photo_pause_held_ != 0) return;
      menu_state_ = 0;
      return;
    default:
      menu_state_ = 0;
      return;
  }
}

}  // namespace app::game::action
