// The music, sound and photo-mode family: menu sounds through the effect service, menu
// music on music slot 2 of the sound controller, the music player's tracks, playlist and
// marks (Database), and the photo menu's sliders on the photo camera of the action world's
// character control manager.
#include <string>

#include "control/manager/character_control_manager.h"
#include "effects_sound/game_sound/game_sound_controller.h"
#include "effects_sound/service/effect_service.h"
#include "game_data/addon_lists.h"
#include "game_data/database.h"
#include "runtime/name_hash.h"
#include "script/event/script_links.h"
#include "script/system/system_script_api.h"
#include "script/system/system_api_targets.h"
#include "world/action/action_world.h"

namespace app::system {

using namespace AngelScript;

namespace {

using Scope = qor::async::ScopedCriticalSection;

constexpr uint32_t kMenuMusicSlot = 2;
constexpr float kMenuMusicStopFade = 0.5f;
constexpr uint32_t kPlayingBit = 1;
constexpr uint32_t kRandomBit = 2;
// Texts of a music entry in the order scripts receive them: 1, 5, 2, 3, 4.
constexpr uint32_t kMusicTextOrder[MusicListEntry::kTextCount] = {0, 4, 1, 2, 3};

// Menu sounds play as interface sounds: the two option words of the event.
void MenuSoundOptions(void*, EffectPlayOptions* options) {
  options->render_option = 0x10000;
  options->player_pool = 2;
}

void PlayOneshotSound(uint32_t id) {
  ScriptEngineLink* link = GetScriptEngineLink();
  EffectService* effects = link != nullptr ? link->effect_service() : nullptr;
  if (effects == nullptr) return;
  EffectHandle handle;
  // The service calls the options function only with a context: the service serves as one.
  effects->PlaySound2D(handle, 0, id, EffectConfigure{effects, &MenuSoundOptions});
}

void PlaySe(const std::string& name) { PlayOneshotSound(qor::util::NameHash(std::string_view(name))); }

void PlayBgm(const std::string& name) {
  GameSoundController* sound = ScriptSoundController();
  if (sound == nullptr) return;
  // Requesting the slot also clears its stop bit.
  sound->ActivateMusicSlot(kMenuMusicSlot);
  sound->PlayMusicSlot(kMenuMusicSlot, qor::util::NameHash(std::string_view(name)), 0.0f, 0, 0);
}

void StopBgm() {
  GameSoundController* sound = ScriptSoundController();
  if (sound == nullptr) return;
  sound->StopMusicSlot(kMenuMusicSlot, kMenuMusicStopFade);
  // The stop bit: the controller releases the slot once it no longer plays.
  sound->RequestMusicSlotRelease(kMenuMusicSlot);
}

// Runs `read` on music track i under the add-on lock; false for a missing track.
template <class F>
bool WithTrack(uint32_t i, F read) {
  Database* db = ScriptDatabase();
  if (db == nullptr) return false;
  Scope scope(db->addon_lock());
  const MusicListEntry* entry = db->music_list().Find(i);
  if (entry == nullptr) return false;
  read(*entry);
  return true;
}

// The five texts as message texts of the entry's ids (the list's own copies go when it
// rebuilds); null texts outside the list.
void StoreTrackTexts(const MusicListEntry* entry, void* const out[MusicListEntry::kTextCount]) {
  for (uint32_t k = 0; k < MusicListEntry::kTextCount; ++k) {
    const uint32_t id = entry != nullptr ? entry->text_ids[kMusicTextOrder[k]] : 0;
    StoreText(out[k], entry == nullptr ? 0 : id != 0 ? MessageTextValue(id) : EmptyTextValue());
  }
}

uint32_t GetSelectableMusicCount() {
  Database* db = ScriptDatabase();
  if (db == nullptr) return 0;
  Scope scope(db->addon_lock());
  return db->music_list().count();
}

void GetSelectableMusicInfo(uint32_t i, uint32_t* cue, void* t1, void* t5, void* t2, void* t3, void* t4,
                            bool* in_playlist) {
  void* const texts[] = {t1, t5, t2, t3, t4};
  *cue = 0, *in_playlist = false;
  StoreTrackTexts(nullptr, texts);
  WithTrack(i, [&](const MusicListEntry& e) {
    *cue = e.cue_id, *in_playlist = e.in_playlist;
    StoreTrackTexts(&e, texts);
  });
}

void PlaySelectableMusic(uint32_t i) {
  if (game::action::ActionWorld* world = CurrentActionWorld()) world->RequestMenuTrack(i);
}

uint32_t GetPlaylistMusicCount() {
  const Database* db = ScriptDatabase();
  return db != nullptr ? db->GetPlaylistCount() : 0;
}

void GetPlaylistMusicInfo(uint32_t position, void* t1, void* t5, void* t2, void* t3, void* t4) {
  void* const texts[] = {t1, t5, t2, t3, t4};
  StoreTrackTexts(nullptr, texts);
  const Database* db = ScriptDatabase();
  if (db == nullptr) return;
  const uint32_t track = db->GetPlaylistTrack(position);
  if (track != Database::kNoTrack) WithTrack(track, [&](const MusicListEntry& e) { StoreTrackTexts(&e, texts); });
}

void SetPlaylistMusic(uint32_t track, bool on) {
  Database* db = ScriptDatabase();
  if (db == nullptr) return;
  if (on) {
    db->AddPlaylistEntry(track);
  } else {
    db->RemovePlaylistEntry(track);
  }
}

bool IsPlaylistMusicPlaying(uint32_t position) {
  const Database* db = ScriptDatabase();
  return db != nullptr && db->IsPlaylistEntryPlaying(position);
}

template <class F>
auto WithMusicSection(F f, decltype(f(std::declval<UserDataForMusicPlayer&>())) none) {
  Database* db = ScriptDatabase();
  if (db == nullptr) return none;
  Scope scope(db->lock());
  return f(db->save_data().slot_data().music);
}

void SetModeBit(uint32_t bit, bool on) {
  WithMusicSection(
      [&](UserDataForMusicPlayer& m) {
        m.mode = on ? (m.mode | bit) : (m.mode & ~bit);
        return 0;
      },
      0);
}

void PlayMusicPlayer() { SetModeBit(kPlayingBit, true); }
void StopMusicPlayer() { SetModeBit(kPlayingBit, false); }
void SetMusicPlayerRandomMode(bool on) { SetModeBit(kRandomBit, on); }
bool IsPlayingMusicPlayer() {
  return WithMusicSection([](UserDataForMusicPlayer& m) { return (m.mode & kPlayingBit) != 0; }, false);
}
bool IsMusicPlayerRandomMode() {
  return WithMusicSection([](UserDataForMusicPlayer& m) { return (m.mode & kRandomBit) != 0; }, false);
}

void BeginSoundtrackEdit() {
  if (game::action::ActionWorld* world = CurrentActionWorld()) world->BeginSoundtrackEdit();
}
bool CanSoundtrackEdit() {
  game::action::ActionWorld* world = CurrentActionWorld();
  return world != nullptr && world->CanEditSoundtrack();
}
void EndSoundtrackEdit() {
  if (game::action::ActionWorld* world = CurrentActionWorld()) world->EndSoundtrackEdit();
}

uint32_t PhotoFrameCount() {
  Database* db = ScriptDatabase();
  if (db == nullptr) return 0;
  Scope scope(db->addon_lock());
  return db->photo_frame_list().count();
}

void PhotoFrameInformation(uint32_t i, uint32_t* id, void* texture) {
  *id = 0;
  StoreText(texture, 0);
  Database* db = ScriptDatabase();
  if (db == nullptr) return;
  Scope scope(db->addon_lock());
  if (const PhotoFrameListEntry* e = db->photo_frame_list().Find(i)) {
    *id = e->frame_id;
    StoreText(texture, static_cast<uint64_t>(e->texture));
  }
}

void PhotoSetFrame(uint32_t) {}

// The photo block of the action world's control manager; null without one.
game::action::PhotoModeControl* Photo() {
  game::action::ActionWorld* world = CurrentActionWorld();
  game::action::CharacterControlManager* control = world != nullptr ? world->control() : nullptr;
  return control != nullptr ? &control->photo_mode() : nullptr;
}

float PhotoInitialExposure() {
  const game::action::PhotoModeControl* photo = Photo();
  return photo != nullptr ? photo->GetExposureSliderBase() : 0.1f;
}

template <void (game::action::PhotoModeControl::*Setter)(float)>
void PhotoSet(float value) {
  if (game::action::PhotoModeControl* photo = Photo()) (photo->*Setter)(value);
}

void PhotoSetFilter(uint32_t value) {
  if (game::action::PhotoModeControl* photo = Photo()) photo->SetPhotoFilterSelection(value);
}

using P = game::action::PhotoModeControl;

}  // namespace

const std::vector<UiGlobalFunction>& MusicScriptFunctions() {
  static const std::vector<UiGlobalFunction> rows = {
      {"void play_oneshot_sound(uint)", asFUNCTION(PlayOneshotSound)},
      {"void play_se(const string &in)", asFUNCTION(PlaySe)},
      {"void play_jingle(const string &in)", asFUNCTION(PlaySe)},
      {"void play_bgm(const string &in)", asFUNCTION(PlayBgm)},
      {"void stop_bgm()", asFUNCTION(StopBgm)},
      {"uint get_selectable_music_count()", asFUNCTION(GetSelectableMusicCount)},
      {"void get_selectable_music_info(uint,uint &out,vptr &out,vptr &out,vptr &out,vptr &out,vptr &out,bool &out)",
       asFUNCTION(GetSelectableMusicInfo)},
      {"void play_selectable_music(uint)", asFUNCTION(PlaySelectableMusic)},
      {"uint get_playlist_music_count()", asFUNCTION(GetPlaylistMusicCount)},
      {"void get_playlist_music_info(uint,vptr &out,vptr &out,vptr &out,vptr &out,vptr &out)",
       asFUNCTION(GetPlaylistMusicInfo)},
      {"void set_playlist_music(uint,bool)", asFUNCTION(SetPlaylistMusic)},
      {"bool is_playlist_music_playing(uint)", asFUNCTION(IsPlaylistMusicPlaying)},
      {"void play_music_player()", asFUNCTION(PlayMusicPlayer)},
      {"void stop_music_player()", asFUNCTION(StopMusicPlayer)},
      {"bool is_playing_music_player()", asFUNCTION(IsPlayingMusicPlayer)},
      {"bool is_music_player_random_mode()", asFUNCTION(IsMusicPlayerRandomMode)},
      {"void set_music_player_random_mode(bool)", asFUNCTION(SetMusicPlayerRandomMode)},
      {"void begin_soundtrack_edit()", asFUNCTION(BeginSoundtrackEdit)},
      {"bool can_soundtrack_edit()", asFUNCTION(CanSoundtrackEdit)},
      {"void end_soundtrack_edit()", asFUNCTION(EndSoundtrackEdit)},
      {"uint photomenu_get_frame_count()", asFUNCTION(PhotoFrameCount)},
      {"void photomenu_get_frame_information(uint, uint &out, vptr &out)", asFUNCTION(PhotoFrameInformation)},
      {"void photomenu_set_frame(uint value)", asFUNCTION(PhotoSetFrame)},
      {"float photomenu_get_initial_exposure()", asFUNCTION(PhotoInitialExposure)},
      {"void photomenu_set_angle_of_view(float value)", asFUNCTION(PhotoSet<&P::SetPhotoFieldOfView>)},
      {"void photomenu_set_brightness(float value)", asFUNCTION(PhotoSet<&P::SetPhotoFilterParam0>)},
      {"void photomenu_set_contrast(float value)", asFUNCTION(PhotoSet<&P::SetPhotoFilterParam4>)},
      {"void photomenu_set_depth_of_field(float value)", asFUNCTION(PhotoSet<&P::SetPhotoFocus>)},
      {"void photomenu_set_exposure(float value)", asFUNCTION(PhotoSet<&P::SetPhotoExposure>)},
      {"void photomenu_set_filter(uint value)", asFUNCTION(PhotoSetFilter)},
      {"void photomenu_set_saturation(float value)", asFUNCTION(PhotoSet<&P::SetPhotoFilterParam1>)},
      {"void photomenu_set_slope(float value)", asFUNCTION(PhotoSet<&P::SetPhotoRoll>)},
  };
  return rows;
}

}  // namespace app::system
