// Event-script movies with their subtitles, the staff roll and the two movie waits. A
// movie plays on movie slot 0: the load opens it and requests its subtitle archive, the
// start plays it with a subtitle track that follows the movie's time, and the unload
// closes it and frees the subtitles.
#include <cstdio>
#include <utility>

#include "effects_sound/game_sound/game_sound_controller.h"
#include "effects_sound/service/effect_service.h"
#include "engine/assets/asset_manager.h"
#include "engine/assets/data_path.h"
#include "engine/core/engine_heaps.h"
#include "script/event/fade_depth_types.h"
#include "script/event/script.h"
#include "script/event/script_system.h"
#include "script/ui/ui_manager.h"

namespace app::system::script {

namespace {

using Lock = qor::async::ScopedCriticalSection;
constexpr uint32_t kMovieSlot = 0;
constexpr uint32_t kScenarioMovieFolder = 6;
constexpr uint32_t kSubtitleFolder = 7;
constexpr uint32_t kMovieMusicSlot = 0;
constexpr uint32_t kStaffRollSound = 0x05C22886u;
constexpr uint32_t kStaffRollScreenKind = 1;  // the menus' manager (our own choice)

bool SubtitlesLoading(zk::AssetHandle handle) {
  zk::AssetManager* assets = zk::AssetManager::Instance();
  return handle != 0 && assets != nullptr && assets->IsAssetLoading(handle);
}

void ReleaseAsset(zk::AssetHandle handle) {
  if (zk::AssetManager* assets = zk::AssetManager::Instance(); assets != nullptr && handle != 0)
    assets->ReleaseAsset(handle);
}

GameSoundController* Sound() {
  ScriptEngineLink* engine = GetScriptEngineLink();
  return engine != nullptr ? engine->sound_controller() : nullptr;
}

}  // namespace

void Script::LoadMovie(uint32_t movie_id, uint32_t talk_id) {
  char name[256];
  std::snprintf(name, sizeof(name), "%08x.usm", movie_id);
  if (ScriptEngineLink* engine = GetScriptEngineLink()) engine->OpenEventMovie(kMovieSlot, kScenarioMovieFolder, name);
  std::snprintf(name, sizeof(name), "%08x.qarc", movie_id);
  char path[256];
  // A second load replaces the first one's subtitle request.
  ReleaseAsset(owner_->subtitle_handle_);
  owner_->subtitle_handle_ = 0;
  zk::AssetManager* assets = zk::AssetManager::Instance();
  if (assets != nullptr && zk::BuildDataPath(path, sizeof(path), kSubtitleFolder, name))
    assets->RequestAsset(&owner_->subtitle_handle_, path, zk::AllocatorAt(1), 2);
  ScriptStoryServices* story = GetScriptStoryServices();
  if (talk_id != 0 && story != nullptr) story->LoadMessageTable(talk_id);
  movie_id_ = movie_id;
  movie_talk_id_ = talk_id;
}

void Script::StartMovie() {
  if (ScriptEngineLink* engine = GetScriptEngineLink()) engine->StartEventMovie(kMovieSlot);
  // The subtitles need the story's texts: a track is made while the story's services are
  // installed, as in the action world.
  CutSceneSubtitleTrack* track = nullptr;
  if (GetScriptStoryServices() != nullptr) track = new CutSceneSubtitleTrack(allocator_id_, owner_->subtitle_handle_, 0);
  {
    qor::async::ScopedCriticalSection hold(owner_->lock_);
    std::swap(track, owner_->subtitle_track_);
    owner_->skip_timer_ = 0.0f;
    owner_->skip_window_ = 0;
    owner_->skip_requested_ = 0;
    owner_->movie_active_ = 1;
  }
  delete track;
  fade_started_ = 0;
  last_movie_time_ = -1.0f;
  if (GameSoundController* sound = Sound()) {
    sound->ActivateMusicSlot(kMovieMusicSlot);
    sound->PlayMusicSlot(kMovieMusicSlot, 0, 0.0f, 0);
    sound->ActivateMusicSlot(kMovieMusicSlot);
    sound->SetVolume(kEventVolumeChannel, 0.0f, 0.25f);
  }
}

void Script::UnloadMovie() {
  if (ScriptEngineLink* engine = GetScriptEngineLink()) engine->CloseEventMovie(kMovieSlot);
  CutSceneSubtitleTrack* track = nullptr;
  {
    qor::async::ScopedCriticalSection hold(owner_->lock_);
    owner_->skip_timer_ = 0.0f;
    owner_->movie_active_ = 0;
    owner_->skip_requested_ = 0;
    std::swap(track, owner_->subtitle_track_);
  }
  delete track;
  ReleaseAsset(owner_->subtitle_handle_);
  owner_->subtitle_handle_ = 0;
  ScriptStoryServices* story = GetScriptStoryServices();
  if (movie_talk_id_ != 0 && story != nullptr) story->UnloadMessageTable(movie_talk_id_);
  movie_id_ = 0;
  movie_talk_id_ = 0;
}

void Script::StartStaffRoll() {
  ScriptEngineLink* engine = GetScriptEngineLink();
  if (engine != nullptr) {
    if (UIManager* screens = engine->screen_manager(kStaffRollScreenKind))
      screens->OpenScreen("Staffroll", 0, 0x10000000u, nullptr, false, true);
    engine->set_ui_pause(1);
    if (EffectService* effects = engine->effect_service()) {
      EffectHandle handle;
      effects->PlaySound2D(handle, 0, kStaffRollSound);
    }
  }
  screen_wait_started_ = 0;
  if (GameSoundController* sound = Sound()) {
    sound->SetVolume(5, 0.0f, 0.0f);
    sound->SetVolume(7, 0.0f, 0.0f);
    sound->SetVolume(kEventVolumeChannel, 1.0f, 0.25f);
    sound->StopMusicSlot(kMovieMusicSlot, 0.0f);
    sound->RequestMusicSlotRelease(kMovieMusicSlot);
  }
}

// Wait mode 16: the subtitles follow the movie's time until it ends or is skipped, then
// the closing fade of view 1, layer 1, slot 1 runs (0.5 s after a skip) and is waited for.
bool Script::TestMovie() {
  ScriptEngineLink* engine = GetScriptEngineLink();
  if (fade_started_ == 0) {
    if (engine == nullptr || !engine->IsEventMoviePlaying(kMovieSlot) || owner_->skip_requested_ != 0) {
      if (engine != nullptr) {
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        engine->StartFade(1, 1, 1, owner_->skip_requested_ != 0 ? 0.5f : 0.0f, black);
      }
      fade_started_ = 1;
      qor::async::ScopedCriticalSection hold(owner_->lock_);
      owner_->skip_timer_ = 0.0f;
      owner_->movie_active_ = 0;
      owner_->skip_window_ = 0;
      owner_->skip_requested_ = 0;
      return false;
    }
    const float t = engine->GetEventMovieTime(kMovieSlot);
    if (t < 0.0f) return false;
    if (last_movie_time_ < 0.0f) {
      for (uint32_t type = 0; type < kFadeDepthTypeCount; ++type)
        if (IsFadeDepthTypeActive(engine, type)) EndFadeForDepthType(engine, type, 0.0f);
    } else if (owner_->subtitle_track_ != nullptr) {
      owner_->subtitle_track_->AdvanceSubtitles(t - last_movie_time_);
    }
    last_movie_time_ = t;
    return false;
  }
  return engine == nullptr || (!engine->IsFadingToColour(1, 1, 1) && !engine->IsFadingToClear(1, 1, 1));
}

bool Script::TestMovieReady() {
  ScriptEngineLink* engine = GetScriptEngineLink();
  return (engine == nullptr || engine->IsEventMovieStopped(kMovieSlot)) && !SubtitlesLoading(owner_->subtitle_handle_);
}

// Under the system's lock: the screens read while the script pass may drop the track.
uint64_t ScriptSystem::GetSubtitleRecord() {
  Lock hold(lock_);
  return subtitle_track_ != nullptr ? reinterpret_cast<uintptr_t>(subtitle_track_->GetSubtitleText()) : 0;
}

uint32_t ScriptSystem::GetSubtitleValue() {
  Lock hold(lock_);
  return subtitle_track_ != nullptr ? subtitle_track_->GetSubtitleChangeCounter() : 0;
}

void ScriptSystem::ReleaseMovieSubtitles() {
  CutSceneSubtitleTrack* track = nullptr;
  {
    Lock hold(lock_);
    std::swap(track, subtitle_track_);
  }
  delete track;
  ReleaseAsset(subtitle_handle_);
  subtitle_handle_ = 0;
}

}  // namespace app::system::script
