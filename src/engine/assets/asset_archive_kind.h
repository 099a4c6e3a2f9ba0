#pragma once
// An asset whose bytes are a qARC archive of assets of another kind: its Load turns
// every entry into an asset of that kind keyed by the entry's key (or adds a reference
// to one already known), its Unload drops those references again. The texture and
// shape archive kinds derive from it.
#include <cstdint>

#include "engine/assets/asset_base.h"

namespace zk {

class AssetOfArchive : public AssetBase {
 public:
  static const TypeTag kTypeTag;

  // `element_kind` is the type tag of the container the entries go to.
  AssetOfArchive(qor::memory::AllocatorBase* allocator, const TypeTag* element_kind)
      : AssetBase(allocator), element_kind_(element_kind) {}
  ~AssetOfArchive() override;

  bool IsA(const TypeTag* tag) const override { return tag == &kTypeTag || AssetBase::IsA(tag); }
  // True, also for empty or malformed bytes: nothing of them is kept.
  bool Load() override;
  void Unload() override;

  uint32_t entry_count() const { return entry_count_; }
  const uint64_t* keys() const { return keys_; }

 protected:
  // Sets the new element's own fields before its Load (mip-skip setting, image flag).
  virtual void PrepareElement(AssetBase* element) { (void)element; }

 private:
  const TypeTag* element_kind_;
  uint32_t entry_count_ = 0;
  uint64_t* keys_ = nullptr;
};

}  // namespace zk
