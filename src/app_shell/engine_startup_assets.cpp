// The two sets of start-up assets and the main font, polled by the engine's asset and
// runtime steps until they have loaded.
#include "app_shell/engine.h"
#include "app_shell/font_assets.h"
#include "engine/assets/asset_new_manager.h"
#include "engine/core/engine_heaps.h"
#include "runtime/message/language.h"
#include "runtime/message/message_manager.h"
#include "runtime/memory/allocator.h"
#include "world/action/preload_set.h"

namespace app {

bool Engine::PollSet(const StartupAsset* set, zk::AssetHandle* handles) {
  zk::NewAssetManager* assets = zk::NewAssetManager::Instance();
  if (assets == nullptr) return false;
  for (uint32_t i = 0; i < kStartupAssetCount; ++i) {
    if (handles[i] != 0) {
      if (assets->IsLoading(&zk::AssetOfUnknown::kTypeTag, handles[i])) return true;
      continue;
    }
    char path[256];
    if (!zk::BuildDataPath(path, sizeof(path), set[i].folder, set[i].file)) continue;
    // The plain kind's container holds the bytes; the priority is the set's.
    handles[i] = assets->Request(&zk::AssetOfUnknown::kTypeTag, path, kStartupAssetPriority);
    return true;
  }
  return false;
}

void Engine::ReleaseSet(zk::AssetHandle* handles) {
  zk::NewAssetManager* assets = zk::NewAssetManager::Instance();
  for (uint32_t i = 0; i < kStartupAssetCount; ++i) {
    if (handles[i] != 0 && assets != nullptr) assets->Release(&zk::AssetOfUnknown::kTypeTag, handles[i]);
    handles[i] = 0;
  }
}

const void* Engine::StartupAssetData(uint32_t set, uint32_t index, uint64_t* size) {
  if (size != nullptr) *size = 0;
  zk::NewAssetManager* assets = zk::NewAssetManager::Instance();
  if (assets == nullptr || set > 1 || index >= kStartupAssetCount) return nullptr;
  const zk::AssetHandle handle = startup_handle(set, index);
  if (handle == 0) return nullptr;
  return assets->GetData(&zk::AssetOfUnknown::kTypeTag, handle, false, size);
}

bool Engine::PollStartupAssets() {
  if (PollSet(kFirstStartupAssets, first_)) return true;
  if (first_set_messages_ == nullptr) {
    first_set_messages_ = qor::memory::New<qor::util::MessageManager>(zk::AllocatorAt(0), qor::util::GetLanguage(),
                                                                      zk::AllocatorAt(0));
    uint64_t size = 0;
    if (const void* data = StartupAssetData(0, 5, &size)) first_set_messages_->AddTable(data, size);
  }
  return false;
}

void Engine::ReleaseStartupAssets() { ReleaseSet(first_); }

bool Engine::PollMoreStartupAssets() {
  if (PollSet(kSecondStartupAssets, second_)) return true;
  zk::NewAssetManager* assets = zk::NewAssetManager::Instance();
  // Without the "Font" kind no font can be requested, so none is waited for.
  if (assets != nullptr && assets->FindContainer(&AssetOfFont::kTypeTag) != nullptr &&
      !IsFontRegistered(assets, kMainFontId)) {
    app::SelectLanguageFont(assets, kMainFontId, language(), kMainFontSide, kMainFontSide, ui_pixel_scale());
    return true;
  }
  if (IsFontLoading(assets)) return true;
  // The text-icon holder: made once with its icon textures requested, then waited for.
  if (text_icons_ != nullptr) return !text_icons_->IsLoaded();
  text_icons_ = qor::memory::New<system::PreloadSet>(zk::AllocatorAt(6));
  if (text_icons_ == nullptr) return false;
  text_icons_->RegisterIconTextures();
  return true;
}

void Engine::ReleaseMoreStartupAssets() { ReleaseSet(second_); }

}  // namespace app
