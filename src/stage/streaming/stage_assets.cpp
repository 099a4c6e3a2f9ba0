#include "stage/streaming/stage_assets.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "engine/assets/asset_container.h"
#include "engine/assets/asset_manager.h"
#include "engine/assets/asset_new_manager.h"
#include "engine/assets/data_path.h"
#include "host/os/clock.h"
#include "runtime/archive/archive_reader.h"
#include "runtime/memory/allocator.h"

namespace app {

const zk::TypeTag AssetOfAllocatedArchive::kTypeTag{"app::AssetOfAllocatedArchive"};

namespace {

zk::AssetBase* NewAllocatedArchive(qor::memory::AllocatorBase* allocator) {
  return qor::memory::New<AssetOfAllocatedArchive>(allocator, allocator);
}

}  // namespace

AssetOfAllocatedArchive::AssetOfAllocatedArchive(qor::memory::AllocatorBase* allocator)
    : zk::AssetOfArchive(allocator, &zk::AssetOfUnknown::kTypeTag), created_(static_cast<uint64_t>(host::os::PerfCounter())) {}

AssetOfAllocatedArchive::~AssetOfAllocatedArchive() {
  if (entry_keys_ != nullptr) allocator()->Free(entry_keys_);
}

bool AssetOfAllocatedArchive::Load() {
  void* bytes = data.load();
  const uint64_t length = size.load();
  if (bytes == nullptr || length == 0) return true;
  zk::NewAssetManager* manager = zk::NewAssetManager::Instance();
  zk::NewAssetContainer* plain = manager == nullptr ? nullptr : manager->FindContainer(&zk::AssetOfUnknown::kTypeTag);
  qor::util::ArchiveReader reader;
  if (plain == nullptr || !reader.Attach(bytes, length)) return true;
  const uint32_t count = reader.GetEntryCount();
  if (count == 0) return true;
  entry_keys_ = static_cast<uint64_t*>(allocator()->Allocate(uint64_t{count} * sizeof(uint64_t), 8));
  if (entry_keys_ == nullptr) return true;
  std::memset(entry_keys_, 0, uint64_t{count} * sizeof(uint64_t));
  entry_count_ = count;
  zk::SectionScope lock(plain->lock());
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t entry_size = 0;
    const void* entry = reader.GetEntryData(i, &entry_size);
    const uint32_t key = reader.GetEntryKey(i);
    if (entry == nullptr || entry_size == 0 || key == 0) continue;
    if (zk::AssetBase* known = plain->Find(key)) {
      ++known->reference_count;
      entry_keys_[i] = key;
      continue;
    }
    zk::AssetBase* element = plain->Create();
    if (element == nullptr) continue;
    void* copy = element->allocator()->Allocate(entry_size, 16);
    if (copy == nullptr) {
      plain->Destroy(element);
      continue;
    }
    std::memcpy(copy, entry, entry_size);
    element->handle = key;
    element->data.store(copy);
    element->size.store(entry_size);
    element->state.exchange(zk::kAssetDone);
    plain->Insert(element);
    entry_keys_[i] = key;
  }
  return true;
}

void AssetOfAllocatedArchive::Unload() {
  zk::NewAssetManager* manager = zk::NewAssetManager::Instance();
  zk::NewAssetContainer* plain = manager == nullptr ? nullptr : manager->FindContainer(&zk::AssetOfUnknown::kTypeTag);
  if (plain != nullptr && entry_keys_ != nullptr) {
    zk::SectionScope lock(plain->lock());
    for (uint32_t i = 0; i < entry_count_; ++i) {
      if (entry_keys_[i] == 0) continue;
      if (zk::AssetBase* element = plain->Find(static_cast<zk::AssetHandle>(entry_keys_[i]))) {
        plain->DropReference(element);
      }
    }
  }
  if (entry_keys_ != nullptr) allocator()->Free(entry_keys_);
  entry_keys_ = nullptr;
  entry_count_ = 0;
}

bool RegisterAllocatedArchiveKind(zk::NewAssetManager* manager) {
  return manager != nullptr &&
         manager->RegisterContainer(&AssetOfAllocatedArchive::kTypeTag, AssetOfAllocatedArchive::kKindName,
                                    &NewAllocatedArchive);
}

void RemoveAllocatedArchiveKind(zk::NewAssetManager* manager) {
  if (manager != nullptr) manager->RemoveContainer(&AssetOfAllocatedArchive::kTypeTag);
}

}  // namespace app

namespace app::game {

void ResolveStageTexturePath(char* out, uint32_t size, uint32_t kind, uint32_t id, zk::Mesh* mesh) {
  (void)mesh;
  if (kind != 1 || out == nullptr || size == 0) return;
  char name[16];
  std::snprintf(name, sizeof(name), "%08" PRIx32, id);
  zk::BuildDataPath(out, size, kFolderStageTextures, name, "qtex");
}

zk::AssetHandle RequestStageFile(uint32_t folder, const char* name, uint32_t priority) {
  zk::AssetManager* assets = zk::AssetManager::Instance();
  char path[256];
  if (assets == nullptr || !zk::BuildDataPath(path, sizeof(path), folder, name)) return 0;
  zk::AssetHandle handle = 0;
  assets->RequestAsset(&handle, path, qor::memory::GlobalAllocator(), priority);
  return handle;
}

zk::AssetHandle RequestStageAsset(const zk::TypeTag* kind, uint32_t folder, const char* name, uint32_t priority) {
  zk::NewAssetManager* manager = zk::NewAssetManager::Instance();
  char path[256];
  if (manager == nullptr || manager->FindContainer(kind) == nullptr ||
      !zk::BuildDataPath(path, sizeof(path), folder, name)) {
    return 0;
  }
  return manager->Request(kind, path, priority);
}

bool IsStageFileLoading(zk::AssetHandle handle) {
  zk::AssetManager* assets = zk::AssetManager::Instance();
  return assets != nullptr && handle != 0 && assets->IsAssetLoading(handle);
}

const void* GetStageFileData(zk::AssetHandle handle, uint64_t* size) {
  *size = 0;
  zk::AssetManager* assets = zk::AssetManager::Instance();
  if (assets == nullptr || handle == 0) return nullptr;
  const void* data = assets->GetAssetDataAndExtra(size, handle, false);
  if (data == nullptr) *size = 0;
  return data;
}

void ReleaseStageFile(zk::AssetHandle handle) {
  zk::AssetManager* assets = zk::AssetManager::Instance();
  if (assets != nullptr && handle != 0) assets->ReleaseAsset(handle);
}

bool IsStageAssetLoading(const zk::TypeTag* kind, zk::AssetHandle handle) {
  zk::NewAssetManager* manager = zk::NewAssetManager::Instance();
  return manager != nullptr && handle != 0 && manager->IsLoading(kind, handle);
}

void ReleaseStageAsset(const zk::TypeTag* kind, zk::AssetHandle handle) {
  zk::NewAssetManager* manager = zk::NewAssetManager::Instance();
  if (manager != nullptr && handle != 0) manager->Release(kind, handle);
}

}  // namespace app::game
