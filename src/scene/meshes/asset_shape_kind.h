#pragma once
// The shape asset kinds: "Shape", whose bytes are a mesh image turned into a shared mesh
// resource, and "ShapeArchive", a qARC of mesh images that registers every entry as a
// shape asset keyed by the entry's key. A malformed image, or one the device refuses,
// ends as a failed load without data.
#include <cstdint>

#include "engine/assets/asset_archive_kind.h"
#include "engine/assets/asset_texture_kind.h"
#include "scene/meshes/mesh_resource.h"

namespace zk {

class AssetOfShape : public TAsset<qor::gfxt::MeshResourcePtr> {
 public:
  static const TypeTag kTypeTag;

  explicit AssetOfShape(qor::memory::AllocatorBase* allocator) : TAsset(allocator) {}
  ~AssetOfShape() override { Unload(); }

  bool IsA(const TypeTag* tag) const override { return tag == &kTypeTag || TAsset::IsA(tag); }
  // Makes the resource from the bytes; answers the image flag (with it set, the resource
  // keeps a copy of the table prefix and the bytes may go).
  bool Load() override;
  void Unload() override { value_.Reset(); }

  uint8_t image_flag = 0;

 private:
  void Fail();
};

class AssetOfShapeArchive : public AssetOfArchive {
 public:
  static const TypeTag kTypeTag;
  explicit AssetOfShapeArchive(qor::memory::AllocatorBase* allocator)
      : AssetOfArchive(allocator, &AssetOfShape::kTypeTag) {}
  bool IsA(const TypeTag* tag) const override { return tag == &kTypeTag || AssetOfArchive::IsA(tag); }

 protected:
  // Archive entries keep a copy of their tables: the archive's bytes go after the Load.
  void PrepareElement(AssetBase* element) override { static_cast<AssetOfShape*>(element)->image_flag = 1; }
};

// Registers "Shape" and "ShapeArchive", in that order.
void RegisterShapeKinds(NewAssetManager* manager);
// Removes them again, the archive first: its Unload drops references to shapes.
void RemoveShapeKinds(NewAssetManager* manager);
// Makes every asset manager created from now on carry the shape kinds.
void InstallShapeKinds();

// A share of the loaded shape `handle`'s resource; empty while it loads, after a failure
// and for an absent handle or kind.
qor::gfxt::MeshResourcePtr FindShape(AssetHandle handle);

}  // namespace zk
