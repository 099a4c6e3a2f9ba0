#include "engine/assets/archive_record.h"

#include <cstdio>
#include <cstring>

#include "engine/assets/addon_manager.h"
#include "host/os/clock.h"
#include "runtime/io/file_system.h"
#include "runtime/io/load_file.h"
#include "runtime/memory/allocator.h"

namespace zk {

namespace {

bool IsBindGone(uint32_t bind_id) {
  const int32_t status = host::kit::fs::GetBindStatus(bind_id);
  return status == host::kit::fs::kBindRemoved || status == host::kit::fs::kBindInvalid ||
         status == host::kit::fs::kBindError;
}

// 10 ms steps the destructor waits for the kit to remove a binding.
constexpr uint32_t kUnbindWaitSteps = 500;

}  // namespace

NewAssetManager::Archive::Archive(NewAssetManager& manager, uint32_t archive_kind, uint16_t archive_number)
    : number(archive_number), kind(archive_kind), manager_(manager) {
  AddonManager* addons = manager_.addon_manager();
  if (addons == nullptr) return;
  bool listed = false;
  {
    ReaderWriterLock::ReadScope read(addons->lock());
    listed = addons->Find(id()) != nullptr;
  }
  if (kind == kAddonKind) {
    if (listed) addons->Post(AddonManager::kMount, id());
  } else if (number != 0 && !listed) {
    addons->Post(AddonManager::kRegister, id());
  }
}

NewAssetManager::Archive::~Archive() {
  DropTable();
  if (bind_id != 0) {
    qor::io::Unbind(bind_id);
    for (uint32_t i = 0; i < kUnbindWaitSteps && !IsBindGone(bind_id); ++i) host::os::Sleep(10);
    bind_id = 0;
  }
}

bool NewAssetManager::Archive::AddonListed() {
  AddonManager* addons = manager_.addon_manager();
  if (addons == nullptr) return false;
  ReaderWriterLock::ReadScope read(addons->lock());
  return addons->Find(id()) != nullptr;
}

void NewAssetManager::Archive::DropTable() {
  table.Clear();
  if (table_handle != 0) {
    if (table_referenced_) manager_.ReleaseReference(&AssetOfUnknown::kTypeTag, table_handle);
    manager_.Release(&AssetOfUnknown::kTypeTag, table_handle);
    table_handle = 0;
  }
  table_referenced_ = false;
  if (addon_image_ != nullptr) {
    manager_.allocator()->Free(addon_image_);
    addon_image_ = nullptr;
  }
}

void NewAssetManager::Archive::Mount() {
  char path[256] = {};
  if (kind == kAddonKind) {
    AddonManager* addons = manager_.addon_manager();
    if (addons == nullptr) return;
    ReaderWriterLock::ReadScope read(addons->lock());
    const AddonRecord* record = addons->Find(id());
    if (record == nullptr || record->mount_count == 0) return;
    const int n = std::snprintf(path, sizeof(path), "%s/addon.cpk", record->folder);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(path)) path[0] = '\0';
  } else if (kind == kGameKind) {
    if (number != 0 && !AddonListed()) return;
    std::snprintf(path, sizeof(path), "chunk%04u.cpk", unsigned{number});
  }
  waiting_for_mount = false;
  bind_id = path[0] == '\0' ? 0 : qor::io::BindArchive(path);
}

void NewAssetManager::Archive::FetchTable() {
  if (manager_.IsLoading(&AssetOfUnknown::kTypeTag, table_handle)) return;
  uint64_t size = 0;
  const void* image = manager_.GetData(&AssetOfUnknown::kTypeTag, table_handle, true, &size);
  // A failed asset gives no data and takes no reference.
  table_referenced_ = image != nullptr;
  settled_ = true;
  // A malformed table leaves the archive registered and not ready.
  table.Set(image, size);
}

void NewAssetManager::Archive::Update() {
  if (releasing) {
    if (binding) {
      if (bind_id != 0 && !IsBindGone(bind_id)) return;
      bind_id = 0;
      binding = false;
      if (kind == kAddonKind && AddonListed()) manager_.addon_manager()->Post(AddonManager::kUnmount, id());
      return;
    }
    if (waiting_for_mount) {
      if (kind == kAddonKind) {
        AddonManager* addons = manager_.addon_manager();
        ReaderWriterLock::ReadScope read(addons->lock());
        const AddonRecord* record = addons->Find(id());
        if (record != nullptr && record->mount_count != 0) return;
      }
      waiting_for_mount = false;
    }
    return;
  }
  if (waiting_for_mount) {
    Mount();
    return;
  }
  if (binding) {
    if (bind_id != 0 && !qor::io::IsBindComplete(bind_id)) {
      const int32_t status = host::kit::fs::GetBindStatus(bind_id);
      bind_failed_ = status == host::kit::fs::kBindInvalid || status == host::kit::fs::kBindError;
      return;
    }
    binding = false;
    if (kind == kAddonKind) {
      AddonManager* addons = manager_.addon_manager();
      ReaderWriterLock::ReadScope read(addons->lock());
      const AddonRecord* record = addons->Find(id());
      settled_ = true;
      if (record == nullptr || record->image == nullptr) return;
      // The add-on manager frees its image at the next scan; the archive keeps a copy.
      addon_image_ = manager_.allocator()->Allocate(record->image_size, qor::io::GetDataAlignment());
      if (addon_image_ == nullptr) return;
      std::memcpy(addon_image_, record->image, record->image_size);
      table.Set(addon_image_, record->image_size);
    } else if (kind == kGameKind) {
      char path[32];
      std::snprintf(path, sizeof(path), "chunk%04u.bin", unsigned{number});
      table_handle = manager_.Request(&AssetOfUnknown::kTypeTag, path, 4);
    } else {
      settled_ = true;
    }
    return;
  }
  if (!settled_ && table_handle != 0) FetchTable();
}

void NewAssetManager::Archive::Release() {
  DropTable();
  settled_ = true;
  waiting_for_mount = true;
  binding = true;
  releasing = true;
  if (bind_id != 0) qor::io::Unbind(bind_id);
}

}  // namespace zk
