// The wait modes of a yielded event script and the script pause.
//
// The conditions on the action world (its step state, its stage, its camera target
// table, its enemy manager) are met outside one. The movie waits are in script_movies.cpp.
#include "runtime/time/time_stamp.h"
#include "game_data/database.h"
#include "script/event/fade_depth_types.h"
#include "script/event/script.h"
#include "script/event/script_system.h"
#include "script/system/system_api_targets.h"
#include "control/camera/camera_target_table.h"
#include "world/action/action_world.h"
#include "world/enemies/enemy_manager.h"
#include "ui/controls/input_capture.h"
#include "world/game_world/game_scene_manager.h"

namespace app::system::script {

namespace {

// The camera target table's row wait 26 watches.
constexpr uint32_t kCameraTargetWaitRow = 2;
// The action world's step state while nothing moves the player between places.
constexpr uint32_t kWorldStepRunning = 14;

int64_t NowMilliseconds() { return qor::util::TimeStamp::ToMilliseconds(qor::util::TimeStamp::Now()); }

// The script fade (view 2, layer 0, slot 1) and the movie's closing fade (view 1, layer 1, slot 1).
bool FadeSettled(uint32_t view, int32_t layer, int32_t slot) {
  ScriptEngineLink* engine = GetScriptEngineLink();
  return engine == nullptr || (!engine->IsFadingToColour(view, layer, slot) && !engine->IsFadingToClear(view, layer, slot));
}

}  // namespace

bool Script::TestWaitMode() {
  const int32_t mode = wait_mode_;
  if (mode == kWaitPauseRequest) return RequestPauseStep();
  if (mode == kWaitPauseRelease) return GiveBackPauseStep(kScriptWaitPauseReleased);
  bool at_once = true;
  if (!TestMode(mode, &at_once)) return false;
  state_ = ResumeState();
  return at_once;
}

bool Script::TestMode(int32_t mode, bool* at_once) {
  ScriptStoryServices* story = GetScriptStoryServices();
  switch (mode) {
    case kWaitNone:
    case kWaitNone11:
    case kWaitNone20:
      *at_once = false;
      return true;
    case kWaitSettled: {
      bool ignored;
      return TestMode(kWaitCamera, &ignored) && TestMode(kWaitCutSceneLoaded, &ignored) &&
             TestMode(kWaitMovieReady, &ignored);
    }
    // The game camera's behaviours keep no settled flags and the fellow character no
    // pending counter (no part of the game gives them one): these waits are met.
    case kWaitCamera:
    case kWaitFellow:
    case kWaitNoneAtOnce:
      return true;
    case kWaitEnemies: {
      const game::action::ActionWorld* world = CurrentActionWorld();
      return world == nullptr || world->enemies() == nullptr || !world->enemies()->busy();
    }
    // The world's step state is its running one, 14: no fast travel or fall revive under
    // way (the state the cut-scene player reads as no transition running).
    case kWaitWorldStep: {
      const game::action::ActionWorld* world = CurrentActionWorld();
      return world == nullptr || world->fast_travel_state() == kWorldStepRunning;
    }
    case kWaitStageReady: {
      const Database* db = ScriptDatabase();
      if (db != nullptr && !db->IsSettingsWordApplied()) return false;
      const game::action::ActionWorld* world = CurrentActionWorld();
      return world == nullptr || world->IsStageReady();
    }
    case kWaitCameraTarget: {
      const game::action::ActionWorld* world = CurrentActionWorld();
      return world == nullptr || world->camera_targets() == nullptr ||
             GetCameraTargetState(world->camera_targets(), kCameraTargetWaitRow) == 0;
    }
    case kWaitTime: {
      const int64_t now = NowMilliseconds();
      if (timer_start_ == 0) timer_start_ = now;
      if (now - timer_start_ < wait_parameter_) return false;
      timer_start_ = 0;
      return true;
    }
    case kWaitCutSceneFinished: {
      CutSceneLink* player = owner_->GetCutScenePlayer();
      return player == nullptr || player->IsCutSceneScriptFinished(cut_scene_id_);
    }
    case kWaitCutSceneLoaded: {
      CutSceneLink* player = owner_->GetCutScenePlayer();
      return cut_scene_id_ == 0 || player == nullptr || player->IsCutSceneScriptLoaded(cut_scene_id_);
    }
    case kWaitMissionIdle:
      if (wait_counter_ == 0) {
        wait_counter_ = 1;
        return false;
      }
      return story == nullptr || !story->IsMissionEntryPending();
    case kWaitTalkEnded:
      *at_once = false;
      return story == nullptr || !story->IsTalking(static_cast<uint32_t>(wait_parameter_));
    case kWaitTalkActive:
      *at_once = false;
      return story == nullptr || !story->IsTalking(static_cast<uint32_t>(wait_parameter_)) ||
             story->IsTalkActive(static_cast<uint32_t>(wait_parameter_));
    case kWaitScriptFade:
      return FadeSettled(2, 0, 1);
    case kWaitMovie:
      return TestMovie();
    case kWaitMovieReady:
      return TestMovieReady();
    case kWaitFrames:
      *at_once = false;
      if (wait_counter_ >= 30) return true;
      ++wait_counter_;
      return false;
    case kWaitMission:
      return story == nullptr || !story->IsMissionWaiting();
    case kWaitScreens:
      return TestScreens();
    default:  // above 26 (and below 0) never
      return false;
  }
}

bool Script::TestScreens() {
  ScriptEngineLink* engine = GetScriptEngineLink();
  if (engine == nullptr) return true;
  if (screen_wait_started_ == 0) {
    if (!engine->AreScreensReady()) return false;
    if (engine->ui_pause() != 0) engine->SetUIEffectsPaused(true);
    ext::ui::ReleaseInputCapture(true);
    engine->CreateLoadedScreens();
    engine->ShowCursor(2);
    screen_wait_started_ = 1;
    return false;
  }
  if (engine->IsAnyScreenOpen()) return false;
  if (engine->ui_pause() != 0) engine->SetUIEffectsPaused(false);
  engine->ResetScreenRequest();
  engine->set_ui_pause(0);
  if (Database* database = engine->database()) {
    database->ReleaseTemporaryLists();
    database->ReleaseTutorialList();
  }
  screen_wait_started_ = 0;
  return true;
}

// False while another script owns the pause: try again on the next pass.
bool Script::PauseCommonStart() {
  if (hand_over_ == kPauseOffered) owner_->TakeBackPause(this);
  if (stored_pause_id_ != 0 && hand_over_ != kPauseTakenOver) {
    if (owner_->pause_owner_ != nullptr && owner_->pause_owner_ != this) return false;
    owner_->pause_owner_ = this;
  }
  return true;
}

bool Script::RequestPauseStep() {
  if (hand_over_ == kPauseTakenOver) {
    flags_ |= kPauseGranted;
    state_ = kScriptWaitPauseGranted;
    return true;
  }
  if (!PauseCommonStart()) return false;
  GameSceneManager* scenes = owner_->game_scene_manager();
  if (owner_->pause_owner_ == this) {
    const uint32_t held = GetPauseId();
    if (scenes != nullptr) scenes->ReleasePause(held, nullptr, 0);
    owner_->pause_owner_ = nullptr;
  }
  flags_ &= ~kPauseGranted;
  pause_kind_ = static_cast<uint32_t>(wait_parameter_);
  const uint32_t id = GetPauseId();
  if (pause_kind_ != 0 && scenes != nullptr) {
    // A refused request (every request slot taken) is asked again on the next pass.
    if (!scenes->RequestPause(pause_kind_, id, &Script::OnPauseGranted, this)) return false;
  } else {
    flags_ |= kPauseGranted;  // kind 0 (or no pause keeper): nothing to wait for
  }
  state_ = kScriptWaitPauseGranted;
  return true;
}

bool Script::PauseGrantedStep() {
  if ((flags_ & kPauseGranted) == 0) return false;
  if (hand_over_ != kPauseTakenOver) {
    if (owner_->pause_owner_ != nullptr && owner_->pause_owner_ != this) return false;
    owner_->pause_owner_ = this;
  }
  state_ = ResumeState();
  return true;
}

bool Script::GiveBackPauseStep(uint32_t next_state) {
  if (hand_over_ == kPauseTakenOver) {
    flags_ |= kPauseReleased;
  } else {
    if (!PauseCommonStart()) return false;
    GameSceneManager* scenes = owner_->game_scene_manager();
    const uint32_t id = GetPauseId();
    const bool found =
        scenes != nullptr && scenes->ReleasePause(id, &Script::OnPauseReleased, reinterpret_cast<uintptr_t>(this));
    if (!found) flags_ |= kPauseReleased;
  }
  state_ = next_state;
  return true;
}

bool Script::PauseReleasedStep() {
  if ((flags_ & kPauseReleased) == 0) return false;
  if (owner_->pause_owner_ == this) owner_->pause_owner_ = nullptr;
  flags_ &= ~(kPauseGranted | kPauseReleased);
  pause_kind_ = 0;
  state_ = ResumeState();
  return true;
}

}  // namespace app::system::script
