#pragma once
// The engine's asset step: sets up the file system over the data root, creates the
// asset manager, registers the game's first packed archive and answers when its table
// is ready; at tear-down stops the archives and the add-on manager and deletes it all.
#include <cstdint>

#include "engine/core/engine_services.h"

namespace qor::memory {
class AllocatorBase;
}

namespace zk {

class AddonSource;
class AssetManager;
class EnginePlatform;

class AssetServices : public EngineServices {
 public:
  // Objects and bytes come from `heap` ("__zk__" when null, else the C heap).
  explicit AssetServices(qor::memory::AllocatorBase* heap = nullptr, AddonSource* addon_source = nullptr,
                         EnginePlatform* platform = nullptr)
      : heap_(heap), addon_source_(addon_source), platform_(platform) {}
  ~AssetServices() override;

  void InitAssets(uint32_t asset_loaders, uint32_t fs_loaders, uint32_t extra_binds, const char* root) override;
  bool IsStartupArchiveReady() override;
  // Also true when the start-up archive could not even be registered.
  bool IsStartupArchiveFailed() override;
  void StopArchives() override;
  // The application's release hooks have run; the remaining assets go with the manager.
  void ShutdownAssets() override;
  void UpdateAssets() override;
  // Lets the add-on manager scan again (after the engine resumed).
  void AllowAddonScan() override;

  AssetManager* asset_manager() const { return manager_; }
  // False when the file system could not be set up over the root.
  bool file_system_ready() const { return file_system_; }

 private:
  qor::memory::AllocatorBase* heap_;
  AddonSource* addon_source_;
  EnginePlatform* platform_;
  AssetManager* manager_ = nullptr;
  bool file_system_ = false;
};

}  // namespace zk
