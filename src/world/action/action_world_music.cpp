// The custom soundtrack (slot 1, the player's playlist) and the menu's track (slot 2):
// each track record steps through request, play, stop and release.
#include <algorithm>

#include "effects_sound/game_sound/game_sound_controller.h"
#include "game_data/addon_lists.h"
#include "game_data/database.h"
#include "runtime/memory/thread_scratch_allocator.h"
#include "world/action/action_world.h"

namespace app::game::action {
namespace {
// The cue sheets the two records play under (data of the sound project).
constexpr uint32_t kCustomSoundtrackSheet = 0x6D5C0001u;
constexpr uint32_t kMenuTrackSheet = 0x6D5C0002u;
constexpr uint32_t kCustomSlot = 1;
constexpr uint32_t kMenuSlot = 2;
}  // namespace

bool ActionWorld::IsMusicSlotPlaying(uint32_t slot) {
  system::GameSoundController* sound = services_.sound;
  if (sound == nullptr || slot >= sound->music().count()) return false;
  qor::async::ScopedCriticalSection hold(sound->music().lock());
  const system::MusicSlot& s = sound->music().slot(slot);
  return s.request.sound_id != 0 || s.tracks[s.current].has_sound();
}

// The add-on music list's word of the sheet: its loaded-track cue once the list has found
// the track, 0 when the track does not exist; true while the list still enumerates or
// loads. Without a Database no track exists.
bool ActionWorld::StepSheetTrack(uint32_t sheet, uint32_t* cue) {
  *cue = 0;
  system::Database* database = services_.database;
  if (database == nullptr) return false;
  qor::async::ScopedCriticalSection hold(database->addon_lock());
  auto& list = database->music_list();
  if (list.StepLoading()) return true;
  const auto* track = list.FindSheetTrack(sheet);
  if (track != nullptr && track->loaded != 0) *cue = track->track;
  return false;
}

void ActionWorld::StepTrackSlot(TrackRecord& record, uint32_t slot, uint32_t sheet, bool hold) {
  system::GameSoundController* sound = services_.sound;
  system::Database* database = services_.database;
  switch (record.state) {
    case 0:
      if (hold || record.requested == record.current) return;
      record.current = record.requested;
      if (database != nullptr) {
        qor::async::ScopedCriticalSection lock(database->addon_lock());
        database->music_list().RequestSheetTrack(sheet, record.current);
      }
      record.state = 1;
      [[fallthrough]];
    case 1: {
      uint32_t cue = 0;
      if (StepSheetTrack(sheet, &cue)) return;
      if (cue == 0) {
        // Kept as current so that the same request is not tried again.
        record.unknown = 1;
        record.state = 3;
        return;
      }
      if (sound != nullptr) {
        // Requesting the slot also clears its stop bit.
        sound->ActivateMusicSlot(slot);
        sound->PlayMusicSlot(slot, cue, 0.0f, sheet, 1);
      }
      record.state = 2;
      return;
    }
    case 2:
      if (hold) return;
      if (record.requested == record.current && IsMusicSlotPlaying(slot)) return;
      if (sound != nullptr) sound->StopMusicSlot(slot, 0.25f);
      record.state = 3;
      [[fallthrough]];
    case 3:
      if (IsMusicSlotPlaying(slot)) return;
      if (database != nullptr) {
        qor::async::ScopedCriticalSection lock(database->addon_lock());
        database->music_list().ReleaseSheetTrack(sheet);
      }
      if (record.unknown == 0) record.current = 0;
      record.unknown = 0;
      record.state = 0;
      return;
    default:
      return;
  }
}

void ActionWorld::UpdateCustomSoundtrack(const zk::TickArgument&) {
  system::GameSoundController* sound = services_.sound;
  system::Database* database = services_.database;
  // The Database's copy of the playlist lives in this thread's scratch until the tick ends.
  qor::memory::ScratchScope scratch;
  const uint32_t* ids = nullptr;
  uint32_t count = 0;
  bool on = false;
  bool shuffle = false;
  const bool menu_track = sound != nullptr && (sound->requested_mask() & (1u << kMenuSlot)) != 0;
  if (!menu_track && database != nullptr) {
    const system::Database::MusicPlaylist playlist = database->GetMusicPlaylist();
    on = playlist.on;
    shuffle = playlist.shuffle;
    ids = playlist.ids;
    count = ids != nullptr ? playlist.count : 0;
  }
  if (shutdown_requested()) {
    custom_track_.requested = 0;
    menu_track_.requested = 0;
    on = false;
  }
  // An empty playlist plays nothing.
  if (count == 0) on = false;

  const bool slot_requested = sound != nullptr && (sound->requested_mask() & (1u << kCustomSlot)) != 0;
  if (!on) {
    if (slot_requested) sound->DeactivateMusicSlot(kCustomSlot);
  } else {
    if (sound != nullptr && !slot_requested) sound->ActivateMusicSlot(kCustomSlot);
    // Every idle tick moves the order on, also while the hold keeps the record idle.
    if (custom_track_.state == 0) {
      custom_track_.requested = playlist_.Advance(ids, count, shuffle);
      if (database != nullptr) {
        qor::async::ScopedCriticalSection hold(database->lock());
        database->save_data().slot_data().music.current_cue = custom_track_.requested;
      }
    }
  }
  StepTrackSlot(custom_track_, kCustomSlot, kCustomSoundtrackSheet, playlist_hold_ != 0);
  StepTrackSlot(menu_track_, kMenuSlot, kMenuTrackSheet, false);
}

}  // namespace app::game::action
