#pragma once
// The icon textures kept for the whole run: up to 173 textures by 32-bit id, the text
// icons bound to them once, the button icons rebound from the key configuration (with
// the label of each configured key) and the four composite icons of the text markup.
//
// The application's start-up registers the set's textures (their ".qtex" files in the UI
// texture folder are requested at once), waits until they have loaded, then creates the
// textures and binds the text icons; the button icons are rebound whenever the key
// configuration changes. A file that failed to load leaves its icon out.
#include <cstdint>

#include "engine/assets/asset_base.h"

namespace qor::gfx {
class PixelBuffer;
}
namespace qor::gfxt {
class TextIconTable;
}

namespace app::system {

struct PreloadTextureEntry {
  uint32_t texture_id;
  qor::gfx::PixelBuffer* texture;  // null until created
  zk::AssetHandle* handle = nullptr;  // the file's request, null until requested
  uint8_t owns_texture = 0;           // created by CreateTextures
};
struct IconBinding {
  uint32_t icon_id;
  uint32_t label_id;
};
struct TextIconRow {
  uint32_t icon_id;
  uint32_t texture_id;
};
struct ButtonIconRow {
  uint32_t icon_id;
  uint32_t key_slot;
};
struct CompositeIconRow {
  uint32_t composite_id;
  uint32_t icon_ids[4];
};

// -1, 0 or 1 as `a` is below, equal to or above `b`.
int CompareU32Key(uint32_t a, uint32_t b);
// Index of the record (sorted, 8 bytes, key first) whose key equals `key`, or -1.
int32_t FindKeyIndex(uint32_t key, const IconBinding* records, uint32_t count);

class PreloadSet {
 public:
  static constexpr uint32_t kTextureCapacity = 173;
  static constexpr uint32_t kBindingCapacity = 58;

  // The key configuration as the button groups read it: `words` indexed flat (a word
  // outside `count` binds no icon), `find` maps a word to a texture id (kind 0) or a label
  // id (kind 2), 0 when it names none.
  struct KeyConfiguration {
    const uint32_t* words;
    uint32_t count;
    uint32_t (*find)(void* context, uint32_t kind, uint32_t word);
    void* context;
  };

  PreloadSet();
  ~PreloadSet();
  PreloadSet(const PreloadSet&) = delete;
  PreloadSet& operator=(const PreloadSet&) = delete;

  // The icon set's 173 textures and the request of their files.
  void RegisterIconTextures();
  // Requests each entry's "<id as 8 hex digits>.qtex" of the UI texture folder once.
  void RequestFiles();
  // No entry's file is still loading (an empty set is loaded).
  bool IsLoaded() const;
  // Creates each loaded entry's texture on the bound device (a file without data or one
  // the device refuses leaves a null texture).
  void CreateTextures();
  // Deletes the created textures and lets the files go.
  void ReleaseTextures();
  // The icon set's fixed text icons.
  void BindTextIcons(qor::gfxt::TextIconTable& icons) const;
  // The three button groups of the icon set from the key configuration.
  void RefreshButtonIconTextures(const KeyConfiguration& keys, qor::gfxt::TextIconTable& icons);
  // The icon set's composite icons.
  static bool GetIconCombination(uint32_t composite_id, uint32_t out[4]);

  // Inserts the id at its sorted place. Refuses (false) an id already present or one past
  // the capacity, which would write beyond the entries.
  bool AddTexture(uint32_t texture_id);
  int32_t FindEntry(uint32_t texture_id) const;
  // Stores the created texture of an entry; false when the id is not in the set.
  bool SetTexture(uint32_t texture_id, qor::gfx::PixelBuffer* texture);
  // Binds each row's texture (null when absent, which removes the icon) at scale 1.0.
  void BindTextIcons(const TextIconRow* rows, uint32_t count, qor::gfxt::TextIconTable& icons) const;
  // One button group: the texture of configuration word `texture_base + slot` under each
  // icon id, and the label of word `label_base + slot` recorded for it.
  void BindButtonGroup(const ButtonIconRow* rows, uint32_t count, uint32_t texture_base, uint32_t label_base,
                       const KeyConfiguration& keys, qor::gfxt::TextIconTable& icons);
  // The label of a bound button icon, 0 when none.
  uint32_t FindButtonLabel(uint32_t icon_id) const;
  // The composite's four icon ids from `table`; false (output untouched) for other ids.
  static bool GetIconCombination(const CompositeIconRow* table, uint32_t count, uint32_t composite_id,
                                 uint32_t out[4]);

  uint32_t entry_count() const { return entry_count_; }
  uint32_t binding_count() const { return binding_count_; }
  const PreloadTextureEntry& entry(uint32_t i) const { return entries_[i]; }

 private:
  PreloadTextureEntry* entries_;
  uint32_t entry_count_ = 0;
  IconBinding* bindings_;
  uint32_t binding_count_ = 0;
};

}  // namespace app::system
