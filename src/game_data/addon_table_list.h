#pragma once
// An add-on list whose entries come from each add-on's contents table: the parameter
// table "addon/<number in 4 digits>/contents.qarc" inside the add-on's archive. Every
// record of it (keyed by its order within the add-on) is one entry of one list, told
// by its first word; the words are little-endian u32:
//   1 costume:     sort, costume id, name message id, description message id
//   2 music:       sort, cue id, five text message ids
//   3 photo frame: sort, frame id
//   4 information: sort, two text message ids
// A record shorter than its sort's words is skipped. The costume and photo-frame
// textures are "Texture" assets at "addon/<number>/costume_<id>.qtex" and
// "addon/<number>/frame_<id>.qtex" (ids in 8 lower-case hex digits) in the same archive.
//
// Loading an add-on mounts its archive (it stays registered for the add-on's other data
// until the asset manager stops its archives), fetches the table, adds the records of
// the list's sort and waits until their textures have finished loading. An add-on whose
// archive cannot be mounted within the mount wait, whose table is missing or
// malformed, gives no entries. Texts are resolved through the text source when the
// entry is added; without one they stay empty.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "engine/assets/asset_base.h"
#include "engine/assets/asset_new_manager.h"
#include "game_data/addon_contents.h"
#include "game_data/game_record_hooks.h"
#include "game_data/param_view.h"

namespace app::system {

class AddonTableList : public AddonContents {
 public:
  enum Sort : uint32_t { kCostume = 1, kMusic = 2, kPhotoFrame = 3, kInformation = 4 };
  // The add-on kind whose records carry an archive.
  static constexpr uint32_t kAddonKind = 1;
  // An archive not mounted after this many steps and seconds is given up.
  static constexpr uint32_t kMountWaitSteps = 600;
  static constexpr uint32_t kMountWaitSeconds = 3;
  static constexpr uint32_t kMaxRowsPerAddon = 256;
  static constexpr uint32_t kTextureNameCapacity = 64;

  // The words of a record of each sort; 0 for unknown sorts.
  static constexpr uint32_t RowWords(uint32_t sort) {
    constexpr uint32_t kWords[] = {0, 4, 7, 2, 3};
    return sort < std::size(kWords) ? kWords[sort] : 0;
  }

  AddonTableList(zk::NewAssetManager* assets, uint32_t sort)
      : AddonContents(assets, kAddonKind),
        sort_(sort),
        words_(RowWords(sort)),
        assets_serial_(assets != nullptr ? assets->serial() : 0) {}

  void set_text_source(AddonTextSource* source) { texts_.store(source, std::memory_order_release); }

  // "addon/<number>/contents.qarc"; false when it does not fit.
  static bool ContentsPath(char* out, uint32_t capacity, uint32_t number);
  // Calls `visit` for each record of a contents table image of sort `sort` that holds
  // at least `words` words, at most kMaxRowsPerAddon of them; returns their number, 0
  // for an image that does not open. The image may be converted to host order in place.
  using RowVisitor = void (*)(void* context, const ParamView& row);
  static uint32_t VisitRows(void* image, uint64_t size, uint32_t sort, uint32_t words, RowVisitor visit,
                            void* context);

 protected:
  // Adds the record `row` (of the list's sort, at least its words long) of add-on
  // entry `addon` (archive number `number`).
  virtual void AddRow(uint32_t addon, uint32_t number, const ParamView& row) = 0;
  // True while data of add-on entry `addon`'s rows is still loading.
  virtual bool RowsPending(uint32_t addon) = 0;
  // Releases and removes the rows of add-on entry `addon`.
  virtual void ReleaseRows(uint32_t addon) = 0;

  // The text of a message id, empty without a text source or for an unknown id.
  std::u16string Text(uint32_t message_id) const;
  // Requests the texture "addon/<number>/<stem>_<id>.qtex"; 0 when none could be asked for.
  zk::AssetHandle RequestTexture(uint32_t number, const char* stem, uint32_t id) const;
  bool IsTextureLoading(zk::AssetHandle handle) const;
  void ReleaseTexture(zk::AssetHandle handle) const;
  // The list's asset manager while it is still the process's one, else null: a list
  // outliving its manager releases nothing instead of reaching freed memory.
  zk::NewAssetManager* Live() const;

 private:
  enum class Step : uint8_t { kMount, kWaitMount, kWaitTable, kWaitRows };
  bool LoadEntry(uint32_t index, Entry& entry) final;
  void ReleaseEntry(uint32_t index, Entry& entry) final;
  void AddRows(uint32_t index, uint32_t number, void* image, uint64_t size);
  void DropTable();
  // A rescan between the archive's mount request and its binding forgets the mount
  // (the add-on's record is made again with no mounts): asks for the mount again.
  void RepostLostMount(zk::NewAssetManager& manager, uint32_t number);

  uint32_t sort_;
  uint32_t words_;
  uint64_t assets_serial_;  // the serial of `assets()` when the list was made
  std::atomic<AddonTextSource*> texts_{nullptr};
  Step step_ = Step::kMount;
  uint32_t waited_ = 0;
  std::chrono::steady_clock::time_point wait_start_{};
  zk::AssetHandle table_ = 0;
};

// The rows of one list of sort `kSort`, each remembering the add-on entry it came from.
template <typename Row, uint32_t kSort>
class AddonRowList : public AddonTableList {
 public:
  explicit AddonRowList(zk::NewAssetManager* assets) : AddonTableList(assets, kSort) {}
  // The rows (and their textures) live here, so they are released here.
  ~AddonRowList() override { ReleaseAll(); }
  uint32_t count() const { return static_cast<uint32_t>(rows_.size()); }
  // Entry i, null outside the list.
  const Row* Find(uint32_t i) const { return i < rows_.size() ? &rows_[i] : nullptr; }

 protected:
  bool RowsPending(uint32_t addon) override {
    if constexpr (requires(Row r) { r.texture; }) {
      for (const Row& row : rows_) {
        if (row.addon == addon && IsTextureLoading(row.texture)) return true;
      }
    }
    return false;
  }
  void ReleaseRows(uint32_t addon) override {
    std::erase_if(rows_, [&](const Row& row) {
      if (row.addon != addon) return false;
      if constexpr (requires(Row r) { r.texture; }) ReleaseTexture(row.texture);
      return true;
    });
  }

  std::vector<Row> rows_;
};

}  // namespace app::system
