#include "engine/assets/asset_services.h"

#include "engine/assets/addon_manager.h"
#include "engine/assets/asset_manager.h"
#include "engine/assets/asset_new_manager.h"
#include "engine/assets/asset_texture_kind.h"
#include "engine/core/engine_heaps.h"
#include "engine/assets/texture_data_lookup.h"
#include "runtime/io/file_system.h"
#include "runtime/memory/allocator.h"

namespace zk {

AssetServices::~AssetServices() { ShutdownAssets(); }

void AssetServices::InitAssets(uint32_t asset_loaders, uint32_t fs_loaders, uint32_t extra_binds, const char* root) {
  if (manager_ != nullptr) return;
  if (heap_ == nullptr) heap_ = ZkHeap() != nullptr ? static_cast<qor::memory::AllocatorBase*>(ZkHeap())
                                                    : qor::memory::StaticAllocator();
  qor::io::SetLoaderCount(fs_loaders > 0 ? fs_loaders : 1);
  qor::io::SetExtraBindCount(extra_binds);
  file_system_ = qor::io::InitializeFileSystem(root, false, nullptr);
  manager_ = qor::memory::New<AssetManager>(heap_, asset_loaders, heap_, addon_source_);
  InstallTextureDataLookup(&TextureDataOfAsset);
  NewAssetManager* assets = manager_->manager();
  assets->set_platform(platform_);
  ReaderWriterLock::WriteScope write(assets->archive_lock());
  assets->AddArchive(0, 0);
}

bool AssetServices::IsStartupArchiveReady() {
  if (manager_ == nullptr) return true;
  NewAssetManager* assets = manager_->manager();
  ReaderWriterLock::WriteScope write(assets->archive_lock());
  return assets->IsArchiveReady(0, 0);
}

bool AssetServices::IsStartupArchiveFailed() {
  if (manager_ == nullptr) return false;
  NewAssetManager* assets = manager_->manager();
  ReaderWriterLock::WriteScope write(assets->archive_lock());
  return assets->FindArchive(0, 0) == nullptr || assets->IsArchiveFailed(0, 0);
}

void AssetServices::UpdateAssets() {
  if (manager_ != nullptr) manager_->Update();
}

void AssetServices::StopArchives() {
  if (manager_ != nullptr) manager_->manager()->StopArchives();
}

void AssetServices::AllowAddonScan() {
  if (manager_ == nullptr) return;
  if (AddonManager* addons = manager_->manager()->addon_manager()) addons->AllowRescan();
}

void AssetServices::ShutdownAssets() {
  if (manager_ == nullptr) return;
  manager_->manager()->StopArchives();
  manager_->Update();
  InstallTextureDataLookup(nullptr);
  qor::memory::Delete(heap_, manager_);
  manager_ = nullptr;
  if (file_system_) qor::io::FinalizeFileSystem();
  file_system_ = false;
}

}  // namespace zk
