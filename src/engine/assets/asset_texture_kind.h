#pragma once
// The texture asset kinds: "Texture", whose bytes are a "qtex" image turned into a
// device texture, and "TextureArchive", a qARC of such images that registers every
// entry as a texture asset keyed by the entry's key. Creating a texture needs a bound
// graphics device; without one, or for an image the device rejects, the asset ends as
// a failed load without data.
#include <atomic>
#include <cstdint>

#include "engine/assets/asset_archive_kind.h"
#include "engine/assets/asset_base.h"

namespace qor::gfx {
class Texture;
}

namespace zk {

class NewAssetManager;

// An asset kind that turns its bytes into one object of type T.
template <typename T>
class TAsset : public AssetBase {
 public:
  // One tag per instantiation.
  static inline const TypeTag kTypeTag{"zk::TAsset"};
  using AssetBase::AssetBase;
  bool IsA(const TypeTag* tag) const override { return tag == &kTypeTag || AssetBase::IsA(tag); }

  // The kind's object; read it only once the asset's state is done.
  const T& value() const { return value_; }

 protected:
  T value_{};
};

class AssetOfTexture : public TAsset<qor::gfx::Texture*> {
 public:
  static const TypeTag kTypeTag;

  // The mip-skip setting is the process default at creation.
  explicit AssetOfTexture(qor::memory::AllocatorBase* allocator);
  ~AssetOfTexture() override;

  bool IsA(const TypeTag* tag) const override { return tag == &kTypeTag || TAsset::IsA(tag); }
  // Creates the texture from the bytes; true also on failure (failure 2, no texture),
  // since nothing of the bytes is kept either way.
  bool Load() override;
  // Releases the texture and deletes it.
  void Unload() override;

  qor::gfx::Texture* texture() const { return value_; }
  // Top mip levels dropped when the texture is created.
  uint32_t mip_skip = 0;

  // The mip-skip setting new texture and texture archive assets start with (the
  // graphics quality setting).
  static void SetDefaultMipSkip(uint32_t skip) { default_mip_skip_.store(skip); }
  static uint32_t DefaultMipSkip() { return default_mip_skip_.load(); }

 private:
  // Drops a texture whose creation failed and marks the load failed.
  void Discard(qor::gfx::Texture* texture);
  // Marks the load failed, without data.
  void Fail();

  static inline std::atomic<uint32_t> default_mip_skip_{0};
};

class AssetOfTextureArchive : public AssetOfArchive {
 public:
  static const TypeTag kTypeTag;

  explicit AssetOfTextureArchive(qor::memory::AllocatorBase* allocator);

  bool IsA(const TypeTag* tag) const override { return tag == &kTypeTag || AssetOfArchive::IsA(tag); }

  // Copied into every texture the archive creates.
  uint32_t mip_skip = 0;

 protected:
  void PrepareElement(AssetBase* element) override;
};

// Registers the "Texture" and "TextureArchive" containers, in that order; the asset
// manager does it after "Unknown".
void RegisterTextureKinds(NewAssetManager* manager);
// Removes them again, the archives first: their Unload drops references to textures.
void RemoveTextureKinds(NewAssetManager* manager);

// The texture of the loaded texture asset `handle`; null while it loads, after a failure
// and for an absent handle or kind. No reference is taken.
qor::gfx::Texture* FindTexture(AssetHandle handle);

// The texture data of `handle` for mesh resources: the texture of its texture asset, or
// of the kind's default record when no asset has that handle (null while it loads or
// when it has none). A record whose load has not failed takes and drops one reference
// under the kind's lock, as a request followed by a release would: a record nobody
// holds any more is queued for release.
void* TextureDataOfAsset(uint32_t handle);

}  // namespace zk
