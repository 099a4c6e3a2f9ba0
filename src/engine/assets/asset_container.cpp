#include "engine/assets/asset_container.h"

#include "runtime/memory/allocator.h"
#include "runtime/name_hash.h"

namespace zk {

const TypeTag NewAssetContainer::kTypeTag{"zk::NewAssetContainer"};

NewAssetContainer::NewAssetContainer(const char* name, Factory factory, qor::memory::AllocatorBase* allocator)
    : name_(name),
      name_hash_(qor::util::NameHash(name)),
      factory_(factory),
      allocator_(allocator),
      prototype_(factory(allocator)) {
  table_.reserve(256);
  release_.reserve(8);
}

NewAssetContainer::~NewAssetContainer() {
  for (auto& [handle, asset] : table_) {
    asset->Unload();
    Destroy(asset);
  }
  table_.clear();
  Destroy(prototype_);
}

void NewAssetContainer::Destroy(AssetBase* asset) const {
  if (asset == nullptr) return;
  asset->~AssetBase();
  allocator_->Free(asset);
}

AssetBase* NewAssetContainer::Find(AssetHandle handle) const {
  const auto it = table_.find(handle);
  return it == table_.end() ? nullptr : it->second;
}

void NewAssetContainer::Insert(AssetBase* asset) { table_[asset->handle] = asset; }

bool NewAssetContainer::DropReference(AssetBase* asset) {
  if (asset->reference_count > 1) {
    --asset->reference_count;
    return false;
  }
  asset->reference_count = 0;
  if (!asset->queued_for_release) {
    asset->queued_for_release = 1;
    release_.push_back(asset);
  }
  return true;
}

void NewAssetContainer::Collect() {
  for (size_t i = 0; i < release_.size();) {
    AssetBase* asset = release_[i];
    if (asset->state.load() != kAssetDone) {
      ++i;
      continue;
    }
    release_[i] = release_.back();
    release_.pop_back();
    if (asset->reference_count == 0) {
      table_.erase(asset->handle);
      asset->Unload();
      Destroy(asset);
    } else {
      asset->queued_for_release = 0;
    }
  }
}

}  // namespace zk
