#pragma once
// The process-wide entry to asset loading. Callers request a file by its path, get a
// handle at once, poll it until it is no longer loading and then fetch its bytes;
// assets are reference-counted and deleted by the per-frame update once released.
#include <cstdint>

#include "engine/assets/asset_base.h"

namespace qor::memory {
class AllocatorBase;
}

namespace zk {

class AddonSource;
class EnginePlatform;
class NewAssetManager;

class AssetManager : public EngineClass {
 public:
  static const TypeTag kTypeTag;

  // `loader_count` - 1 file jobs read at once; objects and bytes come from `heap`.
  AssetManager(uint32_t loader_count, qor::memory::AllocatorBase* heap, AddonSource* addon_source = nullptr);
  ~AssetManager() override;
  AssetManager(const AssetManager&) = delete;
  AssetManager& operator=(const AssetManager&) = delete;
  bool IsA(const TypeTag* tag) const override { return tag == &kTypeTag; }

  static AssetManager* Instance();

  // The handle is the NameHash of `path`. A known handle gains a reference; otherwise
  // an asset is queued at `priority` (0-4, higher first). `allocator` is not used:
  // assets live in the manager's heap.
  void RequestAsset(AssetHandle* handle, const char* path, qor::memory::AllocatorBase* allocator,
                    uint32_t priority = 2);
  // True while a present asset that has not failed is still loading.
  bool IsAssetLoading(AssetHandle handle);
  // The asset's bytes (null while unread and after a failure); with `add_reference`
  // one more reference unless the asset failed.
  void* GetAssetData(AssetHandle handle, bool add_reference);
  void* GetAssetDataAndExtra(uint64_t* size, AssetHandle handle, bool add_reference);
  // Drops the request's reference; true when it was the last one (and for handle 0 or
  // an absent handle).
  bool ReleaseAsset(AssetHandle handle);
  // Drops a reference taken by GetAssetData.
  void ReleaseAssetReference(AssetHandle handle);

  void Update();

  NewAssetManager* manager() const { return manager_; }

 private:
  qor::memory::AllocatorBase* heap_;
  NewAssetManager* manager_;
};

// Kinds that higher layers implement (the shape kinds of the mesh code): every asset
// manager registers them after the texture kinds and removes them before those. Null
// hooks (the default) mean no such kinds.
class NewAssetManager;
using AssetKindHook = void (*)(NewAssetManager* manager);
void SetExtraAssetKinds(AssetKindHook register_kinds, AssetKindHook remove_kinds);

}  // namespace zk
