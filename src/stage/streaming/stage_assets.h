#pragma once
// The stage code's file operations: data folders, requests of plain files and of typed
// archive kinds through the asset manager (answered at once, polled afterwards), the
// preload archive kind, and the texture resolver of stage meshes.
#include <cstdint>

#include "engine/assets/asset_archive_kind.h"
#include "engine/assets/asset_base.h"

namespace zk {
class Mesh;
class NewAssetManager;
}  // namespace zk

namespace app {

// A chunk's "preload" archive: every file it packs becomes a plain asset of its own,
// keyed by the entry's key (the hash of the file's path), so later requests for those
// paths find them loaded. A file already registered gains a reference instead.
class AssetOfAllocatedArchive : public zk::AssetOfArchive {
 public:
  static const zk::TypeTag kTypeTag;
  static constexpr const char* kKindName = "AllocatedArchive";

  explicit AssetOfAllocatedArchive(qor::memory::AllocatorBase* allocator);
  ~AssetOfAllocatedArchive() override;
  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || zk::AssetOfArchive::IsA(tag); }
  // Copies each entry with data into a block of the plain kind's allocator. True.
  bool Load() override;
  // One reference fewer on every registered entry.
  void Unload() override;

  uint32_t entry_count() const { return entry_count_; }
  const uint64_t* entry_keys() const { return entry_keys_; }
  uint64_t created() const { return created_; }

 private:
  uint32_t entry_count_ = 0;
  uint64_t* entry_keys_ = nullptr;
  uint64_t created_ = 0;
};

// The application engine registers the kind with its asset manager; tests do it
// themselves. False when the manager refuses it (already there).
bool RegisterAllocatedArchiveKind(zk::NewAssetManager* manager);
void RemoveAllocatedArchiveKind(zk::NewAssetManager* manager);

}  // namespace app

namespace app::game {

// Data folder ids of the stage files.
inline constexpr uint32_t kFolderStageTextures = 21;
inline constexpr uint32_t kFolderLocateEnviron = 23;
inline constexpr uint32_t kFolderPostProcessVolume = 24;
inline constexpr uint32_t kFolderGiVolume = 25;
inline constexpr uint32_t kFolderReflectionCapture = 26;
inline constexpr uint32_t kFolderStationaryLight = 27;
inline constexpr uint32_t kFolderFieldFigure = 28;
inline constexpr uint32_t kFolderPacked = 40;

// Installed in every stage mesh: kind 1 (texture id) -> "textures/stage/<id %08x>.qtex";
// other kinds leave the buffer untouched.
void ResolveStageTexturePath(char* out, uint32_t size, uint32_t kind, uint32_t id, zk::Mesh* mesh);

// A plain file "<folder>/<name>" requested at `priority`; 0 when no asset manager exists
// or the path does not fit.
zk::AssetHandle RequestStageFile(uint32_t folder, const char* name, uint32_t priority);
// The same for an asset of `kind` (numbered archives).
zk::AssetHandle RequestStageAsset(const zk::TypeTag* kind, uint32_t folder, const char* name, uint32_t priority);
// Plain requests: loading, data (null: none or failed) and the request's release.
bool IsStageFileLoading(zk::AssetHandle handle);
const void* GetStageFileData(zk::AssetHandle handle, uint64_t* size);
void ReleaseStageFile(zk::AssetHandle handle);
// Typed requests.
bool IsStageAssetLoading(const zk::TypeTag* kind, zk::AssetHandle handle);
void ReleaseStageAsset(const zk::TypeTag* kind, zk::AssetHandle handle);

}  // namespace app::game
