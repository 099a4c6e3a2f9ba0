// A screen's textures, message table and language font, and the manager's script
// preloads. Screen resources are used on the game thread; the preload queue also takes
// requests from the loading code of the layers, under the preload lock.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/assets/asset_manager.h"
#include "engine/assets/data_path.h"
#include "engine/core/engine_heaps.h"
#include "graphics_device/pixel_buffer.h"
#include "graphics_device/texture_image.h"
#include "runtime/name_hash.h"
#include "script/event/script_links.h"
#include "script/ui/script_text_pointers.h"
#include "script/ui/ui_manager.h"

namespace app::system {

using namespace AngelScript;

namespace {

constexpr uint32_t kRequestKind = 4;

// The handle of the requested file, 0 when it cannot be requested.
zk::AssetHandle RequestFile(uint32_t folder, const char* name) {
  zk::AssetManager* assets = zk::AssetManager::Instance();
  char path[256];
  if (assets == nullptr || !zk::BuildDataPath(path, sizeof(path), folder, name)) return 0;
  zk::AssetHandle handle = 0;
  assets->RequestAsset(&handle, path, zk::AllocatorAt(1), kRequestKind);
  return handle;
}

zk::AssetHandle RequestTexture(uint32_t id) {
  char name[16];
  std::snprintf(name, sizeof(name), "%08x.qtex", id);
  return RequestFile(kUITextureFolder, name);
}

bool IsLoading(zk::AssetHandle handle) {
  zk::AssetManager* assets = zk::AssetManager::Instance();
  return handle != 0 && assets != nullptr && assets->IsAssetLoading(handle);
}

void Release(zk::AssetHandle handle, bool data_referenced) {
  zk::AssetManager* assets = zk::AssetManager::Instance();
  if (assets == nullptr || handle == 0) return;
  if (data_referenced) assets->ReleaseAssetReference(handle);
  assets->ReleaseAsset(handle);
}

// The NameHash of the lower-cased name; 0 for an empty name.
uint32_t TextureIdOf(const char* name) {
  if (name == nullptr || name[0] == '\0') return 0;
  std::string lower(name);
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  return qor::util::NameHash(lower.c_str());
}

void DestroyTextureObject(qor::gfx::Texture* texture) {
  if (texture == nullptr) return;
  texture->Release();
  delete texture;
}

}  // namespace

// Textures.

void UIPlayer::LoadTexture(uint32_t id) {
  UITextureRecord record;
  record.id = id;
  record.handle = RequestTexture(id);
  if (textures_.size() == textures_.capacity()) {
    const size_t capacity = textures_.empty() ? 8 : textures_.capacity() + textures_.capacity() / 2;
    textures_.reserve(std::max(capacity, textures_.size() + 1));
  }
  textures_.push_back(record);
  late_textures_pending_ = 1;
}

UITextureRecord* UIPlayer::FirstTexture(uint32_t id) {
  if (id == 0) return nullptr;
  for (UITextureRecord& record : textures_) {
    if (record.id == id) return &record;
  }
  return nullptr;
}

const UITextureRecord* UIPlayer::FirstTexture(uint32_t id) const {
  return const_cast<UIPlayer*>(this)->FirstTexture(id);
}

qor::gfx::Texture* UIPlayer::FindTexture(uint32_t id) const {
  const UITextureRecord* record = FirstTexture(id);
  return record != nullptr && record->pending == 0 ? record->texture : nullptr;
}

bool UIPlayer::IsTextureLoaded(uint32_t id) const {
  const UITextureRecord* record = FirstTexture(id);
  return record != nullptr && record->pending == 0;
}

bool UIPlayer::IsTextureLoaded(const char* name) const { return IsTextureLoaded(TextureIdOf(name)); }

void UIPlayer::ReleaseTexture(uint32_t id) {
  if (UITextureRecord* record = FirstTexture(id)) {
    record->release_marked = 1;
    textures_to_release_ = 1;
  }
}

void UIPlayer::ReleaseTexture(const char* name) { ReleaseTexture(TextureIdOf(name)); }

bool UIPlayer::CreatePendingTextures() {
  zk::AssetManager* assets = zk::AssetManager::Instance();
  bool done = true;
  for (UITextureRecord& record : textures_) {
    if (record.pending == 0) continue;
    // A record without a handle has nothing to wait for: done, without texture.
    if (record.handle == 0 || assets == nullptr) {
      record.pending = 0;
      continue;
    }
    if (assets->IsAssetLoading(record.handle)) {
      done = false;
      continue;
    }
    uint64_t size = 0;
    void* data = assets->GetAssetDataAndExtra(&size, record.handle, true);
    record.data_referenced = data != nullptr;
    if (data != nullptr) {
      auto* texture = new qor::gfx::Texture;
      try {
        qor::gfx::CreateTextureFromImage(*texture, data, size, 0);
        record.texture = texture;
      } catch (int32_t) {
        // A bad image or no device: the record stays without texture.
        DestroyTextureObject(texture);
      }
    }
    record.pending = 0;
  }
  return done;
}

void UIPlayer::ReleaseTextureRecord(UITextureRecord& record) {
  Release(record.handle, record.data_referenced);
  record.handle = 0;
  record.data_referenced = false;
}

void UIPlayer::ReleaseMarkedTextures() {
  if (textures_to_release_ == 0) return;
  for (auto it = textures_.begin(); it != textures_.end();) {
    if (it->release_marked == 0) {
      ++it;
      continue;
    }
    DestroyTextureObject(it->texture);
    ReleaseTextureRecord(*it);
    it = textures_.erase(it);
  }
  textures_to_release_ = 0;
}

void UIPlayer::DestroyTextures() {
  for (UITextureRecord& record : textures_) {
    DestroyTextureObject(record.texture);
    ReleaseTextureRecord(record);
  }
  textures_.clear();
  textures_to_release_ = 0;
}

// Message table.

bool UIPlayer::LoadMessageTable(const char* name, uint32_t language) {
  if (!IsSafeScreenName(name)) return false;
  ReleaseMessageTable();
  const std::string file = std::string(name) + ".qmsg";
  message_handle_ = RequestFile(kUIMessageFolder, file.c_str());
  message_requested_ = true;
  message_language_ = language;
  return true;
}

void UIPlayer::ReleaseMessageTable() {
  ForgetMessageTexts(this);  // texts handed to scripts from the table go with it
  if (messages_ != nullptr) {
    messages_->Clear();
    delete messages_;
    messages_ = nullptr;
  }
  Release(message_handle_, message_data_referenced_);
  message_handle_ = 0;
  message_data_referenced_ = false;
  message_requested_ = false;
}

bool UIPlayer::IsMessageTableLoading() const { return IsLoading(message_handle_); }

const char16_t* UIPlayer::FindMessage(uint32_t id, uint32_t index) {
  static const char16_t kNotFound[] = u"Not Found";
  // The manager is made only once the table is there, so that an early look-up does not
  // leave it without data.
  if (messages_ == nullptr) {
    zk::AssetManager* assets = zk::AssetManager::Instance();
    if (assets == nullptr || message_handle_ == 0 || assets->IsAssetLoading(message_handle_)) return kNotFound;
    uint64_t size = 0;
    void* data = assets->GetAssetDataAndExtra(&size, message_handle_, true);
    messages_ = new qor::util::MessageManager(message_language_, zk::AllocatorAt(6));
    if (data != nullptr) {
      message_data_referenced_ = true;
      messages_->AddTable(data, size);
    }
  }
  return messages_->GetText(id, index);
}

uint32_t UIPlayer::GetMultiMessageCount(uint32_t id) {
  FindMessage(0, 0);  // makes the manager when the table is there
  return messages_ != nullptr ? messages_->GetTextCount(id) : 0;
}

void UIPlayer::ActivateLanguageFont(uint32_t language) {
  if (ScriptEngineLink* link = GetScriptEngineLink()) link->SelectLanguageFont(kLanguageFontId, language, 1024, 1024);
  language_font_active_ = 1;
}

// Preloads.

bool UIManager::PreloadScript(const char* name) {
  if (!IsSafeScreenName(name, kPreloadNameMax)) return false;
  auto* record = new UIPreloadRecord;
  std::strncpy(record->name, name, kScreenNameCapacity - 1);
  std::snprintf(record->module_name, sizeof(record->module_name), "preload_%s", name);
  const std::string file = std::string(name) + ".asb";
  record->script_handle = RequestFile(kUIScriptFolder, file.c_str());
  if (record->script_handle == 0) {
    delete record;
    return false;
  }
  preload_lock_.Enter();
  preloads_.push_back(record);
  preload_pending_.store(1, std::memory_order_release);
  preload_lock_.Leave();
  return true;
}

void UIManager::RunPreloadStep() {
  preload_lock_.Enter();
  bool pending = false;
  bool ran = false;
  for (UIPreloadRecord* record : preloads_) {
    switch (record->state) {
      case 0:
        if (!IsLoading(record->script_handle) && scripts_ != nullptr) {
          const std::string file = std::string(record->name) + ".asb";
          scripts_->AddModule(kUIScriptFolder, file.c_str(), record->module_name);
          record->state = 1;
        }
        pending = true;
        break;
      case 1:
        if (!ran && scripts_ != nullptr && scripts_->IsModuleReady(record->module_name)) {
          ran = true;
          ScriptModuleRef ref;
          ref.module = scripts_->engine()->GetModule(record->module_name, asGM_ONLY_IF_EXISTS);
          if (ref.module == nullptr) EndRunOnFailedModule(scripts_, record->module_name);
          if (ref.module != nullptr) {
            // Under its own user-data key: the screen functions find no screen then,
            // rather than taking the manager for one.
            ref.module->SetUserData(this, kPreloadUserData);
            asIScriptContext* context = PrepareScriptFunction(&ref, "on_preload");
            if (context != nullptr) ExecuteScriptContext(&context);
            ref.module->SetUserData(nullptr, kPreloadUserData);
          }
          scripts_->ReleaseModule(record->module_name);
          record->state = 2;
        }
        pending = true;
        break;
      case 2: {
        bool loading = false;
        for (zk::AssetHandle handle : record->textures) loading = loading || IsLoading(handle);
        if (!loading) {
          record->state = 3;
        } else {
          pending = true;
        }
        break;
      }
      default:
        break;
    }
  }
  preload_pending_.store(pending ? 1 : 0, std::memory_order_release);
  preload_lock_.Leave();
}

void UIManager::PreloadTexture(uint32_t id) {
  auto* ref = static_cast<ScriptModuleRef*>(GetActiveScriptOwner());
  if (ref == nullptr || ref->module == nullptr) return;
  const char* module = ref->module->GetName();
  // Runs inside the preload step, which holds the (re-entrant) preload lock.
  preload_lock_.Enter();
  for (UIPreloadRecord* record : preloads_) {
    if (std::strcmp(record->module_name, module) != 0) continue;
    if (zk::AssetHandle handle = RequestTexture(id)) record->textures.push_back(handle);
  }
  preload_lock_.Leave();
}

void UIManager::PreloadTexture(const char* name) { PreloadTexture(TextureIdOf(name)); }

void UIManager::ReleasePreloads() {
  preload_lock_.Enter();
  for (UIPreloadRecord* record : preloads_) {
    for (zk::AssetHandle handle : record->textures) Release(handle, false);
    if (record->state == 1 && scripts_ != nullptr) scripts_->ReleaseModule(record->module_name);
    Release(record->script_handle, false);
    delete record;
  }
  preloads_.clear();
  preload_pending_.store(0, std::memory_order_release);
  preload_lock_.Leave();
}

}  // namespace app::system
