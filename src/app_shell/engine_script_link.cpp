// The application engine as the event scripts and the screens see it: the kind-1
// manager's screens, the language fonts of screen scripts and the key icons of texts.
#include <atomic>

#include "app_shell/engine.h"
#include "app_shell/font_assets.h"
#include "engine/assets/asset_new_manager.h"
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

// The settings lay out no key-configuration words for the button icons yet: the button
// groups keep the icons they were bound with.
void Engine::RefreshButtonIconTextures() {}

system::KeyIconSet Engine::key_icon_set() {
  if (text_icons_ == nullptr) return {};
  return {text_icons_, system::CompositeIcons(), system::kCompositeIconCount};
}

}  // namespace app
