#include "app_shell/layer_for_title_bootup.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "app_shell/child_layer.h"
#include "app_shell/engine.h"
#include "app_shell/engine_scheme_extension.h"
#include "app_shell/screen_fades.h"
#include "game_data/addon_lists.h"
#include "game_data/database.h"
#include "platform/save_file_worker.h"
#include "script/ui/ui_manager.h"

namespace app::game {

namespace {

constexpr uint32_t kNoUserFlag = 0x80000000u;     // state flag bit 31
constexpr uint32_t kSkipSaveFlag = 0x40000000u;   // state flag bit 30
constexpr uint32_t kHeaderLoadRequest = 0x80000002u;
constexpr uint32_t kAutoSaveRequest = 0x80000003u;

bool MessageOnScreen(Engine& engine) { return engine.system_message_request().state == 4; }

// True with the answer (-1: none) once the message is closed.
bool MessageClosed(Engine& engine, int32_t* answer) { return !engine.GetSystemMessageResult(answer); }

void ResetOverlay(Engine& engine) { FadeOverlay(engine, false, 0.0f); }

}  // namespace

const zk::TypeTag LayerForTitleBootup::kTypeTag{"LayerForTitleBootup"};

LayerForTitleBootup::LayerForTitleBootup() : zk::LayerProxy(std::string_view(kName)) {
  Engine* engine = Engine::Get();
  if (engine == nullptr) return;
  boot_step_ = engine->IsBackToTitleRequested() ? 4 : engine->boot_state() < 3 ? 0 : 2;
  ResetScreenFades(*engine, false, false);
}

void LayerForTitleBootup::OnCreate() {
  if (Engine* engine = Engine::Get()) {
    engine->RefreshPrompt();
    engine->set_notice_suppressed(true);
  }
}

void LayerForTitleBootup::Update() {
  Engine* engine = Engine::Get();
  if (engine == nullptr || !app::IsLayerRunning(*this)) return;
  Step(engine->frame_time(), engine->IsSkipInputPressed());
}

void LayerForTitleBootup::Show(uint32_t message, uint32_t kind, uint32_t parameter) {
  Engine* engine = Engine::Get();
  engine->ShowSystemMessage(engine->FirstSetText(message), kind, parameter);
}

void LayerForTitleBootup::Step(float seconds, bool skip_input) {
  Engine* engine = Engine::Get();
  if (engine == nullptr) return;
  system::Database* database = engine->database();
  switch (boot_step_) {
    case 0: {
      if (TimedNotice(seconds, skip_input)) return;
      uint32_t flags = 0;
      if (database != nullptr) {
        database->lock().Enter();
        flags = database->save_data().state_flags;
        database->lock().Leave();
      }
      boot_step_ = (flags & kNoUserFlag) != 0 ? 3 : 1;
      break;
    }
    case 1:
      if (SavedDataCheck(seconds)) return;
      // Answering "continue without saving" moved the boot-up to step 3 itself.
      if (boot_step_ == 1) boot_step_ = 2;
      break;
    case 2:
      if (AddonCheck(seconds)) return;
      boot_step_ = 6;
      Close();
      return;
    case 3:
      if (ClosedNotice(kNoUserNotice)) return;
      // The user data and the game state's flags start anew; the no-user and no-saving
      // bits (31, 30) that brought the boot-up here stay, so saving stays off.
      if (database != nullptr) database->ResetGameState();
      boot_step_ = 2;
      break;
    case 4:
      // The terminal screen of a changed user: it shows again once closed.
      if (ClosedNotice(kUserChangedNotice)) return;
      break;
    case 5:
      boot_step_ = 6;
      Close();
      return;
    default:
      return;
  }
  sub_state_ = 0;
  if (engine->IsBackToTitleRequested()) boot_step_ = 4;
}

bool LayerForTitleBootup::TimedNotice(float seconds, bool skip_input) {
  Engine& engine = *Engine::Get();
  switch (sub_state_) {
    case 0:
      Show(kOpeningNotice, 0, 0);
      sub_state_ = 1;
      return true;
    case 1:
      if (!MessageOnScreen(engine)) return true;
      ClearOverlay(engine, kTransitionSeconds);
      engine.RequestSpinner(true);
      timers_[0] = 0.0f;
      sub_state_ = 2;
      return true;
    case 2:
      timers_[0] += seconds;
      if (timers_[0] < kNoticeSeconds && !(timers_[0] >= kNoticeSkipAfter && skip_input)) return true;
      engine.CompleteBootNotice();
      engine.RequestSpinner(false);
      FadeOverlay(engine, false, kTransitionSeconds);
      sub_state_ = 3;
      return true;
    default:
      if (IsOverlayMoving(engine)) return true;
      engine.HideSystemMessage();
      ResetOverlay(engine);
      return false;
  }
}

bool LayerForTitleBootup::ClosedNotice(uint32_t message) {
  Engine& engine = *Engine::Get();
  int32_t answer = -1;
  switch (sub_state_) {
    case 0:
      Show(message, 0, 1);
      sub_state_ = 1;
      return true;
    case 1:
      if (!MessageOnScreen(engine)) return true;
      ClearOverlay(engine, kTransitionSeconds);
      sub_state_ = 2;
      return true;
    case 2:
      if (!MessageClosed(engine, &answer)) return true;
      FadeOverlay(engine, false, kTransitionSeconds);
      sub_state_ = 3;
      return true;
    default:
      if (IsOverlayMoving(engine)) return true;
      engine.HideSystemMessage();
      ResetOverlay(engine);
      return false;
  }
}

void LayerForTitleBootup::BackUpDamagedSave() {
  if (backed_up_ != 0) return;
  backed_up_ = 1;
  Engine* engine = Engine::Get();
  std::string folder;
  if (const qor::system::SaveFileWorker* worker = qor::system::GetSaveDataWorker();
      worker != nullptr && worker->IsFolderSet()) {
    folder = worker->GetFolder();
  } else if (engine != nullptr) {
    folder = GetSaveDirectory(engine->scheme());
  }
  if (folder.empty()) return;
  if (folder.back() != '/') folder += '/';
  std::error_code error;
  std::filesystem::copy_file(folder + system::kSaveFileName, folder + kSaveBackupName,
                             std::filesystem::copy_options::overwrite_existing, error);
}

bool LayerForTitleBootup::SavedDataCheck(float seconds) {
  Engine& engine = *Engine::Get();
  system::Database* database = engine.database();
  if (database == nullptr) return false;
  int32_t answer = -1;
  switch (sub_state_) {
    case 0:
      database->lock().Enter();
      database->save_data().requested_slot = kHeaderLoadRequest;
      database->lock().Leave();
      database->RequestLoad();
      ++loads_;
      sub_state_ = 1;
      return true;
    case 1: {
      if (database->IsBusy()) return true;
      uint32_t state = database->save_data().save_state();
      // A load that keeps ending in an unknown state is given up as damaged data.
      if (state != system::kSaveStateNone && state != system::kSaveStateLoaded && state != system::kSaveStateDamaged &&
          loads_ >= kLoadAttempts)
        state = system::kSaveStateDamaged;
      switch (state) {
        case system::kSaveStateNone:
          sub_state_ = 6;
          break;
        case system::kSaveStateLoaded:
          sub_state_ = 2;
          break;
        case system::kSaveStateDamaged:
          BackUpDamagedSave();
          Show(kDamagedSaveMessage, 0, 1);
          sub_state_ = 5;
          break;
        default:
          sub_state_ = 0;
          break;
      }
      return true;
    }
    case 2:
      database->lock().Enter();
      database->save_data().state_flags &= ~kSkipSaveFlag;
      database->save_data().requested_slot = kAutoSaveRequest;
      database->lock().Leave();
      database->RequestAutoSave(false);
      Show(kAutoSaveMessage, 0, 0);
      timers_[0] = kAutoSaveHold;
      spinner_on_ = 0;
      asked_ = 0;
      sub_state_ = 3;
      return true;
    case 3:
      if (MessageOnScreen(engine) && spinner_on_ == 0) {
        engine.RequestSpinner(true);
        spinner_on_ = 1;
      }
      timers_[0] -= seconds;
      if (timers_[0] > 0.0f || database->IsBusy()) return true;
      engine.RequestSpinner(false);
      FadeOverlay(engine, false, kTransitionSeconds);
      sub_state_ = 4;
      return true;
    case 4:
      if (IsOverlayMoving(engine)) return true;
      ResetOverlay(engine);
      engine.HideSystemMessage();
      sub_state_ = 5;
      return true;
    case 5: {
      if (!MessageClosed(engine, &answer) || IsOverlayMoving(engine)) return true;
      const uint32_t state = database->save_data().save_state();
      if (state == system::kSaveStateNone) return false;
      if (state == system::kSaveStateFailed) {
        if (asked_ == 0) {
          asked_ = 1;
          Show(kSaveFailedQuestion, 0, 2);
          return true;
        }
        if (answer == 0) {
          // Continue without saving: the boot-up goes on with its step 3.
          database->lock().Enter();
          database->save_data().state_flags |= kSkipSaveFlag;
          database->lock().Leave();
          boot_step_ = 3;
          sub_state_ = 0;
          return false;
        }
        sub_state_ = 2;
        return true;
      }
      if (state == system::kSaveStateDamaged || state == system::kSaveStateLoaded) {
        sub_state_ = 2;
        return true;
      }
      sub_state_ = 0;
      return false;
    }
    default:
      if (IsOverlayMoving(engine)) return true;
      ResetOverlay(engine);
      if (system::UIManager* screens = engine.ui_manager(1)) screens->ResetFunctionNodes();
      return false;
  }
}

bool LayerForTitleBootup::AddonCheck(float seconds) {
  Engine& engine = *Engine::Get();
  system::Database* database = engine.database();
  switch (sub_state_) {
    case 0:
      FadeOverlay(engine, false, 0.0f);
      engine.RequestAddonScan(true);
      if (database != nullptr) {
        database->addon_lock().Enter();
        database->addon_information_list().ReleaseAll();
        database->addon_lock().Leave();
      }
      rebuilt_ = 0;
      Show(kAddonCheckMessage, 1, 0);
      sub_state_ = 1;
      return true;
    case 1:
      if (!MessageOnScreen(engine)) return true;
      ClearOverlay(engine, kTransitionSeconds);
      timers_[1] = 1.0f;
      sub_state_ = 2;
      return true;
    case 2: {
      timers_[1] -= seconds;
      if (IsOverlayMoving(engine) || timers_[1] > 0.0f) return true;
      if (engine.IsAddonScanBusy()) return true;
      // The scan has ended: the saves' and scenarios' add-on checks read what it found.
      if (database != nullptr && rebuilt_ == 0) database->RecordInstalledAddons();
      bool loading = false;
      if (database != nullptr) {
        database->addon_lock().Enter();
        if (rebuilt_ == 0) database->addon_information_list().RequestRebuild();
        loading = database->addon_information_list().StepLoading();
        database->addon_lock().Leave();
      }
      rebuilt_ = 1;
      if (loading) return true;
      FadeOverlay(engine, false, kTransitionSeconds);
      sub_state_ = 3;
      return true;
    }
    default:
      if (IsOverlayMoving(engine)) return true;
      engine.HideSystemMessage();
      ResetOverlay(engine);
      return false;
  }
}

}  // namespace app::game
