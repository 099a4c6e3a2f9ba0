#include "engine/assets/asset_new_manager.h"

#include "engine/assets/asset_container.h"
#include "runtime/memory/allocator.h"

namespace zk {

bool NewAssetManager::RegisterContainer(const TypeTag* tag, const char* name,
                                        AssetBase* (*factory)(qor::memory::AllocatorBase*)) {
  SectionScope lock(container_lock_);
  if (containers_.count(tag) != 0) return false;
  auto* container = qor::memory::New<NewAssetContainer>(allocator_, name, factory, allocator_);
  if (container == nullptr) return false;
  containers_[tag] = container;
  return true;
}

void NewAssetManager::RemoveContainer(const TypeTag* tag) {
  SectionScope lock(container_lock_);
  const auto it = containers_.find(tag);
  if (it == containers_.end()) return;
  qor::memory::Delete(allocator_, it->second);
  containers_.erase(it);
}

NewAssetContainer* NewAssetManager::FindContainer(const TypeTag* tag) {
  SectionScope lock(container_lock_);
  return ContainerLocked(tag);
}

NewAssetContainer* NewAssetManager::ContainerLocked(const TypeTag* tag) {
  const auto it = containers_.find(tag);
  return it == containers_.end() ? nullptr : it->second;
}

}  // namespace zk
