// The application engine as the event scripts and the screens see it: the kind-1
// manager's screens, the language fonts of screen scripts and the key icons of texts.
#include <algorithm>
#include <atomic>

#include "app_shell/engine.h"
#include "app_shell/font_assets.h"
#include "engine/assets/asset_new_manager.h"
#include "game_data/database.h"
#include "platform/keyboard_state.h"
#include "ui/text/text_renderer.h"
#include "script/ui/ui_manager.h"
#include "world/action/icon_set.h"
#include "world/action/preload_set.h"

namespace app {

namespace {
constexpr uint32_t kScreenManager = 1;
}  // namespace

bool Engine::AreScreensReady() {
  system::UIManager* screens = ui_manager(kScreenManager);
  return screens == nullptr || screens->AreScreensReady();
}

bool Engine::IsAnyScreenOpen() {
  system::UIManager* screens = ui_manager(kScreenManager);
  return screens != nullptr && screens->GetTopScreen() != nullptr;
}

void Engine::CreateLoadedScreens() {
  if (system::UIManager* screens = ui_manager(kScreenManager)) screens->CreateLoadedScreens(nullptr);
}

void Engine::SetUIEffectsPaused(bool paused) {
  if (system::UIManager* screens = ui_manager(kScreenManager)) screens->SetUIEffectsPaused(paused);
}

void Engine::ResetScreenRequest() {
  if (system::UIManager* screens = ui_manager(kScreenManager)) {
    screens->worldShutdownRequest = 0;
    screens->requestedUserDataSlot = system::kNoUserDataSlot;
  }
}

// The menus' scripts and the world's step may run on different threads: the word is
// reached atomically here.
void Engine::SetUserDataSlotRequest(uint32_t slot) {
  if (system::UIManager* screens = ui_manager(kScreenManager))
    std::atomic_ref<uint32_t>(screens->requestedUserDataSlot).store(slot, std::memory_order_release);
}

uint32_t Engine::TakeUserDataSlotRequest() {
  system::UIManager* screens = ui_manager(kScreenManager);
  if (screens == nullptr) return kNoUserDataSlotRequest;
  return std::atomic_ref<uint32_t>(screens->requestedUserDataSlot)
      .exchange(system::kNoUserDataSlot, std::memory_order_acq_rel);
}

void Engine::SelectLanguageFont(uint32_t font_id, uint32_t language, uint32_t width, uint32_t height) {
  app::SelectLanguageFont(zk::NewAssetManager::Instance(), font_id, language, width, height, ui_pixel_scale());
}

bool Engine::IsLanguageFontBusy() { return IsFontLoading(zk::NewAssetManager::Instance()); }

void Engine::ReleaseLanguageFont(uint32_t font_id) { ReleaseFont(zk::NewAssetManager::Instance(), font_id); }

// The key-configuration record as the button groups read it (our own layout, which the
// groups' word numbers fit): from word 32 the saved action, menu and photo keys, each table
// for the pad, the mouse and the keyboard in turn. The texture words fall on the pad's
// codes, shown as the pad button icons; the label words on the keyboard's, named by the
// keyboard records' label column.
void Engine::RefreshButtonIconTextures() {
  qor::gfxt::TextRenderer* text = qor::gfxt::TextRenderer::Get();
  if (text_icons_ == nullptr || database_ == nullptr || text == nullptr) return;
  constexpr uint32_t kFirstKeyWord = 32;
  constexpr uint32_t kActionWords = system::kKeyDeviceCount * system::kActionKeyCount;
  constexpr uint32_t kMenuWords = system::kKeyDeviceCount * system::kMenuKeyCount;
  constexpr uint32_t kPhotoWords = system::kKeyDeviceCount * system::kPhotoKeyCount;
  constexpr uint32_t kWordCount = kFirstKeyWord + kActionWords + kMenuWords + kPhotoWords;
  uint32_t words[kWordCount] = {};
  {
    qor::async::ScopedCriticalSection hold(database_->lock());
    const system::UserDataForSystem& keys = database_->save_data().system_data.system;
    uint32_t* out = words + kFirstKeyWord;
    out = std::copy_n(&keys.action_keys[0][0], kActionWords, out);
    out = std::copy_n(&keys.menu_keys[0][0], kMenuWords, out);
    std::copy_n(&keys.photo_keys[0][0], kPhotoWords, out);
  }
  const auto find = [](void* context, uint32_t kind, uint32_t code) -> uint32_t {
    const auto* db = static_cast<const system::Database*>(context);
    if (kind == 0) return db->FindKeyboardInformation(system::Database::kKeyDevicePad, code);
    return code < qor::system::kKeyMapSize ? db->FindKeyboardInformationColumn(system::Database::kKeyboardLabelColumn, code)
                                           : 0;
  };
  text_icons_->RefreshButtonIconTextures({words, kWordCount, find, database_}, text->icons());
}

system::KeyIconSet Engine::key_icon_set() {
  if (text_icons_ == nullptr) return {};
  return {text_icons_, system::CompositeIcons(), system::kCompositeIconCount};
}

}  // namespace app
