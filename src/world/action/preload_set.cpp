#include "world/action/preload_set.h"

#include <cstring>

#include <cstdio>

#include "engine/assets/asset_manager.h"
#include "engine/assets/data_path.h"
#include "graphics_device/dds_loader.h"
#include "graphics_device/texture_image.h"
#include "ui/text/text_icon_table.h"
#include "world/action/icon_set.h"

namespace app::system {
namespace {

// Binary search over records whose first word is the key: the two ends are tested first,
// then the range [first, last] is halved until the middle matches.
template <typename Record>
int32_t FindByFirstWord(uint32_t key, const Record* records, uint32_t count) {
  if (records == nullptr || count == 0) return -1;
  uint32_t first = 0, last = count - 1;
  const uint32_t first_key = *reinterpret_cast<const uint32_t*>(&records[first]);
  if (CompareU32Key(key, first_key) == 0) return 0;
  if (CompareU32Key(key, first_key) < 0) return -1;
  const uint32_t last_key = *reinterpret_cast<const uint32_t*>(&records[last]);
  if (CompareU32Key(key, last_key) == 0) return static_cast<int32_t>(last);
  if (CompareU32Key(key, last_key) > 0) return -1;
  while (last - first > 1) {
    const uint32_t mid = first + (last - first) / 2;
    const int order = CompareU32Key(key, *reinterpret_cast<const uint32_t*>(&records[mid]));
    if (order == 0) return static_cast<int32_t>(mid);
    if (order < 0) last = mid;
    else first = mid;
  }
  return -1;
}

}  // namespace

int CompareU32Key(uint32_t a, uint32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

int32_t FindKeyIndex(uint32_t key, const IconBinding* records, uint32_t count) {
  return FindByFirstWord(key, records, count);
}

PreloadSet::PreloadSet()
    : entries_(new PreloadTextureEntry[kTextureCapacity]()), bindings_(new IconBinding[kBindingCapacity]()) {}

PreloadSet::~PreloadSet() {
  delete[] bindings_;
  ReleaseTextures();
  delete[] entries_;
}

namespace {
constexpr uint32_t kIconFolder = 49;  // "textures/ui"
}

void PreloadSet::RegisterIconTextures() {
  const uint32_t* ids = IconTextureIds();
  for (uint32_t i = 0; i < kIconTextureCount; ++i) AddTexture(ids[i]);
  RequestFiles();
}

void PreloadSet::RequestFiles() {
  zk::AssetManager* assets = zk::AssetManager::Instance();
  if (assets == nullptr) return;
  for (uint32_t i = 0; i < entry_count_; ++i) {
    PreloadTextureEntry& entry = entries_[i];
    if (entry.handle != nullptr) continue;
    char name[16];
    std::snprintf(name, sizeof name, "%08x", entry.texture_id);
    char path[128];
    if (!zk::BuildDataPath(path, sizeof path, kIconFolder, name, "qtex")) continue;
    entry.handle = new zk::AssetHandle(0);
    assets->RequestAsset(entry.handle, path, nullptr, 2);
  }
}

bool PreloadSet::IsLoaded() const {
  zk::AssetManager* assets = zk::AssetManager::Instance();
  if (assets == nullptr) return true;
  for (uint32_t i = 0; i < entry_count_; ++i) {
    if (entries_[i].handle != nullptr && assets->IsAssetLoading(*entries_[i].handle)) return false;
  }
  return true;
}

void PreloadSet::CreateTextures() {
  zk::AssetManager* assets = zk::AssetManager::Instance();
  if (assets == nullptr) return;
  for (uint32_t i = 0; i < entry_count_; ++i) {
    PreloadTextureEntry& entry = entries_[i];
    if (entry.handle == nullptr || entry.texture != nullptr) continue;
    uint64_t size = 0;
    void* image = assets->GetAssetDataAndExtra(&size, *entry.handle, true);
    if (image == nullptr) continue;
    auto* texture = new qor::gfx::Texture();
    try {
      qor::gfx::CreateTextureFromImage(*texture, image, size, 0);
      entry.texture = texture;
      entry.owns_texture = 1;
    } catch (int32_t code) {
      delete texture;
      assets->ReleaseAssetReference(*entry.handle);
      // A damaged image shows no icon; the device's own failures go on to the engine.
      if (code != qor::gfx::kResultInvalidData) throw;
    }
  }
}

void PreloadSet::ReleaseTextures() {
  zk::AssetManager* assets = zk::AssetManager::Instance();
  for (uint32_t i = 0; i < entry_count_; ++i) {
    PreloadTextureEntry& entry = entries_[i];
    if (entry.owns_texture != 0) {
      delete static_cast<qor::gfx::Texture*>(entry.texture);
      entry.texture = nullptr;
      entry.owns_texture = 0;
      if (assets != nullptr && entry.handle != nullptr) assets->ReleaseAssetReference(*entry.handle);
    }
    if (entry.handle != nullptr) {
      if (assets != nullptr) assets->ReleaseAsset(*entry.handle);
      delete entry.handle;
      entry.handle = nullptr;
    }
  }
}

void PreloadSet::BindTextIcons(qor::gfxt::TextIconTable& icons) const {
  BindTextIcons(TextIcons(), kTextIconCount, icons);
}

void PreloadSet::RefreshButtonIconTextures(const KeyConfiguration& keys, qor::gfxt::TextIconTable& icons) {
  for (uint32_t g = 0; g < kButtonGroupCount; ++g) {
    const ButtonGroup& group = ButtonGroupAt(g);
    BindButtonGroup(group.rows, group.count, group.texture_base, group.label_base, keys, icons);
  }
}

bool PreloadSet::GetIconCombination(uint32_t composite_id, uint32_t out[4]) {
  return GetIconCombination(CompositeIcons(), kCompositeIconCount, composite_id, out);
}

bool PreloadSet::AddTexture(uint32_t texture_id) {
  if (entry_count_ >= kTextureCapacity || FindEntry(texture_id) >= 0) return false;
  uint32_t at = 0;
  while (at < entry_count_ && entries_[at].texture_id < texture_id) ++at;
  std::memmove(static_cast<void*>(entries_ + at + 1), entries_ + at, sizeof(PreloadTextureEntry) * (entry_count_ - at));
  entries_[at] = PreloadTextureEntry{texture_id, nullptr, nullptr, 0};
  ++entry_count_;
  return true;
}

int32_t PreloadSet::FindEntry(uint32_t texture_id) const { return FindByFirstWord(texture_id, entries_, entry_count_); }

bool PreloadSet::SetTexture(uint32_t texture_id, qor::gfx::PixelBuffer* texture) {
  const int32_t at = FindEntry(texture_id);
  if (at < 0) return false;
  entries_[at].texture = texture;
  return true;
}

void PreloadSet::BindTextIcons(const TextIconRow* rows, uint32_t count, qor::gfxt::TextIconTable& icons) const {
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t at = FindEntry(rows[i].texture_id);
    icons.Set(rows[i].icon_id, at >= 0 ? entries_[at].texture : nullptr, 1.0f);
  }
}

void PreloadSet::BindButtonGroup(const ButtonIconRow* rows, uint32_t count, uint32_t texture_base,
                                 uint32_t label_base, const KeyConfiguration& keys, qor::gfxt::TextIconTable& icons) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t texture_word = uint64_t{texture_base} + rows[i].key_slot;
    const uint64_t label_word = uint64_t{label_base} + rows[i].key_slot;
    if (texture_word >= keys.count || label_word >= keys.count) continue;  // outside the record: no icon
    const uint32_t texture_id = keys.find(keys.context, 0, keys.words[texture_word]);
    const int32_t at = FindEntry(texture_id);
    icons.Set(rows[i].icon_id, at >= 0 ? entries_[at].texture : nullptr, 1.0f);
    const uint32_t label = keys.find(keys.context, 2, keys.words[label_word]);
    const int32_t bound = FindKeyIndex(rows[i].icon_id, bindings_, binding_count_);
    if (bound >= 0) {
      bindings_[bound].label_id = label;
      continue;
    }
    if (binding_count_ >= kBindingCapacity) continue;
    uint32_t slot = 0;
    while (slot < binding_count_ && bindings_[slot].icon_id < rows[i].icon_id) ++slot;
    std::memmove(static_cast<void*>(bindings_ + slot + 1), bindings_ + slot, sizeof(IconBinding) * (binding_count_ - slot));
    bindings_[slot] = IconBinding{rows[i].icon_id, label};
    ++binding_count_;
  }
}

uint32_t PreloadSet::FindButtonLabel(uint32_t icon_id) const {
  const int32_t at = FindKeyIndex(icon_id, bindings_, binding_count_);
  return at >= 0 ? bindings_[at].label_id : 0;
}

bool PreloadSet::GetIconCombination(const CompositeIconRow* table, uint32_t count, uint32_t composite_id,
                                    uint32_t out[4]) {
  for (uint32_t i = 0; i < count; ++i) {
    if (table[i].composite_id == composite_id) {
      std::memcpy(out, table[i].icon_ids, sizeof table[i].icon_ids);
      return true;
    }
  }
  return false;
}

}  // namespace app::system
