#include "script/ui/ui_manager.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstring>
#include <thread>

#include "effects_sound/service/effect_service.h"
#include "engine/core/engine_proxy.h"
#include "engine/core/engine_scheme.h"
#include "engine/items/graphics_item_list.h"
#include "game_data/database.h"
#include "platform/input_devices.h"
#include "script/event/script_links.h"
#include "script/ui/script_popup_option.h"
#include "script/ui/script_text_pointers.h"
#include "ui/controls/base_control.h"
#include "ui/controls/control_tree.h"
#include "ui/text/font_manager.h"

namespace app::system {

namespace {

// The manager's pad: (button bit, scan code; 0x100 marks an extended key).
constexpr uint32_t kDefaultKeys[][2] = {
    {0x1, 0x01},   {0x2, 0x39},   {0x4, 0x02},   {0x8, 0x03},      {0x10, 0x10},      {0x20, 0x12},
    {0x100, 0x11}, {0x200, 0x1F}, {0x400, 0x1E}, {0x800, 0x20},    {0x4000, 0x2A},    {0x2000000, 0x148},
    {0x4000000, 0x150},
};

// (pad bit, action index) of the menu keys: the first four take keyboard keys only.
constexpr uint32_t kMenuKeyPairs[][2] = {
    {0x100, 0},  {0x200, 1},     {0x400, 2},      {0x800, 3},    {0x4000, 4},  {0x10, 5},  {0x20, 6}, {0x2, 7},
    {0x1, 8},    {0x4, 9},       {0x8, 10},       {0x2000000, 11}, {0x4000000, 12}, {0x8000, 13}, {0x80, 14},
    {0x40, 15},
};
constexpr uint32_t kPhotoKeyPairs[][2] = {
    {0x4, 11}, {0x8, 12}, {0x100, 13}, {0x200, 14}, {0x400, 15}, {0x800, 16}, {0x10, 17}, {0x20, 18}, {0x1, 19},
};

std::atomic<UIManager::RenderSizeSource> g_render_size{nullptr};
std::atomic<Database*> g_database{nullptr};

void EngineRenderSize(uint32_t* width, uint32_t* height) {
  *width = 0, *height = 0;
  if (zk::EngineProxy* engine = zk::EngineProxy::Get()) {
    if (zk::EngineScheme* scheme = engine->scheme()) scheme->GetRenderSize(width, height);
  }
}

}  // namespace

bool IsSafeScreenName(const char* name, uint32_t max_length) {
  if (name == nullptr || name[0] == '\0') return false;
  const size_t length = strnlen(name, size_t(max_length) + 1);
  if (length > max_length) return false;
  for (size_t i = 0; i < length; ++i) {
    const char c = name[i];
    if (c == '/' || c == '\\' || c == ':') return false;
    if (c == '.' && i + 1 < length && name[i + 1] == '.') return false;
  }
  return true;
}

ScreenLayout ComputeScreenLayout(uint32_t width, uint32_t height) {
  ScreenLayout layout;
  if (width == 0 || height == 0) return layout;
  const float w = float(width), h = float(height);
  const float a = w / h;
  if (a >= 16.0f / 9.0f) {
    layout.scale = h / 1080.0f;
    layout.height = 1080.0f;
  } else if (a > 4.0f / 3.0f) {
    layout.scale = w / 1920.0f;
    layout.height = h / layout.scale;
  } else {
    layout.scale = w / 1920.0f;
    layout.height = 1440.0f;
  }
  layout.width = 1920.0f;
  layout.x = w / 2.0f;
  layout.y = h / 2.0f;
  return layout;
}

void ApplyMenuKeys(RemappedPadDevice* pad, const Database* database) {
  if (pad == nullptr || database == nullptr) return;
  const UserDataForSystem& keys = database->save_data().system_data.system;
  for (const auto& pair : kMenuKeyPairs) {
    if (pair[1] >= 4) pad->RemapButton(pair[0], keys.menu_keys[Database::kKeyDevicePad][pair[1]], false);
  }
  for (const auto& pair : kMenuKeyPairs) pad->AssignKey(pair[0], keys.menu_keys[Database::kKeyDeviceKeyboard][pair[1]], false);
}

void ApplyPhotoKeys(RemappedPadDevice* pad, const Database* database) {
  if (pad == nullptr || database == nullptr) return;
  const UserDataForSystem& keys = database->save_data().system_data.system;
  for (const auto& pair : kPhotoKeyPairs) pad->RemapButton(pair[0], keys.photo_keys[Database::kKeyDevicePad][pair[1]], false);
  for (const auto& pair : kPhotoKeyPairs) pad->AssignKey(pair[0], keys.photo_keys[Database::kKeyDeviceKeyboard][pair[1]], false);
}

UIPlayer* GetActiveScreen() {
  auto* ref = static_cast<ScriptModuleRef*>(GetActiveScriptOwner());
  if (ref == nullptr || ref->module == nullptr) return nullptr;
  return static_cast<UIPlayer*>(ref->module->GetUserData());
}

UIManager* GetPreloadingManager() {
  auto* ref = static_cast<ScriptModuleRef*>(GetActiveScriptOwner());
  if (ref == nullptr || ref->module == nullptr) return nullptr;
  return static_cast<UIManager*>(ref->module->GetUserData(kPreloadUserData));
}

// The function node.

UIManager::UIFunctionNode::UIFunctionNode(UIManager* manager, uint32_t view)
    : zk::GraphicsItem(4, ~uint64_t{0}, false), manager_(manager) {
  view_mask = 1u << view;
  SetEnabled(true);
  if (zk::EngineProxy* engine = zk::EngineProxy::Get()) list_ = engine->graphics_item_list();
  if (list_ != nullptr) zk::AddToSceneList(list_, this);
}

UIManager::UIFunctionNode::~UIFunctionNode() {
  if (list_ != nullptr) zk::RemoveFromSceneList(list_, this);
}

void UIManager::UIFunctionNode::AttachToSceneList(zk::GraphicsItemList* list) {
  if (list == list_) return;
  if (list_ != nullptr) zk::RemoveFromSceneList(list_, this);
  list_ = list;
  if (list_ != nullptr) zk::AddToSceneList(list_, this);
}

void UIManager::UIFunctionNode::Prepare(qor::gfx::CommandContext** context) { manager_->PrepareDraw(context); }

void UIManager::UIFunctionNode::Draw(qor::gfx::CommandContext** context) { manager_->renderer_.Render(context); }

// The manager.

void UIManager::SetRenderSizeSource(RenderSizeSource source) { g_render_size.store(source); }

void UIManager::CurrentRenderSize(uint32_t* width, uint32_t* height) {
  RenderSizeSource source = g_render_size.load();
  (source != nullptr ? source : EngineRenderSize)(width, height);
}

void UIManager::SetDatabase(Database* database) { g_database.store(database); }

Database* UIManager::CurrentDatabase() {
  if (Database* database = g_database.load()) return database;
  ScriptEngineLink* link = GetScriptEngineLink();
  return link != nullptr ? link->database() : nullptr;
}

UIManager::UIManager(ScriptManager* scripts, uint32_t kind, uint32_t capacity)
    : kind_(kind),
      scripts_(scripts),
      node_(this, kind + 1),
      renderer_(500, 200, 12, capacity, 500, zk::AllocatorAt(6)),
      pad_device_(qor::system::GetInputDevice(0)) {
  if (qor::gfxt::FontManager* fonts = qor::gfxt::FontManager::Get()) font_ = fonts->Find(kUIFontId);
  // Scripts get the system message's address ("get_system_message_data") and may pass it back.
  RegisterTextOwner(systemMessageText, sizeof(systemMessageText) / sizeof(systemMessageText[0]));
  pad_device_.SetEnabled(true);
  pad_device_.SetKeysEnabled(true);
  input_words_.pad = &pad_device_;
  for (const auto& key : kDefaultKeys) pad_device_.AssignKey(key[0], key[1], false);
  ApplyKeyConfiguration();
  input_device_word_zero_ = InputDeviceWordZero() ? 1 : 0;
  CurrentRenderSize(&screen_width_, &screen_height_);
}

UIManager::~UIManager() {
  UnregisterTextOwner(systemMessageText);
  for (UIPlayer* screen : screens_) DestroyScreen(screen);
  screens_.clear();
  ReleasePreloads();
  for (ScriptUIPopupOption* option : retired_options_) delete option;
  retired_options_.clear();
  if (font_ != nullptr) renderer_.DetachTextFonts();
  ScriptThreadCleanup();
}

bool UIManager::InputDeviceWordZero() const {
  const Database* database = CurrentDatabase();
  return database == nullptr || database->GetInputDeviceType() == 0;
}

void UIManager::SetFlags(uint32_t bits) {
  lock_.Enter();
  flags_ |= bits;
  lock_.Leave();
}

uint32_t UIManager::flags() {
  lock_.Enter();
  const uint32_t value = flags_;
  lock_.Leave();
  return value;
}

bool UIManager::IsInStack(const UIPlayer* screen) const {
  return screen != nullptr && std::find(screens_.begin(), screens_.end(), screen) != screens_.end();
}

UIPlayer* UIManager::OpenScreen(const char* name, uint32_t mode, uint32_t priority, UIPlayer* parent,
                                bool chain_root, bool input_lock) {
  if (!IsSafeScreenName(name)) return nullptr;
  if (input_lock) input_lock_ = 1;
  auto* screen = new UIPlayer(this, name, mode, priority, parent, chain_root);
  if (screens_.size() == screens_.capacity()) {
    const size_t capacity = screens_.empty() ? 8 : screens_.capacity() + screens_.capacity() / 2;
    screens_.reserve(std::max(capacity, screens_.size() + 1));
  }
  screens_.push_back(screen);
  return screen;
}

void UIManager::LatchInputWords() {
  input_words_.words[ext::ui::UIInputWords::kHeld] = pad_device_.buttons();
  input_words_.words[ext::ui::UIInputWords::kRepeat] = pad_device_.pressed_or_repeated();
  input_words_.words[ext::ui::UIInputWords::kPressed] = pad_device_.pressed();
}

void UIManager::Update(float frame_time, bool paused) {
  // The screen array belongs to the game thread (the thread that made the manager).
  assert(std::this_thread::get_id() == game_thread_);
  const size_t n = screens_.size();
  pad_device_.Update();
  LatchInputWords();

  uint32_t width = 0, height = 0;
  CurrentRenderSize(&width, &height);
  if (width != screen_width_ || height != screen_height_) {
    for (UIPlayer* screen : screens_) screen->Relayout(width, height);
    screen_width_ = width, screen_height_ = height;
  }

  const uint8_t word_zero = InputDeviceWordZero() ? 1 : 0;
  if (word_zero != input_device_word_zero_) {
    for (UIPlayer* screen : screens_) {
      if (screen->created()) screen->RefreshButtonDisplay();
    }
    input_device_word_zero_ = word_zero;
  }

  if ((flags() & kCreateNew) != 0 && AreScreensReady() && AreScreenMotionsFinished(paused)) {
    for (UIPlayer* screen : screens_) {
      if (screen->loaded() && !screen->created()) screen->Create(nullptr);
    }
    ScriptThreadCleanup();
    input_lock_ = 0;
    lock_.Enter();
    flags_ &= ~kCreateNew;
    lock_.Leave();
  }

  if ((flags() & kScreenChanged) != 0 && AreScreensReady() && AreScreenMotionsFinished(paused) &&
      std::all_of(screens_.begin(), screens_.end(), [](const UIPlayer* s) { return s->state() == UIPlayer::kOpen; })) {
    CreateLoadedScreens(nullptr);
    lock_.Enter();
    flags_ = (flags_ & ~kScreenChanged) | kHandOverClosed;
    lock_.Leave();
  }

  // Indexed: the requests below may append, and screens appended here wait a frame.
  for (size_t i = 0; i < n && i < screens_.size(); ++i) screens_[i]->Update(frame_time, paused);

  if ((flags() & kRequestsPending) != 0) RunRequests();
  if ((flags() & kHandOverClosed) != 0) HandOverClosed();
  if (preload_pending_.load(std::memory_order_acquire) != 0) RunPreloadStep();
}

void UIManager::RunRequests() {
  const size_t count = screens_.size();
  for (size_t i = 0; i < count; ++i) {
    UIPlayer* screen = screens_[i];
    if (screen->popup_request_[0] != '\0') {
      char name[kScreenNameCapacity];
      std::memcpy(name, screen->popup_request_, sizeof(name));
      const bool suspend = screen->popup_suspends_chain_ != 0;
      screen->popup_request_[0] = '\0';
      screen->popup_suspends_chain_ = 0;
      OpenScreen(name, screen->mode_, screen->priority_ + 0x1000000u, screen, suspend, false);
      if (input_lock_ == 0) SetFlags(kCreateNew);
    } else if (screen->change_request_[0] != '\0') {
      char name[kScreenNameCapacity];
      std::memcpy(name, screen->change_request_, sizeof(name));
      screen->change_request_[0] = '\0';
      UIPlayer* parent = screen->parent_;
      screen->parent_ = nullptr;
      OpenScreen(name, screen->mode_, screen->priority_, parent, screen->chain_root_ != 0, false);
      SetFlags(kScreenChanged);
    }
  }
  lock_.Enter();
  flags_ &= ~kRequestsPending;
  lock_.Leave();
}

void UIManager::HandOverClosed() {
  for (UIPlayer* screen : screens_) {
    if (screen->state_ != UIPlayer::kClosed || screen->close_requested_ != 0) continue;
    if (IsInStack(screen->parent_)) {
      std::memcpy(screen->parent_->resume_name_, screen->name_, kScreenNameCapacity);
      screen->parent_->resume_delay_ = 1;
    }
    screen->close_requested_ = 1;
  }
  lock_.Enter();
  flags_ &= ~kHandOverClosed;
  lock_.Leave();
}

void UIManager::DestroyScreen(UIPlayer* screen) {
  screen->Destroy();
  delete screen;
}

void UIManager::PrepareDraw(qor::gfx::CommandContext** context) {
  assert(std::this_thread::get_id() == game_thread_);
  for (UIPlayer* screen : screens_) screen->ReleaseMarkedTextures();
  renderer_.BeginFrame();
  renderer_.PrepareMeshes(context);
  if ((flags() & kRemoveMarked) == 0) return;
  std::vector<UIPlayer*> removed;
  auto end = std::stable_partition(screens_.begin(), screens_.end(), [](const UIPlayer* s) { return !s->remove_marked(); });
  removed.assign(end, screens_.end());
  screens_.erase(end, screens_.end());
  for (UIPlayer* screen : removed) DestroyScreen(screen);
  lock_.Enter();
  flags_ &= ~kRemoveMarked;
  lock_.Leave();
  ScriptThreadCleanup();
}

bool UIManager::IsTopScreen(const char* name, bool require_open) const {
  const UIPlayer* top = GetTopScreen();
  if (top == nullptr || name == nullptr || std::strcmp(top->name(), name) != 0) return false;
  return !require_open || top->state() == UIPlayer::kOpen;
}

bool UIManager::AreScreensReady() const {
  return std::all_of(screens_.begin(), screens_.end(), [](const UIPlayer* s) { return s->loaded(); });
}

bool UIManager::AreScreenMotionsFinished(bool ignore_hud) const {
  for (const UIPlayer* screen : screens_) {
    if (ignore_hud && screen->mode() == UIPlayer::kHud) continue;
    if (screen->root() != nullptr && !screen->root()->AllMotionsFinished(true, true)) return false;
  }
  return true;
}

void UIManager::CreateLoadedScreens(const char* entry) {
  for (size_t i = 0; i < screens_.size(); ++i) {
    UIPlayer* screen = screens_[i];
    if (screen->loaded() && !screen->created()) screen->Create(entry);
  }
  ScriptThreadCleanup();
  input_lock_ = 0;
}

void UIManager::CloseAllScreens() {
  for (UIPlayer* screen : screens_) screen->close_requested_ = 1;
}

void UIManager::CloseScreensOfMode(uint32_t mode) {
  for (UIPlayer* screen : screens_) {
    if (screen->mode() == mode) screen->close_requested_ = 1;
  }
}

void UIManager::SendPauseEvent(const char* name, bool a, bool b, bool c) {
  for (UIPlayer* screen : screens_) {
    if (name != nullptr && std::strcmp(screen->name(), name) == 0) {
      screen->RunEntry("on_pause", a, b, c);
      return;
    }
  }
}

void UIManager::RefreshButtonDisplay(const char* name) {
  for (UIPlayer* screen : screens_) {
    if (name != nullptr && std::strcmp(screen->name(), name) == 0) {
      if (screen->created()) screen->RefreshButtonDisplay();
      return;
    }
  }
}

void UIManager::SetScreensShown(bool shown) {
  for (UIPlayer* screen : screens_) {
    screen->shown_ = shown ? 1 : 0;
    if (screen->root() != nullptr) screen->root()->SetDraw(shown);
  }
}

void UIManager::ApplyKeyConfiguration() {
  ApplyMenuKeys(&pad_device_, CurrentDatabase());
  if (ScriptEngineLink* link = GetScriptEngineLink()) link->RefreshButtonIconTextures();
}

void UIManager::SetUIEffectsPaused(bool paused) {
  ScriptEngineLink* link = GetScriptEngineLink();
  EffectService* effects = link != nullptr ? link->effect_service() : nullptr;
  if (effects == nullptr) return;
  if (paused) {
    effects->PauseByGroupMask(kUIEffectGroupMask, 0.0f);
    effects->HideByGroupMask(kUIEffectGroupMask);
  } else {
    effects->ShowByGroupMask(kUIEffectGroupMask);
    effects->ResumeByGroupMask(kUIEffectGroupMask, 0.0f);
  }
}

}  // namespace app::system
