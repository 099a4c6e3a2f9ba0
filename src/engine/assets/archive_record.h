#pragma once
// One registered packed archive of the asset manager: mounted in steps (wait for the
// add-on, bind the packed archive, load its table) and released in steps (unbind,
// wait for the add-on's unmount) by the main thread's per-frame update.
#include <cstdint>

#include "engine/assets/archive_table.h"
#include "engine/assets/asset_new_manager.h"

namespace zk {

class NewAssetManager::Archive {
 public:
  static constexpr uint32_t kGameKind = 0;
  static constexpr uint32_t kAddonKind = 1;

  // Posts the add-on request the archive waits for (mount or register).
  Archive(NewAssetManager& manager, uint32_t kind, uint16_t number);
  // Drops a table reference still held and unbinds, waiting (bounded) for the kit.
  ~Archive();
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  // One step of mounting or releasing; archive lock held.
  void Update();
  // Starts releasing: the table goes at once, the binding is removed without waiting.
  void Release();

  uint32_t id() const { return kind << 28 | number; }
  bool ready() const { return table.ready(); }
  // The table was fetched or can never come: an unready settled archive stays unready.
  bool settled() const { return settled_; }
  // Can never become ready: the kit refused the packed archive, or its table was fetched
  // and gave no usable image.
  bool failed() const { return !releasing && !ready() && (bind_failed_ || settled_); }
  // Failed because the kit refused the packed archive itself (rather than its table).
  bool pack_failed() const { return failed() && bind_failed_; }
  // Released far enough to leave the list.
  bool removable() const { return releasing && !binding && !waiting_for_mount; }

  ArchiveTable table;
  uint16_t number;
  uint32_t kind;
  AssetHandle table_handle = 0;
  bool waiting_for_mount = true;
  bool binding = true;
  bool releasing = false;
  uint32_t bind_id = 0;

 private:
  void Mount();
  void FetchTable();
  bool AddonListed();
  void DropTable();

  NewAssetManager& manager_;
  bool table_referenced_ = false;  // a data reference on the table asset is held
  bool settled_ = false;           // the table was fetched or can never come
  bool bind_failed_ = false;       // the kit reported the binding invalid or in error
  void* addon_image_ = nullptr;    // own copy of an add-on's table
};

}  // namespace zk
