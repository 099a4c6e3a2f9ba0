// The database's add-on lists and the music selection edited over the music list.
#include <algorithm>

#include "engine/assets/addon_manager.h"
#include "engine/assets/asset_manager.h"
#include "engine/assets/asset_new_manager.h"
#include "game_data/addon_lists.h"
#include "runtime/memory/thread_scratch_allocator.h"

namespace app::system {

using Scope = qor::async::ScopedCriticalSection;

DatabaseMusicAndAddons::DatabaseMusicAndAddons(qor::memory::AllocatorBase* memory) : DatabaseMissions(memory) {
  zk::AssetManager* assets = zk::AssetManager::Instance();
  zk::NewAssetManager* manager = assets != nullptr ? assets->manager() : nullptr;
  costume_list_ = std::make_unique<SelectableCharacterCostumeList>(manager);
  music_list_ = std::make_unique<SelectableMusicList>(manager);
  photo_frame_list_ = std::make_unique<SelectablePhotoFrameList>(manager);
  addon_information_list_ = std::make_unique<AvailableAddonInformationList>(manager);
}

DatabaseMusicAndAddons::~DatabaseMusicAndAddons() = default;

void DatabaseMusicAndAddons::SetAddonTextSource(AddonTextSource* source) {
  Scope scope(addon_lock_);
  costume_list_->set_text_source(source);
  music_list_->set_text_source(source);
  photo_frame_list_->set_text_source(source);
  addon_information_list_->set_text_source(source);
}

void DatabaseMusicAndAddons::RecordInstalledAddons() {
  zk::NewAssetManager* assets = zk::NewAssetManager::Instance();
  zk::AddonManager* addons = assets != nullptr ? assets->addon_manager() : nullptr;
  const uint32_t mask = addons != nullptr ? addons->InstalledNumberMask() : 0;
  Scope scope(lock_);
  save_data_.installed_addon_mask = mask;
}

void DatabaseMusicAndAddons::StepAddonLists() {
  Scope scope(addon_lock_);
  costume_list_->StepLoading();
  music_list_->StepLoading();
  photo_frame_list_->StepLoading();
  addon_information_list_->StepLoading();
  if (music_list_->built() && !SelectionCurrentLocked()) CollectLocked();
}

bool DatabaseMusicAndAddons::SelectionCurrentLocked() const {
  return selection_collected_ && music_list_->built() && selection_build_ == music_list_->build_count();
}

uint32_t DatabaseMusicAndAddons::CollectSelectableMusic() {
  Scope scope(addon_lock_);
  return CollectLocked();
}

uint32_t DatabaseMusicAndAddons::CollectLocked() {
  playlist_.clear();
  selection_collected_ = false;
  if (!music_list_->built()) return 0;
  // The stored playlist as GetMusicPlaylist gives it (it takes lock_, after addon_lock_).
  qor::memory::ScratchScope scratch;
  const MusicPlaylist stored = GetMusicPlaylist();
  const uint32_t* first = stored.ids;
  const uint32_t* last = first != nullptr ? first + stored.count : first;
  for (uint32_t i = 0; i < music_list_->count(); ++i) {
    const bool stored_cue = std::find(first, last, music_list_->Find(i)->cue_id) != last;
    const bool mark = stored_cue && playlist_.size() < UserDataForMusicPlayer::kPlaylistCapacity;
    music_list_->SetMark(i, mark);
    if (mark) playlist_.push_back(i);
  }
  selection_collected_ = true;
  selection_build_ = music_list_->build_count();
  return static_cast<uint32_t>(playlist_.size());
}

void DatabaseMusicAndAddons::AddPlaylistEntry(uint32_t track) {
  Scope scope(addon_lock_);
  const MusicListEntry* entry = music_list_->Find(track);
  if (entry == nullptr || entry->in_playlist || !SelectionCurrentLocked() ||
      playlist_.size() >= UserDataForMusicPlayer::kPlaylistCapacity) {
    return;
  }
  music_list_->SetMark(track, true);
  playlist_.insert(std::lower_bound(playlist_.begin(), playlist_.end(), track), track);
}

void DatabaseMusicAndAddons::RemovePlaylistEntry(uint32_t track) {
  Scope scope(addon_lock_);
  const MusicListEntry* entry = music_list_->Find(track);
  if (entry == nullptr || !entry->in_playlist) return;
  music_list_->SetMark(track, false);
  const auto at = std::lower_bound(playlist_.begin(), playlist_.end(), track);
  if (at != playlist_.end() && *at == track) playlist_.erase(at);
}

uint32_t DatabaseMusicAndAddons::GetPlaylistCount() const {
  Scope scope(addon_lock_);
  return static_cast<uint32_t>(playlist_.size());
}

uint32_t DatabaseMusicAndAddons::GetPlaylistTrack(uint32_t position) const {
  Scope scope(addon_lock_);
  return position < playlist_.size() ? playlist_[position] : kNoTrack;
}

bool DatabaseMusicAndAddons::IsPlaylistEntryPlaying(uint32_t position) const {
  Scope scope(addon_lock_);
  if (position >= playlist_.size()) return false;
  const MusicListEntry* entry = music_list_->Find(playlist_[position]);
  if (entry == nullptr) return false;
  Scope inner(lock_);
  const uint32_t current = save_data_.slot_data().music.current_cue;
  return current != 0 && current == entry->cue_id;
}

void DatabaseMusicAndAddons::StorePlaylist() {
  Scope scope(addon_lock_);
  if (SelectionCurrentLocked()) {
    Scope inner(lock_);
    UserDataForMusicPlayer& music = save_data_.slot_data().music;
    uint32_t n = 0;
    for (uint32_t track : playlist_) {
      const MusicListEntry* entry = music_list_->Find(track);
      if (entry != nullptr && n < UserDataForMusicPlayer::kPlaylistCapacity) music.playlist[n++] = entry->cue_id;
    }
    std::fill(music.playlist + n, music.playlist + UserDataForMusicPlayer::kPlaylistCapacity, 0u);
    music.playlist_count = n;
  }
  playlist_.clear();
  playlist_.shrink_to_fit();
  selection_collected_ = false;
  music_list_->ReleaseAll();
}

void DatabaseMusicAndAddons::ReleaseMusicSelection() {
  Scope scope(addon_lock_);
  playlist_.clear();
  playlist_.shrink_to_fit();
  selection_collected_ = false;
}

}  // namespace app::system
