#include "app_shell/font_assets.h"

#include <cmath>

#include "app_shell/language.h"
#include "engine/assets/asset_container.h"
#include "engine/assets/asset_new_manager.h"
#include "engine/assets/data_path.h"
#include "engine/core/engine_heaps.h"
#include "runtime/memory/allocator.h"
#include "stage/streaming/stage_assets.h"
#include "ui/text/font.h"
#include "ui/text/font_manager.h"

namespace app {

const zk::TypeTag AssetOfFont::kTypeTag{"app::AssetOfFont"};

namespace {

constexpr uint32_t kFontPriority = 2;
constexpr uint32_t kApplicationFonts[] = {kInterfaceFontId, kTitleFontId, kMainFontId};

// The asset manager makes assets through a factory that takes only an allocator, and
// calls it on the requesting thread while the request runs. The sizes of the font being
// requested travel beside it; outside a request the factory makes the 256 x 256
// prototype.
thread_local uint32_t g_request_width = 256;
thread_local uint32_t g_request_height = 256;

zk::AssetBase* NewFont(qor::memory::AllocatorBase* allocator) {
  return qor::memory::New<AssetOfFont>(allocator, allocator, g_request_width, g_request_height);
}

uint32_t Scaled(uint32_t side, float scale) {
  const float scaled = std::floor(static_cast<float>(side) * scale);
  return scaled <= 0.0f ? 0u : scaled >= 65536.0f ? 65536u : static_cast<uint32_t>(scaled);
}

void RequestFontFile(zk::NewAssetManager* manager, uint32_t font_id, const char* file, uint32_t width,
                     uint32_t height, float ui_scale) {
  if (manager == nullptr || manager->FindContainer(&AssetOfFont::kTypeTag) == nullptr) return;
  char path[256];
  if (!zk::BuildDataPath(path, sizeof(path), kFontFolder, file, "bin")) return;
  g_request_width = Scaled(width, ui_scale);
  g_request_height = Scaled(height, ui_scale);
  manager->RequestKeyed(&AssetOfFont::kTypeTag, font_id, path, kFontPriority);
  g_request_width = g_request_height = 256;
}

}  // namespace

uint32_t AssetOfFont::GlyphTextureSide(uint32_t side) {
  if (side <= 256) return 256;
  uint32_t power = 512;
  while (power < side && power < (1u << 30)) power <<= 1;
  return power;
}

AssetOfFont::AssetOfFont(qor::memory::AllocatorBase* allocator, uint32_t width, uint32_t height)
    : zk::AssetBase(allocator), width_(GlyphTextureSide(width)), height_(GlyphTextureSide(height)) {}

bool AssetOfFont::Load() {
  qor::gfxt::FontManager* fonts = qor::gfxt::FontManager::Get();
  const uint32_t font_id = static_cast<uint32_t>(handle);
  if (fonts == nullptr || font_id == 0 || acquired_) return false;
  // The rendering thread uploads glyphs of held fonts: it sees this one once it is whole.
  std::lock_guard<std::recursive_mutex> guard(fonts->lock());
  // An id another holder already loaded is shared, not loaded a second time.
  const bool present = fonts->Find(font_id) != nullptr;
  qor::gfxt::Font* font = fonts->Acquire(font_id, nullptr, 0);
  if (font == nullptr) return false;
  acquired_ = true;
  if (!present) font->Load(data.load(), size.load(), width_, height_, zk::AllocatorAt(1));
  return false;
}

void AssetOfFont::Unload() {
  if (!acquired_) return;
  acquired_ = false;
  if (qor::gfxt::FontManager* fonts = qor::gfxt::FontManager::Get()) fonts->Release(static_cast<uint32_t>(handle));
}

void RegisterApplicationAssetKinds(zk::NewAssetManager* manager) {
  qor::gfxt::FontManager::Create(zk::AllocatorAt(1));
  if (manager == nullptr) return;
  if (manager->FindContainer(&AssetOfFont::kTypeTag) == nullptr)
    manager->RegisterContainer(&AssetOfFont::kTypeTag, AssetOfFont::kKindName, &NewFont);
  if (manager->FindContainer(&AssetOfAllocatedArchive::kTypeTag) == nullptr) RegisterAllocatedArchiveKind(manager);
}

void UnregisterApplicationAssetKinds(zk::NewAssetManager* manager) {
  if (manager != nullptr) {
    RemoveAllocatedArchiveKind(manager);
    manager->RemoveContainer(&AssetOfFont::kTypeTag);
  }
  qor::gfxt::FontManager::Destroy();
}

void SelectLanguageFont(zk::NewAssetManager* manager, uint32_t font_id, uint32_t language, uint32_t width,
                        uint32_t height, float ui_scale) {
  RequestFontFile(manager, font_id, LanguageFontName(language), width, height, ui_scale);
}

void RequestTitleFont(zk::NewAssetManager* manager, uint32_t font_id, uint32_t variant, uint32_t width,
                      uint32_t height, float ui_scale) {
  RequestFontFile(manager, font_id, TitleFontName(variant), width, height, ui_scale);
}

void ReleaseFont(zk::NewAssetManager* manager, uint32_t font_id) {
  if (manager != nullptr) manager->Release(&AssetOfFont::kTypeTag, font_id);
}

bool IsFontRegistered(zk::NewAssetManager* manager, uint32_t font_id) {
  zk::NewAssetContainer* fonts = manager == nullptr ? nullptr : manager->FindContainer(&AssetOfFont::kTypeTag);
  if (fonts == nullptr) return false;
  zk::SectionScope lock(fonts->lock());
  return fonts->Find(font_id) != nullptr;
}

bool IsFontLoading(zk::NewAssetManager* manager) {
  if (manager == nullptr) return false;
  for (uint32_t id : kApplicationFonts) {
    if (manager->IsLoading(&AssetOfFont::kTypeTag, id)) return true;
  }
  return false;
}

}  // namespace app
