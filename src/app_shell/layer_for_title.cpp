#include "app_shell/layer_for_title.h"

#include <cstring>

#include "app_shell/action_world_start.h"
#include "app_shell/child_layer.h"
#include "app_shell/engine.h"
#include "app_shell/font_assets.h"
#include "app_shell/layer_for_title_bootup.h"
#include "app_shell/screen_fades.h"
#include "effects_sound/game_sound/game_sound_controller.h"
#include "effects_sound/service/effect_service.h"
#include "engine/assets/asset_new_manager.h"
#include "engine/assets/data_path.h"
#include "engine/core/run_log.h"
#include "game_data/database.h"
#include "script/ui/ui_manager.h"
#include "stage/streaming/stage_manager.h"

namespace app::game {

namespace {

constexpr uint32_t kTitleFontSide = 512;
constexpr uint32_t kTitleScreenKind = 1;

system::UIManager* TitleScreens(Engine& engine) { return engine.ui_manager(kTitleScreenKind); }

}  // namespace

const zk::TypeTag LayerForTitle::kTypeTag{"LayerForTitle"};
const zk::TypeTag LayerForTitleMovie::kTypeTag{"LayerForTitleMovie"};
const zk::TypeTag LayerForTitleMenu::kTypeTag{"LayerForTitleMenu"};

LayerForTitle::LayerForTitle() : zk::LayerProxy(std::string_view(kName)) {}

LayerForTitle::~LayerForTitle() {
  if (Engine* engine = Engine::Get()) engine->RemovePrompt();
}

void LayerForTitle::OnCreate() {
  Engine* engine = Engine::Get();
  if (engine == nullptr) return;
  zk::LogRunStep("title");
  zk::NewAssetManager* assets = zk::NewAssetManager::Instance();
  char path[256];
  if (assets != nullptr && zk::BuildDataPath(path, sizeof(path), kTitleSoundFolder, kTitleSoundBank))
    sound_bank_ = assets->Request(&zk::AssetOfUnknown::kTypeTag, path, kStartupAssetPriority);
  RequestTitleFont(assets, kTitleFontId, engine->second_language(), kTitleFontSide, kTitleFontSide,
                   engine->ui_pixel_scale());
  if (system::UIManager* screens = TitleScreens(*engine)) {
    for (const char* name : kTitleScreenNames) screens->PreloadScript(name);
  }
  if (system::GameSoundController* sound = engine->sound_controller()) sound->ResetVolumes();
}

void LayerForTitle::Update() {
  Engine* engine = Engine::Get();
  if (engine == nullptr || !app::IsLayerRunning(*this)) return;
  // The title background stage, once the main archive is there.
  if (StageManager* stages = engine->stage_manager();
      stages != nullptr && engine->main_archive_ready() && stages->active_stage_id() != kTitleStageId) {
    if (stages->active_stage_id() != 0) stages->ReleaseStage(stages->active_stage_id());
    stages->ChangeStage(kTitleStageId);
  }
  if (HasChildLayer()) return;
  if (engine->IsBackToTitleRequested()) step_ = 0;
  system::EffectService* effects = engine->effect_service();
  if (previous_child_ == kChildMenu && effects != nullptr && bank_registered_ != 0) {
    effects->UnregisterEffectData(0, kTitleEffectSet);
    bank_registered_ = 0;
  }
  switch (step_) {
    case 0:
      previous_child_ = kChildBootup;
      step_ = 1;
      AttachChildLayer(layer(), new LayerForTitleBootup());
      break;
    case 1:
      previous_child_ = kChildMovie;
      step_ = 2;
      AttachChildLayer(layer(), new LayerForTitleMovie());
      break;
    case 2: {
      zk::NewAssetManager* assets = zk::NewAssetManager::Instance();
      if (assets != nullptr && sound_bank_ != 0 && assets->IsLoading(&zk::AssetOfUnknown::kTypeTag, sound_bank_))
        break;
      if (IsFontLoading(assets)) break;
      system::UIManager* screens = TitleScreens(*engine);
      if (screens != nullptr && !screens->IsPreloadIdle()) break;
      uint64_t size = 0;
      const void* bank = assets != nullptr && sound_bank_ != 0
                             ? assets->GetData(&zk::AssetOfUnknown::kTypeTag, sound_bank_, false, &size)
                             : nullptr;
      if (effects != nullptr && bank != nullptr) {
        effects->RegisterEffectData(0, kTitleEffectSet, &sound_bank_, bank);
        bank_registered_ = 1;
      }
      previous_child_ = kChildMenu;
      step_ = 3;
      AttachChildLayer(layer(), new LayerForTitleMenu(&step_));
      break;
    }
    case 3:
      start_game_ = 1;
      Close();
      break;
    default:
      break;
  }
}

void LayerForTitle::OnDestroy() {
  Engine* engine = Engine::Get();
  if (engine == nullptr) return;
  if (system::EffectService* effects = engine->effect_service()) {
    effects->ReleaseAll();
    if (bank_registered_ != 0) effects->UnregisterEffectData(0, kTitleEffectSet);
  }
  bank_registered_ = 0;
  if (system::GameSoundController* sound = engine->sound_controller()) sound->ResetMusic();
  if (system::UIManager* screens = TitleScreens(*engine)) screens->ReleasePreloads();
  zk::NewAssetManager* assets = zk::NewAssetManager::Instance();
  ReleaseFont(assets, kTitleFontId);
  if (assets != nullptr && sound_bank_ != 0) assets->Release(&zk::AssetOfUnknown::kTypeTag, sound_bank_);
  sound_bank_ = 0;
  if (start_game_ != 0) StartActionWorld(*engine, GetParentLayer());
}

LayerForTitleMovie::LayerForTitleMovie() : zk::LayerProxy(std::string_view(kName)) {
  if (Engine* engine = Engine::Get()) ResetScreenFades(*engine, false, false);
}

void LayerForTitleMovie::OnCreate() {
  Engine* engine = Engine::Get();
  if (engine == nullptr) return;
  engine->PlayMovie(0, 1, kFolder, kMovieName, 0);
  engine->RefreshPrompt();
  engine->set_notice_suppressed(true);
}

bool LayerForTitleMovie::IsReady() {
  Engine* engine = Engine::Get();
  if (engine == nullptr) return true;
  // A movie that cannot be played leaves the slot empty instead of holding the title.
  if (engine->IsMovieFailed(0)) engine->CloseMovie(0);
  return engine->IsMovieReady(0);
}

void LayerForTitleMovie::Start() {
  Engine* engine = Engine::Get();
  if (engine == nullptr) return;
  engine->zk::EngineProxy::PlayMovie(0);
  sub_state_ = 1;
  ClearOverlay(*engine, kTransitionSeconds);
}

void LayerForTitleMovie::Update() {
  Engine* engine = Engine::Get();
  if (engine == nullptr || !app::IsLayerRunning(*this)) return;
  switch (sub_state_) {
    case 1:
      if (IsOverlayMoving(*engine)) return;
      if (engine->IsMoviePlaying(0) && !engine->IsSkipInputPressed() && !engine->IsBackToTitleRequested()) return;
      FadeOverlay(*engine, true, 1.0f);
      engine->FadeMovieVolume(0, 0.0f, 1.5f);
      timer_ = 0.5f;
      sub_state_ = 2;
      return;
    case 2:
      if (IsOverlayMoving(*engine) || engine->IsMovieVolumeFading(0)) return;
      timer_ -= engine->frame_time();
      if (timer_ > 0.0f) return;
      engine->CloseMovie(0);
      engine->clear_movie_flag();
      Close();
      return;
    default:
      return;
  }
}

void LayerForTitleMovie::OnDestroy() {
  if (Engine* engine = Engine::Get()) {
    engine->CloseMovie(0);
    engine->clear_movie_flag();
  }
}

LayerForTitleMenu::LayerForTitleMenu(uint32_t* step) : zk::LayerProxy(std::string_view(kName)), step_(step) {
  if (Engine* engine = Engine::Get()) ResetScreenFades(*engine, false, false);
}

void LayerForTitleMenu::OnCreate() {
  Engine* engine = Engine::Get();
  if (engine == nullptr) return;
  if (system::Database* database = engine->database()) database->ResetUserData();
  if (system::UIManager* screens = TitleScreens(*engine))
    screens->OpenScreen(kTitleScreenNames[0], 0, 0, nullptr, false, true);
  engine->RefreshPrompt();
}

bool LayerForTitleMenu::IsReady() {
  Engine* engine = Engine::Get();
  system::UIManager* screens = engine != nullptr ? TitleScreens(*engine) : nullptr;
  return screens == nullptr || screens->AreScreensReady();
}

void LayerForTitleMenu::Start() {
  Engine* engine = Engine::Get();
  if (engine == nullptr) return;
  if (system::GameSoundController* sound = engine->sound_controller()) {
    sound->ActivateMusicSlot(kMusicSlot);
    sound->PlayMusicSlot(kMusicSlot, kMusicCue, 0.0f, 0);
  }
  if (system::UIManager* screens = TitleScreens(*engine)) {
    screens->ResetFunctionNodes();
    screens->BroadcastEvent(nullptr);
  }
  ClearOverlay(*engine, 0.5f);
  if (!engine->main_archive_ready() && !engine->notice_requested(1)) engine->RequestNotice(1);
  engine->set_notice_suppressed(false);
  sub_state_ = 1;
  idle_ = 0.0f;
}

void LayerForTitleMenu::Leave() {
  Engine* engine = Engine::Get();
  engine->SetVibrationAllowed(false);
  FadeOverlay(*engine, false, 1.0f);
  if (system::GameSoundController* sound = engine->sound_controller()) {
    sound->StopMusicSlot(kMusicSlot, 1.5f);
    sound->StopMusicSlot(2, 1.5f);
  }
  exit_timer_ = 0.5f;
  sub_state_ = 2;
}

void LayerForTitleMenu::Update() {
  Engine* engine = Engine::Get();
  if (engine == nullptr || !app::IsLayerRunning(*this)) return;
  switch (sub_state_) {
    case 1: {
      system::UIManager* screens = TitleScreens(*engine);
      const system::UIPlayer* top = screens != nullptr ? screens->GetTopScreen() : nullptr;
      if (top == nullptr) return Leave();
      if (std::strcmp(top->name(), kTitleScreenNames[0]) == 0) {
        idle_ += engine->frame_time();
        if (idle_ >= kIdleSeconds) {
          *step_ = 1;
          return Leave();
        }
        return;
      }
      idle_ = 0.0f;
      engine->RemovePrompt();
      if (start_menu_reported_ == 0 && std::strcmp(top->name(), "StartMenu") == 0) {
        start_menu_reported_ = 1;
        zk::LogRunStep("start menu");
      }
      return;
    }
    case 2: {
      if (system::GameSoundController* sound = engine->sound_controller()) {
        system::MusicSlotTable& music = sound->music();
        music.lock().Enter();
        const system::MusicSlot& slot = music.slot(kMusicSlot);
        const bool stopping = slot.tracks[0].has_sound() || slot.tracks[1].has_sound();
        music.lock().Leave();
        if (stopping) return;
      }
      if (IsOverlayMoving(*engine)) return;
      exit_timer_ -= engine->frame_time();
      if (exit_timer_ > 0.0f) return;
      Close();
      return;
    }
    default:
      Close();
      return;
  }
}

void LayerForTitleMenu::OnDestroy() {
  Engine* engine = Engine::Get();
  if (engine == nullptr) return;
  if (system::EffectService* effects = engine->effect_service()) effects->ReleaseAll();
  if (system::UIManager* screens = TitleScreens(*engine)) screens->CloseAllScreens();
  engine->SetVibrationAllowed(true);
}

}  // namespace app::game
