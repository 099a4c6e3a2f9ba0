#include "engine/assets/asset_archive_kind.h"

#include "engine/assets/asset_container.h"
#include "engine/assets/asset_new_manager.h"
#include "runtime/archive/archive_reader.h"
#include "runtime/memory/allocator.h"

namespace zk {

const TypeTag AssetOfArchive::kTypeTag{"zk::AssetOfArchive"};

AssetOfArchive::~AssetOfArchive() {
  if (keys_ != nullptr) allocator()->Free(keys_);
}

bool AssetOfArchive::Load() {
  void* bytes = data.load();
  const uint64_t length = size.load();
  if (bytes == nullptr || length == 0) return true;
  NewAssetManager* manager = NewAssetManager::Instance();
  NewAssetContainer* target = manager == nullptr ? nullptr : manager->FindContainer(element_kind_);
  qor::util::ArchiveReader reader;
  if (target == nullptr || !reader.Attach(bytes, length)) return true;
  const uint32_t count = reader.GetEntryCount();
  if (count == 0) return true;
  keys_ = static_cast<uint64_t*>(allocator()->Allocate(uint64_t{count} * sizeof(uint64_t), 8));
  if (keys_ == nullptr) return true;
  entry_count_ = count;
  SectionScope lock(target->lock());
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t key = reader.GetEntryKey(i);
    keys_[i] = key;
    if (AssetBase* known = target->Find(key)) {
      ++known->reference_count;
      continue;
    }
    AssetBase* element = target->Create();
    if (element == nullptr) {
      keys_[i] = 0;
      continue;
    }
    uint32_t entry_size = 0;
    void* entry = reader.GetEntryData(i, &entry_size);
    element->handle = key;
    PrepareElement(element);
    // The element reads the entry in place; the bytes stay the archive's.
    element->data.store(entry);
    element->size.store(entry_size);
    element->state.exchange(kAssetRead);
    element->Load();
    element->state.exchange(kAssetDone);
    element->data.store(nullptr);
    element->size.store(0);
    target->Insert(element);
  }
  return true;
}

void AssetOfArchive::Unload() {
  NewAssetManager* manager = NewAssetManager::Instance();
  NewAssetContainer* target = manager == nullptr ? nullptr : manager->FindContainer(element_kind_);
  if (target != nullptr && keys_ != nullptr) {
    SectionScope lock(target->lock());
    for (uint32_t i = 0; i < entry_count_; ++i) {
      if (AssetBase* element = target->Find(static_cast<AssetHandle>(keys_[i]))) target->DropReference(element);
    }
  }
  if (keys_ != nullptr) allocator()->Free(keys_);
  keys_ = nullptr;
  entry_count_ = 0;
}

}  // namespace zk
