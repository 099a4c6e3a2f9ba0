#pragma once
// The assets of one kind: a table from handle to asset, the kind's prototype and the
// list of assets whose last reference went, which the per-frame update deletes once
// their loading has ended.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/assets/asset_base.h"
#include "runtime/async/critical_section.h"

namespace zk {

using SectionScope = qor::async::ScopedCriticalSection;

class NewAssetContainer : public EngineClass {
 public:
  static const TypeTag kTypeTag;
  using Factory = AssetBase* (*)(qor::memory::AllocatorBase* allocator);

  NewAssetContainer(const char* name, Factory factory, qor::memory::AllocatorBase* allocator);
  // Unloads and deletes every asset still in the table, then the prototype.
  ~NewAssetContainer() override;

  bool IsA(const TypeTag* tag) const override { return tag == &kTypeTag; }

  const char* name() const { return name_; }
  uint32_t name_hash() const { return name_hash_; }
  AssetBase* prototype() const { return prototype_; }
  AssetBase* Create() const { return factory_(allocator_); }
  void Destroy(AssetBase* asset) const;

  // The container's own lock guards the table, the release list and every asset's
  // reference count and queued flag.
  qor::async::CriticalSection& lock() { return lock_; }
  AssetBase* Find(AssetHandle handle) const;
  bool Holds(const AssetBase* asset) const { return Find(asset->handle) == asset; }
  void Insert(AssetBase* asset);
  // Drops one reference; at the last one the asset joins the release list. True when
  // that was the last reference.
  bool DropReference(AssetBase* asset);
  // Deletes the listed assets that finished loading and were not referenced again.
  void Collect();
  size_t size() const { return table_.size(); }
  size_t release_count() const { return release_.size(); }

 private:
  const char* name_;
  uint32_t name_hash_;
  Factory factory_;
  qor::memory::AllocatorBase* allocator_;
  qor::async::CriticalSection lock_{4000};
  AssetBase* prototype_;
  std::unordered_map<uint64_t, AssetBase*> table_;
  std::vector<AssetBase*> release_;
};

}  // namespace zk
