#include "scene/meshes/asset_shape_kind.h"

#include "engine/assets/asset_container.h"
#include "engine/assets/asset_manager.h"
#include "engine/assets/asset_new_manager.h"
#include "engine/core/engine_heaps.h"
#include "runtime/memory/allocator.h"

namespace zk {

const TypeTag AssetOfShape::kTypeTag{"zk::AssetOfShape"};
const TypeTag AssetOfShapeArchive::kTypeTag{"zk::AssetOfShapeArchive"};

bool AssetOfShape::Load() {
  const void* bytes = data.load();
  const uint64_t length = size.load();
  if (bytes == nullptr || length == 0 || value_) {
    Fail();
    return true;
  }
  // Mesh storage goes back through the global allocator's array release, so it comes
  // from the "__zk__" heap (over the global allocator) rather than the asset's own.
  qor::memory::AllocatorBase* heap = ZkHeap();
  value_ = qor::gfxt::MakeMeshResource(bytes, length, image_flag != 0,
                                       heap != nullptr ? heap : qor::memory::GlobalAllocator());
  if (!value_) {
    Fail();
    return true;
  }
  return image_flag != 0;
}

void AssetOfShape::Fail() {
  // As for textures: a loose file's bytes go before the failure shows; an archive entry's
  // bytes are the archive's.
  if (job != nullptr) FreeData();
  failure.store(kAssetFailed);
}

namespace {

template <typename T>
AssetBase* MakeAsset(qor::memory::AllocatorBase* allocator) {
  return qor::memory::New<T>(allocator, allocator);
}

}  // namespace

void RegisterShapeKinds(NewAssetManager* manager) {
  manager->RegisterContainer(&AssetOfShape::kTypeTag, "Shape", &MakeAsset<AssetOfShape>);
  manager->RegisterContainer(&AssetOfShapeArchive::kTypeTag, "ShapeArchive", &MakeAsset<AssetOfShapeArchive>);
}

void RemoveShapeKinds(NewAssetManager* manager) {
  manager->RemoveContainer(&AssetOfShapeArchive::kTypeTag);
  manager->RemoveContainer(&AssetOfShape::kTypeTag);
}

void InstallShapeKinds() { SetExtraAssetKinds(&RegisterShapeKinds, &RemoveShapeKinds); }

qor::gfxt::MeshResourcePtr FindShape(AssetHandle handle) {
  NewAssetManager* manager = NewAssetManager::Instance();
  NewAssetContainer* container = manager == nullptr ? nullptr : manager->FindContainer(&AssetOfShape::kTypeTag);
  if (container == nullptr || handle == 0) return {};
  SectionScope lock(container->lock());
  const AssetBase* asset = container->Find(handle);
  if (asset == nullptr || asset->failure.load() != kAssetNoFailure || asset->state.load() != kAssetDone) return {};
  return static_cast<const AssetOfShape*>(asset)->value();
}

}  // namespace zk
