#include "engine/assets/asset_new_manager.h"

#include <vector>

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

// The asset thread may still hold the container's assets in its queues or jobs: they are
// taken out and cancelled between two of its passes, so no pass reads a deleted asset.
// The pass lock comes first: a pass may itself look a container up.
void NewAssetManager::RemoveContainer(const TypeTag* tag) {
  SectionScope pass(pass_lock_);
  SectionScope lock(container_lock_);
  const auto it = containers_.find(tag);
  if (it == containers_.end()) return;
  NewAssetContainer* container = it->second;
  {
    SectionScope container_lock(container->lock());
    SectionScope queue_lock(queue_lock_);
    for (auto& queue : queues_) {
      std::erase_if(queue, [container](const AssetBase* asset) { return container->Holds(asset); });
    }
  }
  // An asset a job still serves cancels the job in place; the next pass retires it.
  qor::memory::Delete(allocator_, container);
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
