#pragma once
// Fonts as assets of the kind "Font": each loads one font file of "ui/font" into the font
// manager under its font id with a glyph texture size. Also the registration of the
// application's asset kinds "Font" and "AllocatedArchive".
#include <cstdint>

#include "engine/assets/asset_base.h"

namespace zk {
class NewAssetManager;
}

namespace app {

inline constexpr uint32_t kMainFontId = 0x4106D938u;
inline constexpr uint32_t kTitleFontId = 0x757A6960u;
inline constexpr uint32_t kInterfaceFontId = 0xDF21A09Eu;
// The folder the font files lie in (folder id 50).
inline constexpr uint32_t kFontFolder = 50;

class AssetOfFont : public zk::AssetBase {
 public:
  static const zk::TypeTag kTypeTag;
  static constexpr const char* kKindName = "Font";

  // Each side becomes 256 when 256 or less, else the next power of two at or above it.
  AssetOfFont(qor::memory::AllocatorBase* allocator, uint32_t width, uint32_t height);
  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || zk::AssetBase::IsA(tag); }
  // Takes the font manager's record for the asset's id and loads the font from the bytes
  // with the glyph texture size (allocator 1). False: the bytes stay until the unload.
  bool Load() override;
  // Releases the id in the font manager.
  void Unload() override;

  static uint32_t GlyphTextureSide(uint32_t side);
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }

 private:
  uint32_t width_;
  uint32_t height_;
  bool acquired_ = false;
};

// Creates the font manager (allocator 1) and registers "Font" and "AllocatedArchive" on
// the asset manager when absent; the reverse in reverse order.
void RegisterApplicationAssetKinds(zk::NewAssetManager* manager);
void UnregisterApplicationAssetKinds(zk::NewAssetManager* manager);

// Requests the font file of a language (or the title font of a text variant) under
// `font_id` with the glyph texture (width x scale) by (height x scale); a font id already
// present gains a reference instead. Nothing happens without the "Font" kind.
void SelectLanguageFont(zk::NewAssetManager* manager, uint32_t font_id, uint32_t language, uint32_t width,
                        uint32_t height, float ui_scale);
void RequestTitleFont(zk::NewAssetManager* manager, uint32_t font_id, uint32_t variant, uint32_t width,
                      uint32_t height, float ui_scale);
// Drops one reference; the last queues the font for release. An unknown id changes nothing.
void ReleaseFont(zk::NewAssetManager* manager, uint32_t font_id);
bool IsFontRegistered(zk::NewAssetManager* manager, uint32_t font_id);
// True while any of the three application fonts is registered and not yet loaded.
bool IsFontLoading(zk::NewAssetManager* manager);

}  // namespace app
