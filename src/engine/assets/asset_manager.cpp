#include "engine/assets/asset_manager.h"

#include <atomic>

#include "engine/assets/asset_new_manager.h"
#include "engine/assets/asset_texture_kind.h"
#include "runtime/memory/allocator.h"

namespace zk {

const TypeTag AssetManager::kTypeTag{"zk::AssetManager"};

namespace {

std::atomic<AssetManager*> g_asset_manager{nullptr};
std::atomic<AssetKindHook> g_register_extra_kinds{nullptr};
std::atomic<AssetKindHook> g_remove_extra_kinds{nullptr};

template <typename T>
AssetBase* MakeAsset(qor::memory::AllocatorBase* allocator) {
  return qor::memory::New<T>(allocator, allocator);
}

}  // namespace

AssetManager::AssetManager(uint32_t loader_count, qor::memory::AllocatorBase* heap, AddonSource* addon_source)
    : heap_(heap), manager_(qor::memory::New<NewAssetManager>(heap, loader_count, heap, addon_source)) {
  manager_->RegisterContainer(&AssetOfUnknown::kTypeTag, "Unknown", &MakeAsset<AssetOfUnknown>);
  RegisterTextureKinds(manager_);
  // The shape kinds come with the mesh code that implements them.
  if (AssetKindHook extra = g_register_extra_kinds.load()) extra(manager_);
  g_asset_manager.store(this);
}

AssetManager::~AssetManager() {
  // The thread goes first: the containers delete assets a job may still be serving.
  manager_->StopThread();
  if (AssetKindHook extra = g_remove_extra_kinds.load()) extra(manager_);
  RemoveTextureKinds(manager_);
  manager_->RemoveContainer(&AssetOfUnknown::kTypeTag);
  qor::memory::Delete(heap_, manager_);
  AssetManager* self = this;
  g_asset_manager.compare_exchange_strong(self, nullptr);
}

void SetExtraAssetKinds(AssetKindHook register_kinds, AssetKindHook remove_kinds) {
  g_register_extra_kinds.store(register_kinds);
  g_remove_extra_kinds.store(remove_kinds);
}

AssetManager* AssetManager::Instance() { return g_asset_manager.load(); }

void AssetManager::RequestAsset(AssetHandle* handle, const char* path, qor::memory::AllocatorBase* allocator,
                                uint32_t priority) {
  (void)allocator;
  *handle = manager_->Request(&AssetOfUnknown::kTypeTag, path, priority);
}

bool AssetManager::IsAssetLoading(AssetHandle handle) {
  return manager_->IsLoading(&AssetOfUnknown::kTypeTag, handle);
}

void* AssetManager::GetAssetData(AssetHandle handle, bool add_reference) {
  return manager_->GetData(&AssetOfUnknown::kTypeTag, handle, add_reference, nullptr);
}

void* AssetManager::GetAssetDataAndExtra(uint64_t* size, AssetHandle handle, bool add_reference) {
  uint64_t found = 0;
  void* data = manager_->GetData(&AssetOfUnknown::kTypeTag, handle, add_reference, &found);
  if (size != nullptr) *size = found;
  return data;
}

bool AssetManager::ReleaseAsset(AssetHandle handle) { return manager_->Release(&AssetOfUnknown::kTypeTag, handle); }

void AssetManager::ReleaseAssetReference(AssetHandle handle) {
  manager_->ReleaseReference(&AssetOfUnknown::kTypeTag, handle);
}

void AssetManager::Update() { manager_->Update(); }

}  // namespace zk
