#pragma once
// Database family: the music player's playlist, the selectable add-on lists and the
// music selection. Built on DatabaseMissions.
#include <cassert>
#include <cstdint>
#include <memory>
#include <vector>

#include "game_data/database_missions.h"

namespace app::system {

class DatabaseMusicAndAddons : public DatabaseMissions {
 public:
  // The MusicPlayer section's playlist copied into the calling thread's scratch memory:
  // valid until the caller's innermost qor::memory::ScratchScope ends.
  struct MusicPlaylist {
    const uint32_t* ids = nullptr;
    uint32_t count = 0;
    bool on = false;
    bool shuffle = false;
  };
  MusicPlaylist GetMusicPlaylist() const;

  // The selectable add-on lists (addon_lists.h). Update runs one loading step of each
  // per frame, so a requested rebuild completes without a caller polling it; callers
  // may step them too. Hold addon_lock() around every use of a list: it is taken
  // before lock() wherever both are needed, never after it.
  class SelectableCharacterCostumeList;
  class SelectableMusicList;
  class SelectablePhotoFrameList;
  class AvailableAddonInformationList;
  qor::async::CriticalSection& addon_lock() const { return addon_lock_; }
  // Debug builds check that the caller holds addon_lock().
  SelectableCharacterCostumeList& costume_list() { return *HeldList(costume_list_.get()); }
  SelectableMusicList& music_list() { return *HeldList(music_list_.get()); }
  SelectablePhotoFrameList& photo_frame_list() { return *HeldList(photo_frame_list_.get()); }
  AvailableAddonInformationList& addon_information_list() { return *HeldList(addon_information_list_.get()); }
  // Resolves the lists' message ids to texts (the action world's while it runs; without
  // one the texts stay empty).
  void SetAddonTextSource(AddonTextSource* source);
  // Writes the installed add-on mask from the asset manager's add-on records; called once
  // an add-on scan has ended. Takes lock().
  void RecordInstalledAddons();

  // The music selection: the playlist as indexes of the built music list's tracks,
  // ascending, with the tracks' in-playlist marks. Each takes addon_lock().
  // Marks the tracks whose cue ids the MusicPlayer section stores and makes them the
  // playlist; nothing (0) while the music list is not built. Update does it once per
  // build of the list. Returns the playlist's length.
  uint32_t CollectSelectableMusic();
  // Marks track i and inserts it into the playlist; nothing when it is marked, missing,
  // the selection is not collected or the playlist holds the section's capacity.
  void AddPlaylistEntry(uint32_t track);
  // Unmarks track i and removes it from the playlist; nothing when not marked.
  void RemovePlaylistEntry(uint32_t track);
  uint32_t GetPlaylistCount() const;
  // The track index at playlist position i; kNoTrack outside the playlist.
  static constexpr uint32_t kNoTrack = 0xFFFFFFFFu;
  uint32_t GetPlaylistTrack(uint32_t position) const;
  // Whether the track at playlist position i has the section's current (non-zero) cue id.
  bool IsPlaylistEntryPlaying(uint32_t position) const;
  // Stores the playlist's cue ids in the MusicPlayer section (only when a selection
  // was collected from the list as built now, so an unbuilt list never empties the
  // stored playlist), then releases the playlist and the music list.
  void StorePlaylist();
  // Frees the selection (the playlist and marks stay with the list).
  void ReleaseMusicSelection();

 protected:
  explicit DatabaseMusicAndAddons(qor::memory::AllocatorBase* memory);
  ~DatabaseMusicAndAddons();

  template <typename List>
  List* HeldList(List* list) const {
    assert(addon_lock_.IsHeldByCurrentThread() && "the add-on lists need addon_lock()");
    return list;
  }
  // Lock order: addon_lock_, then lock_.
  void StepAddonLists();
  bool SelectionCurrentLocked() const;
  uint32_t CollectLocked();
  mutable qor::async::CriticalSection addon_lock_{kLockSpinCount};
  std::unique_ptr<SelectableCharacterCostumeList> costume_list_;
  std::unique_ptr<SelectableMusicList> music_list_;
  std::unique_ptr<SelectablePhotoFrameList> photo_frame_list_;
  std::unique_ptr<AvailableAddonInformationList> addon_information_list_;
  std::vector<uint32_t> playlist_;
  bool selection_collected_ = false;
  uint32_t selection_build_ = 0;
};

}  // namespace app::system
