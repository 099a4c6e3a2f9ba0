#pragma once
// The database's four selectable add-on lists: costumes, music tracks, photo frames and
// the installed add-ons' information, each built from the add-ons' contents tables (see
// addon_table_list.h for the table and its records).
#include <cstdint>
#include <string>

#include "game_data/addon_table_list.h"
#include "game_data/database.h"

namespace app::system {

struct CostumeListEntry {
  zk::AssetHandle texture = 0;
  std::u16string name;
  std::u16string description;
  uint32_t name_id = 0;  // the texts' message ids
  uint32_t description_id = 0;
  uint32_t costume_id = 0;
  uint32_t addon = 0;  // the add-on entry it came from
};

// Texts in field order; scripts receive them as text 1, 5, 2, 3, 4.
struct MusicListEntry {
  static constexpr uint32_t kTextCount = 5;
  std::u16string texts[kTextCount];
  uint32_t text_ids[kTextCount] = {};
  uint32_t cue_id = 0;
  bool in_playlist = false;
  uint32_t addon = 0;
};

struct PhotoFrameListEntry {
  uint32_t frame_id = 0;
  zk::AssetHandle texture = 0;
  uint32_t addon = 0;
};

struct AddonInformationEntry {
  std::u16string texts[2];
  uint32_t text_ids[2] = {};
  uint32_t addon = 0;
};

class DatabaseMusicAndAddons::SelectableCharacterCostumeList final : public AddonRowList<CostumeListEntry, AddonTableList::kCostume> {
 public:
  using AddonRowList::AddonRowList;

  // While not 0, a build keeps only the rows of this costume id: the list then offers
  // the one costume a saved game asks for (the action world's costume restore).
  uint32_t requested_id = 0;

 protected:
  void AddRow(uint32_t addon, uint32_t number, const ParamView& row) override {
    if (requested_id != 0 && row.U32(4) != requested_id) return;
    CostumeListEntry& entry = rows_.emplace_back();
    entry.costume_id = row.U32(4);
    entry.name_id = row.U32(8);
    entry.description_id = row.U32(12);
    entry.name = Text(entry.name_id);
    entry.description = Text(entry.description_id);
    entry.addon = addon;
    entry.texture = RequestTexture(number, "costume", entry.costume_id);
  }
};

class DatabaseMusicAndAddons::SelectableMusicList final : public AddonRowList<MusicListEntry, AddonTableList::kMusic> {
 public:
  using AddonRowList::AddonRowList;
  // Sets or clears track i's in-playlist mark; false when there is no track i.
  bool SetMark(uint32_t i, bool on) {
    if (i >= rows_.size()) return false;
    rows_[i].in_playlist = on;
    return true;
  }

  // Our own: the track each cue sheet of the music slots asks for. RequestSheetTrack
  // notes the track (a cue id) for the sheet, clears the sheet's loaded-track cue and its
  // loaded word and asks for a rebuild; the build that meets the track's row sets them
  // (the row's cue, loaded 1). ReleaseSheetTrack forgets the sheet's track. A sheet beyond
  // the capacity is not noted: its track never loads.
  struct SheetTrack {
    uint32_t sheet = 0;  // 0: a free entry
    uint32_t requested = 0;
    uint32_t track = 0;  // the loaded-track cue
    uint32_t loaded = 0;
  };
  static constexpr uint32_t kSheetCapacity = 4;
  bool RequestSheetTrack(uint32_t sheet, uint32_t track) {
    if (sheet == 0) return false;
    SheetTrack* at = FindSheet(sheet);
    if (at == nullptr) at = FindSheet(0);
    if (at == nullptr) return false;
    *at = SheetTrack{sheet, track, 0, 0};
    RequestRebuild();
    return true;
  }
  // The sheet's entry; null when it asked for nothing.
  const SheetTrack* FindSheetTrack(uint32_t sheet) const {
    for (const SheetTrack& s : sheets_)
      if (sheet != 0 && s.sheet == sheet) return &s;
    return nullptr;
  }
  void ReleaseSheetTrack(uint32_t sheet) {
    if (SheetTrack* at = sheet != 0 ? FindSheet(sheet) : nullptr) *at = SheetTrack{};
  }

 protected:
  void AddRow(uint32_t addon, uint32_t, const ParamView& row) override {
    MusicListEntry& entry = rows_.emplace_back();
    entry.cue_id = row.U32(4);
    for (SheetTrack& s : sheets_) {
      if (s.sheet != 0 && s.requested != 0 && s.requested == entry.cue_id) s.track = entry.cue_id, s.loaded = 1;
    }
    for (uint32_t k = 0; k < MusicListEntry::kTextCount; ++k) {
      entry.text_ids[k] = row.U32(8 + 4 * k);
      entry.texts[k] = Text(entry.text_ids[k]);
    }
    entry.addon = addon;
  }

 private:
  SheetTrack* FindSheet(uint32_t sheet) {
    for (SheetTrack& s : sheets_)
      if (s.sheet == sheet) return &s;
    return nullptr;
  }
  SheetTrack sheets_[kSheetCapacity];
};

class DatabaseMusicAndAddons::SelectablePhotoFrameList final : public AddonRowList<PhotoFrameListEntry, AddonTableList::kPhotoFrame> {
 public:
  using AddonRowList::AddonRowList;

 protected:
  void AddRow(uint32_t addon, uint32_t number, const ParamView& row) override {
    PhotoFrameListEntry& entry = rows_.emplace_back();
    entry.frame_id = row.U32(4);
    entry.addon = addon;
    entry.texture = RequestTexture(number, "frame", entry.frame_id);
  }
};

class DatabaseMusicAndAddons::AvailableAddonInformationList final
    : public AddonRowList<AddonInformationEntry, AddonTableList::kInformation> {
 public:
  using AddonRowList::AddonRowList;

 protected:
  void AddRow(uint32_t addon, uint32_t, const ParamView& row) override {
    AddonInformationEntry& entry = rows_.emplace_back();
    for (uint32_t k = 0; k < 2; ++k) {
      entry.text_ids[k] = row.U32(4 + 4 * k);
      entry.texts[k] = Text(entry.text_ids[k]);
    }
    entry.addon = addon;
  }
};

}  // namespace app::system
