// The world's synchronize step: the add-on message that ends a scenario without its add-ons,
// the player's state as the Database and the menus see it, and the blocking code with what
// it asks for.
#include "actors/actor_component.h"
#include "characters/character_status.h"
#include "characters/playable_character.h"
#include "control/manager/character_control_manager.h"
#include "engine/core/run_log.h"
#include "game_data/database.h"
#include "world/action/action_world.h"
#include "world/action/action_world_menus.h"
#include "world/action/script_services.h"
#include "world/action/story_services.h"
#include "world/game_world/engine_link.h"
#include "world/game_world/game_event_holder.h"
#include "world/game_world/game_event_manager.h"

namespace app::game::action {
namespace {

using system::EngineLink;
using system::GetEngineLink;

// The required-content text of the system message table (a data id).
constexpr uint32_t kAddonMessageText = 0x00000013u;
constexpr float kAddonMessageFade = 0.26666667f;
constexpr float kOpaqueBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr uint32_t kPlayerEventInteraction = 0x1000000;  // interact pressed with an event's kind

}  // namespace

uint32_t ActionWorld::ReadMenuWord() const {
  system::Database* db = services_.database;
  if (db == nullptr) return 0;
  qor::async::ScopedCriticalSection hold(db->lock());
  return db->save_data().game_menu_word;
}

void ActionWorld::StepAddonMessage() {
  EngineLink* link = GetEngineLink();
  switch (dialog_state_) {
    case 1:
      if (link != nullptr) link->ShowSystemMessage(SystemMessageText(kAddonMessageText), 0, 1);
      dialog_state_ = 2;
      [[fallthrough]];
    case 2:
      if (link != nullptr && !link->IsSystemMessageShown()) return;
      dialog_state_ = 3;
      [[fallthrough]];
    case 3: {
      // Until the user answers the message.
      int32_t answer = 0;
      if (link != nullptr && link->GetSystemMessageResult(&answer)) return;
      if (link != nullptr) link->StartFade(3, 1, 1, kAddonMessageFade, kOpaqueBlack);
      dialog_state_ = 4;
      [[fallthrough]];
    }
    case 4:
      if (link != nullptr && link->IsFadeChanging(3, 1, 1)) return;
      if (link != nullptr) link->HideSystemMessage();
      RequestShutdown();
      dialog_state_ = 5;
      return;
    default:
      return;
  }
}

void ActionWorld::WriteFieldState(uint32_t bits, bool engaged) {
  system::Database* db = services_.database;
  if (db == nullptr) return;
  {
    // The menus and saves read the word under the lock; it is written under it too.
    qor::async::ScopedCriticalSection hold(db->lock());
    uint32_t& word = db->save_data().menu_block;
    word = (word & ~kFieldStateBits) | (bits & kFieldStateBits);
  }
  if (engaged && !db->IsGameFlagSet(kFirstEngagementFlag)) db->SetGameFlag(kFirstEngagementFlag);
}

// The player's mode is the interaction kind its control offers; our own reading of the
// StandardAction's "mode flag": its input bit 0x1000000, which the player's step sets when
// interact is pressed with an event's kind (5-7). Without the flag, the component or a
// control manager the mode is 0.
uint32_t ActionWorld::CurrentPlayerMode() const {
  if (player_ == nullptr || control_ == nullptr) return 0;
  const auto* action = player_->FindComponent<actor::ActorComponentForStandardAction>();
  if (action == nullptr || (action->input_bits & kPlayerEventInteraction) == 0) return 0;
  return control_->player_control().interaction_kind();
}

void ActionWorld::ReportDefeat(const char* way) {
  if (defeat_reported_ != 0) return;
  defeat_reported_ = 1;
  zk::LogRunStep("hero defeated (%s)", way);
}

void ActionWorld::Synchronize(const zk::TickArgument&) {
  const bool is_running = running();
  // The add-on message runs alone and leaves the blocking code as it was.
  if (is_running && dialog_state_ != 0) {
    StepAddonMessage();
    return;
  }
  StoryServices* story = GetStoryServices();
  const bool mission_busy = story != nullptr && story->IsMissionBusy();

  BlockInputs in;
  in.running = is_running;
  bool airborne = false, engaged = false;
  if (is_running && player_ != nullptr && player_spawned_ != 0) {
    const actor::CharacterStatus* status = player_->character_status();
    in.player_dead = status != nullptr && status->IsDeadOnceGivenHitPoints();
    // Our own reading of the death-finished bit: the player's reaction-timeout flag, which
    // the lying of the defeated player sets once its time has run out.
    in.death_finished = player_->reaction_timeout != 0;
    in.player_fell = (player_->ReadStateWord() & actor::PlayableCharacter::kStateFell) != 0;
    airborne = !player_->IsOnGround();
    if (actor::PlayableCharacterStatus* playable = player_->playable_status())
      playable->in_mission = !in.player_dead && mission_busy ? 1 : 0;
    in.menus_forbidden = player_->busy_word != 0;
    engaged = control_ != nullptr && control_->group_fighting() != 0;
    // Our own rule: the player's last safe place (what a save keeps and a revive returns
    // to) follows it while it stands on the ground, alive and not fallen.
    if (!airborne && !in.player_dead && !in.player_fell) {
      for (int a = 0; a < 3; ++a) player_->last_safe_position[a] = player_->position()[a];
      player_->last_safe_yaw = player_->root_yaw();
      player_->last_safe_stage = current_stage_id_;
    }
  }
  WriteFieldState((airborne ? kFieldAirborne : 0u) | (engaged ? kFieldEngaged : 0u) |
                      (in.player_dead ? kFieldPlayerDead : 0u) | (mission_busy ? kFieldMissionBusy : 0u),
                  engaged);

  // The event script slot: no event starts while it holds a script; a script that has come
  // to wait is stopped and handed back, and the slot is free from the next tick on.
  system::GameEventManager* events = system::GetGameEventManager();
  ScriptServices* scripts = GetScriptServices();
  in.events_allowed = current_event_script_ == nullptr && !mission_busy;
  if (current_event_script_ != nullptr && scripts != nullptr && scripts->IsScriptWaiting(current_event_script_)) {
    scripts->RemoveScript(current_event_script_);
    current_event_script_ = nullptr;
    if (events != nullptr) events->ClearCurrentScript();
  }

  in.respawn_state = respawn_state_;
  in.fast_travel_state = fast_travel_state_;
  in.menu_request_outstanding = requested_menu_id_ != 0;
  in.failure_dialog_requested = failure_dialog_requested_ != 0;
  // Asked only once the death has played out: the missions' answer decides the way back.
  in.retry_offered = in.player_dead && in.death_finished && services_.database != nullptr &&
                     services_.database->IsFieldMenuOpen();

  struct Peeked {
    ActionWorld* world;
    uint32_t id, value, kind;
  } peeked{this, 0, 0, 0};
  in.event_queued = events != nullptr && events->PeekEvent(&peeked.id, &peeked.value, &peeked.kind);
  in.event_category = peeked.kind;
  in.script_system_idle = scripts == nullptr || scripts->IsEventScriptSystemIdle();
  in.take_event = [](void* context) {
    auto* p = static_cast<Peeked*>(context);
    return p->world->TakeGameEvent(p->kind, p->id);
  };
  in.context = &peeked;

  in.has_control_manager = control_ != nullptr;
  if (control_ != nullptr) {
    PlayerControl& player_control = control_->player_control();
    in.event_hold = (player_control.control_flags() & PlayerControl::kBlockingGameState) != 0;
    in.pause_pressed = player_control.menu_request_a() != 0;
    in.menu_pressed = player_control.menu_request_b() != 0;
    in.player_mode = CurrentPlayerMode();
  }
  in.pause_request_bits = menu_request_bits_;
  in.scenario_selected = scenario_id_ != 0;
  if (system::Database* db = services_.database) {
    uint32_t options = 0;
    {
      qor::async::ScopedCriticalSection hold(db->lock());
      options = db->save_data().system_options;
    }
    in.pause_forbidden = (options & system::SaveData::kNoPauseMenu) != 0;
    in.menu_forbidden = (options & system::SaveData::kNoGameMenu) != 0;
  }
  // Read only when it can matter: the lock is not taken in the ticks without a scenario.
  in.menu_word_set = in.scenario_selected && ReadMenuWord() != 0;

  const BlockDecision decision = DecideBlockCode(in);
  block_code_ = decision.code;
  if (!in.player_dead) defeat_reported_ = 0;
  if (decision.return_to_title) {
    SetExitCode(kDeathExitCode);
    if (!shutdown_requested()) RequestShutdown();
    ReportDefeat("back to the title");
  }
  // A refused request is asked again next tick: the dead player must not be left without
  // the dialog.
  if (decision.request_failure_dialog && RequestMenu(kMissionFailureDialogId)) {
    failure_dialog_requested_ = 1;
    ReportDefeat("mission failure");
  }
  if (decision.code == kBlockPlayerFell) BeginFallRevive();
  // A refused request still leaves the code of this tick.
  if (decision.menu == MenuRequest::kPauseMenu) RequestMenu(kPauseMenuId);
  if (decision.menu == MenuRequest::kGameMenu) RequestMenu(kGameMenuId);
}

}  // namespace app::game::action
