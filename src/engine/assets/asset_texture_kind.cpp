#include "engine/assets/asset_texture_kind.h"

#include <new>  // std::bad_alloc

#include "engine/assets/asset_container.h"
#include "engine/assets/asset_new_manager.h"
#include "graphics_device/device_binding.h"
#include "graphics_device/pixel_buffer.h"
#include "graphics_device/texture_image.h"
#include "runtime/memory/allocator.h"

namespace zk {

const TypeTag AssetOfTexture::kTypeTag{"zk::AssetOfTexture"};
const TypeTag AssetOfTextureArchive::kTypeTag{"zk::AssetOfTextureArchive"};

AssetOfTexture::AssetOfTexture(qor::memory::AllocatorBase* allocator)
    : TAsset(allocator), mip_skip(DefaultMipSkip()) {}

AssetOfTexture::~AssetOfTexture() { Unload(); }

bool AssetOfTexture::Load() {
  const void* bytes = data.load();
  const uint64_t length = size.load();
  if (bytes == nullptr || length == 0 || value_ != nullptr || qor::gfx::CurrentDevice() == nullptr) {
    Fail();
    return true;
  }
  // The image loader reports a malformed image or a refused creation by throwing its
  // result code, and the allocation by throwing bad_alloc; neither may leave the asset
  // thread.
  qor::gfx::Texture* texture = nullptr;
  try {
    texture = new qor::gfx::Texture;
    qor::gfx::CreateTextureFromImage(*texture, bytes, length, mip_skip);
  } catch (int32_t) {
    Discard(texture);
    return true;
  } catch (const std::bad_alloc&) {
    Discard(texture);
    return true;
  }
  value_ = texture;
  return true;
}

void AssetOfTexture::Discard(qor::gfx::Texture* texture) {
  if (texture != nullptr) {
    texture->Release();
    delete texture;
  }
  Fail();
}

void AssetOfTexture::Fail() {
  // A poller takes a failed asset as finished at once, so bytes read for this asset go
  // before the failure shows. An archive's texture has no job: its bytes are the
  // archive's, which clears them after the Load.
  if (job != nullptr) FreeData();
  failure.store(kAssetFailed);
}

void AssetOfTexture::Unload() {
  if (value_ == nullptr) return;
  value_->Release();
  delete value_;
  value_ = nullptr;
}

AssetOfTextureArchive::AssetOfTextureArchive(qor::memory::AllocatorBase* allocator)
    : AssetOfArchive(allocator, &AssetOfTexture::kTypeTag), mip_skip(AssetOfTexture::DefaultMipSkip()) {}

void AssetOfTextureArchive::PrepareElement(AssetBase* element) {
  static_cast<AssetOfTexture*>(element)->mip_skip = mip_skip;
}

namespace {

template <typename T>
AssetBase* MakeAsset(qor::memory::AllocatorBase* allocator) {
  return qor::memory::New<T>(allocator, allocator);
}

}  // namespace

void RegisterTextureKinds(NewAssetManager* manager) {
  manager->RegisterContainer(&AssetOfTexture::kTypeTag, "Texture", &MakeAsset<AssetOfTexture>);
  manager->RegisterContainer(&AssetOfTextureArchive::kTypeTag, "TextureArchive", &MakeAsset<AssetOfTextureArchive>);
}

void RemoveTextureKinds(NewAssetManager* manager) {
  manager->RemoveContainer(&AssetOfTextureArchive::kTypeTag);
  manager->RemoveContainer(&AssetOfTexture::kTypeTag);
}

qor::gfx::Texture* FindTexture(AssetHandle handle) {
  NewAssetManager* manager = NewAssetManager::Instance();
  NewAssetContainer* container = manager == nullptr ? nullptr : manager->FindContainer(&AssetOfTexture::kTypeTag);
  if (container == nullptr || handle == 0) return nullptr;
  SectionScope lock(container->lock());
  const AssetBase* asset = container->Find(handle);
  if (asset == nullptr || asset->failure.load() != kAssetNoFailure || asset->state.load() != kAssetDone) return nullptr;
  return static_cast<const AssetOfTexture*>(asset)->texture();
}

void* TextureDataOfAsset(uint32_t handle) {
  NewAssetManager* manager = NewAssetManager::Instance();
  NewAssetContainer* container = manager == nullptr ? nullptr : manager->FindContainer(&AssetOfTexture::kTypeTag);
  if (container == nullptr) return nullptr;
  SectionScope lock(container->lock());
  AssetBase* asset = container->Find(handle);
  if (asset == nullptr) asset = container->prototype();
  // The texture is written by the asset thread; it is read only once loading is over.
  void* data = asset->state.load() == kAssetDone ? static_cast<AssetOfTexture*>(asset)->texture() : nullptr;
  if (asset->failure.load() == kAssetNoFailure) {
    ++asset->reference_count;
    container->DropReference(asset);
  }
  return data;
}

}  // namespace zk
