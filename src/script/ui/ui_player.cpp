// A screen: its load steps, creation, per-frame update, requests, input chain and
// destruction. Game thread.
#include <cassert>
#include <cstring>
#include <string>

#include "engine/assets/asset_manager.h"
#include "engine/assets/data_path.h"
#include "engine/core/engine_heaps.h"
#include "platform/input_devices.h"
#include "runtime/name_hash.h"
#include "script/event/script_links.h"
#include "script/ui/script_popup_option.h"
#include "script/ui/script_text_pointers.h"
#include "script/ui/script_ui_node.h"
#include "script/ui/ui_manager.h"
#include "ui/controls/base_control.h"
#include "ui/controls/button_control.h"
#include "ui/controls/control_tree.h"
#include "ui/controls/cursor_links.h"
#include "ui/controls/input_capture.h"
#include "ui/drawn/text_control.h"

namespace app::system {

using namespace AngelScript;

namespace {

void CopyName(char (&out)[kScreenNameCapacity], const char* name) {
  std::strncpy(out, name, kScreenNameCapacity - 1);
  out[kScreenNameCapacity - 1] = '\0';
}

bool InTree(const ext::ui::BaseControl* control, const ext::ui::BaseControl* root) {
  for (const ext::ui::BaseControl* c = control; c != nullptr; c = c->Up()) {
    if (c == root) return true;
  }
  return false;
}

}  // namespace

UIPlayer::UIPlayer(UIManager* manager, const char* name, uint32_t mode, uint32_t priority, UIPlayer* parent,
                   bool chain_root)
    : manager_(manager), parent_(parent), mode_(mode), priority_(priority), chain_root_(chain_root ? 1 : 0) {
  CopyName(name_, name);
  if (ScriptManager* scripts = manager_->scripts()) {
    const std::string path = std::string(name_) + ".asb";
    scripts->AddModule(kUIScriptFolder, path.c_str(), name_);
  }
  if (mode_ == kOwnPad) {
    pad_device_ = new RemappedPadDevice(qor::system::GetInputDevice(0));
    pad_device_->SetEnabled(true);
    pad_device_->SetKeysEnabled(true);
    ApplyPhotoKeys(pad_device_, UIManager::CurrentDatabase());
    own_words_ = new ext::ui::UIInputWords;
    own_words_->pad = pad_device_;
  }
}

UIPlayer::~UIPlayer() {
  Destroy();
  delete pad_device_;
  delete own_words_;
}

void UIPlayer::Destroy() {
  if (module_ != nullptr) RunEntry("on_destroy");
  // Controls of this screen that scripts still hold outside any tree go with the tree.
  DestroyUnattachedControls(this);
  if (root_ != nullptr) {
    ext::ui::DestroyChildren(root_);
    root_ = nullptr;
  }
  if (root_node_ != nullptr) root_node_->Release();
  root_node_ = nullptr;
  ForgetMessageTexts(this);
  DestroyPopupOption();
  if (update_function_.function != nullptr || update_function_.context != nullptr) UnbindScriptFunction(&update_function_);
  // The module may go with its last user: forget it first.
  if (module_ != nullptr) {
    if (module_->module != nullptr && module_->module->GetUserData() == this) module_->module->SetUserData(nullptr);
    delete module_;
    module_ = nullptr;
  }
  if (name_[0] != '\0') {
    if (ScriptManager* scripts = manager_->scripts()) scripts->ReleaseModule(name_);
    name_[0] = '\0';
  }
  DestroyTextures();
  ReleaseMessageTable();
  if (language_font_active_ != 0) {
    if (ScriptEngineLink* link = GetScriptEngineLink()) link->ReleaseLanguageFont(kLanguageFontId);
    language_font_active_ = 0;
  }
  loaded_ = 0;
  late_textures_pending_ = 0;
}

ScriptUIPopupOption* UIPlayer::CreatePopupOption(uint32_t int_count, uint32_t float_count, uint32_t text_count) {
  if (popup_option_ == nullptr) popup_option_ = new ScriptUIPopupOption(int_count, float_count, text_count);
  return popup_option_;
}

void UIPlayer::DestroyPopupOption() {
  if (popup_option_ == nullptr) return;
  popup_option_->Empty();
  manager_->RetirePopupOption(popup_option_);
  popup_option_ = nullptr;
}

ScriptUIPopupOption* UIPlayer::GetParentPopupOption() const {
  return parent_ != nullptr && manager_->IsInStack(parent_) ? parent_->popup_option_ : nullptr;
}

void UIPlayer::RunEntry(const char* entry) {
  asIScriptContext* context = PrepareScriptFunction(module_, entry);
  if (context != nullptr) ExecuteScriptContext(&context);
}

void UIPlayer::RunCreateEntry(const char* entry) {
  asIScriptContext* context = PrepareScriptFunction(module_, entry);
  if (context == nullptr) return;
  if (context->GetFunction()->GetParamCount() >= 1) context->SetArgObject(0, root_node_);
  ExecuteScriptContext(&context);
}

const ext::ui::UIInputWords* UIPlayer::input_words() const {
  return own_words_ != nullptr ? own_words_ : manager_->input_words();
}

void UIPlayer::RunEntry(const char* entry, const char* text) {
  asIScriptContext* context = PrepareScriptFunction(module_, entry);
  if (context == nullptr) return;
  std::string value(text != nullptr ? text : "");
  if (context->GetFunction()->GetParamCount() >= 1) context->SetArgObject(0, &value);
  ExecuteScriptContext(&context);
}

void UIPlayer::RunEntry(const char* entry, bool a, bool b, bool c) {
  asIScriptContext* context = PrepareScriptFunction(module_, entry);
  if (context == nullptr) return;
  const asUINT count = context->GetFunction()->GetParamCount();
  const bool values[3] = {a, b, c};
  for (asUINT i = 0; i < count && i < 3; ++i) context->SetArgByte(i, values[i] ? 1 : 0);
  ExecuteScriptContext(&context);
}

void UIPlayer::OnButtonEvent(ext::ui::BaseControl* button, uint32_t event, uint32_t input) {
  const char* entry = event == uint32_t(ext::ui::ButtonEvent::kDecided) ? "on_decided"
                      : event == uint32_t(ext::ui::ButtonEvent::kFocus) ? "on_focus"
                                                                          : nullptr;
  if (entry == nullptr || button == nullptr) return;
  asIScriptContext* context = PrepareScriptFunction(module_, entry);
  if (context == nullptr) return;
  const auto* parts = dynamic_cast<const ext::ui::ControlParts*>(button);
  std::string label(parts != nullptr && parts->GetLabel() != nullptr ? parts->GetLabel() : "");
  const asUINT count = context->GetFunction()->GetParamCount();
  if (count >= 1) context->SetArgObject(0, &label);
  if (count >= 2) context->SetArgDWord(1, uint32_t(button->id()));
  if (count >= 3 && event == uint32_t(ext::ui::ButtonEvent::kFocus)) context->SetArgDWord(2, input);
  ExecuteScriptContext(&context);
}

void UIPlayer::set_update_function(const char* name) {
  if (update_function_.context != nullptr) UnbindScriptFunction(&update_function_);
  BindScriptFunction(module_, &update_function_, name);
}

// Requests.

void UIPlayer::RequestExit() {
  if (state_ != kOpen) return;
  state_ = kRequested;
  input_enabled_ = 0;
}

bool UIPlayer::RequestChange(const char* name) {
  if (state_ != kOpen || !IsSafeScreenName(name)) return false;
  CopyName(change_request_, name);
  state_ = kRequested;
  input_enabled_ = 0;
  manager_->SetFlags(UIManager::kRequestsPending);
  return true;
}

bool UIPlayer::RequestPopup(const char* name, bool suspend) {
  if (state_ != kOpen || !IsSafeScreenName(name)) return false;
  CopyName(popup_request_, name);
  popup_suspends_chain_ = suspend ? 1 : 0;
  manager_->SetFlags(UIManager::kRequestsPending);
  SuspendInputChain(suspend);
  return true;
}

void UIPlayer::SetInput(bool enabled) {
  if (opening_ != 0) {
    input_after_opening_ = enabled ? 1 : 0;
  } else {
    input_enabled_ = enabled ? 1 : 0;
  }
}

bool UIPlayer::ParentInStack(const UIPlayer* parent) const { return manager_->IsInStack(parent); }

void UIPlayer::SuspendInputChain(bool suspend) {
  saved_input_ = input_enabled_;
  if (!suspend) return;
  input_enabled_ = 0;
  for (UIPlayer* screen = this; screen->chain_root_ == 0;) {
    UIPlayer* parent = screen->parent_;
    if (parent == nullptr || !ParentInStack(parent)) break;
    parent->saved_input_ = parent->input_enabled_;
    parent->input_enabled_ = 0;
    screen = parent;
  }
}

void UIPlayer::RestoreInputChain() {
  input_enabled_ = saved_input_;
  for (UIPlayer* screen = this; screen->chain_root_ == 0;) {
    UIPlayer* parent = screen->parent_;
    if (parent == nullptr || !ParentInStack(parent)) break;
    parent->input_enabled_ = parent->saved_input_;
    screen = parent;
  }
}

// Layout.

void UIPlayer::Relayout(uint32_t width, uint32_t height) {
  if (root_ == nullptr) return;
  const ScreenLayout layout = ComputeScreenLayout(width, height);
  root_->SetScale({layout.scale, layout.scale});
  root_->SetSize({layout.width, layout.height});
  root_->SetTrans({layout.x, layout.y});
}

void UIPlayer::RefreshButtonDisplay() {
  ext::ui::ForEach(root_, [](ext::ui::BaseControl* control) {
    if (control->type() == uint32_t(ext::ui::ControlType::kText)) {
      static_cast<ext::ui::TextControl*>(control)->Reapply(true, true);
    }
  });
  RunEntry("update_button_display");
}

// Loading.

bool UIPlayer::RunLoadStep() {
  switch (load_step_) {
    case 0: {
      ScriptManager* scripts = manager_->scripts();
      if (scripts == nullptr || !scripts->IsModuleReady(name_)) return false;
      module_ = new ScriptModuleRef;
      module_->module = scripts->engine()->GetModule(name_, asGM_ONLY_IF_EXISTS);
      if (module_->module != nullptr) module_->module->SetUserData(this);
      // A screen is its script: one whose file did not load ends the run with it named.
      if (module_->module == nullptr) EndRunOnFailedModule(scripts, name_);
      RunEntry("on_load");
      return true;
    }
    case 1:
      return CreatePendingTextures();
    case 2:
      return !IsMessageTableLoading();
    case 3: {
      ScriptEngineLink* link = GetScriptEngineLink();
      return link == nullptr || !link->IsLanguageFontBusy();
    }
    default:
      return true;
  }
}

void UIPlayer::AdvanceLoadStep() {
  if (load_step_ == 0 && !textures_.empty()) {
    load_step_ = 1;
    return;
  }
  if (load_step_ <= 1) {
    late_textures_pending_ = 0;
    if (message_requested_) {
      load_step_ = 2;
      return;
    }
  }
  if (load_step_ <= 2 && language_font_active_ != 0) {
    load_step_ = 3;
    return;
  }
  load_step_ = 4;
  loaded_ = 1;
}

// Creation and update.

void UIPlayer::Create(const char* entry) {
  if (root_ != nullptr) {
    ext::ui::DestroyChildren(root_);
    root_ = nullptr;
  }
  root_ = ext::ui::CreateControl(uint32_t(ext::ui::ControlType::kNull), 0, manager_->renderer(),
                                 own_words_ != nullptr ? own_words_ : manager_->input_words(), zk::AllocatorAt(6));
  if (root_ != nullptr) root_->SetName("root");
  if (root_node_ != nullptr) root_node_->Release();
  root_node_ = root_ != nullptr ? new ScriptUINodeRoot(root_) : nullptr;
  uint32_t width = 0, height = 0;
  UIManager::CurrentRenderSize(&width, &height);
  Relayout(width, height);
  // The entry receives the root's script node ("void on_create(ui_node@)"); an entry
  // declared without it is run without arguments.
  RunCreateEntry(entry != nullptr ? entry : "on_create");
  if (root_ != nullptr) {
    ext::ui::SetButtonCallbackRecursive(
        root_, ext::ui::ButtonCallback([this](ext::ui::ButtonControl* button, ext::ui::ButtonEvent event,
                                              ext::ui::ButtonInput input) {
          OnButtonEvent(button, uint32_t(event), uint32_t(input));
        }));
    ext::ui::AssignDrawPriorities(root_, priority_, false, true);
    ext::ui::BuildCursorLinks(root_, default_focus_ == 0);
    root_->SetDraw(shown_ != 0);
  }
  created_ = 1;
  for (UITextureRecord& record : textures_) {
    if (record.pending == 0 && record.handle != 0) ReleaseTextureRecord(record);
  }
  if (mode_ != kHud && root_ != nullptr) {
    root_->PlayMotionRecursive(2, 0);
    input_after_opening_ = input_enabled_;
    input_enabled_ = 0;
    opening_ = 1;
  }
  RunEntry("on_create_end");
}

void UIPlayer::Update(float frame_time, bool paused) {
  if (close_requested_ != 0) {
    if (loaded_ != 0 && created_ != 0 && root_ != nullptr) {
      root_->SetDraw(false);
      ext::ui::UpdateTree(root_, frame_time);
    }
    remove_marked_ = 1;
    manager_->SetFlags(UIManager::kRemoveMarked);
    return;
  }
  if (shown_ == 0) {
    if (root_ == nullptr || !root_->visible()) return;
  } else if (mode_ == kHud && paused) {
    // A paused field screen reads no input, so a press one of its controls captured can
    // never end there: the capture is let go, or no screen above would take input again.
    if (root_ != nullptr) {
      if (InTree(ext::ui::s_captureControl, root_)) ext::ui::s_captureControl = nullptr;
      if (InTree(ext::ui::s_touchCapture, root_)) ext::ui::s_touchCapture = nullptr;
      if (InTree(ext::ui::s_padMoveCapture, root_)) ext::ui::s_padMoveCapture = nullptr;
    }
    return;
  }
  if (loaded_ != 0) {
    if (created_ != 0) UpdateCreated(frame_time);
    return;
  }
  while (loaded_ == 0 && RunLoadStep()) {
    const uint32_t before = load_step_;
    AdvanceLoadStep();
    if (load_step_ == before) break;
  }
}

void UIPlayer::UpdateCreated(float frame_time) {
  if (late_textures_pending_ != 0 && CreatePendingTextures()) late_textures_pending_ = 0;
  if (opening_ != 0 && root_ != nullptr && root_->visible() && root_->AllMotionsFinished(true, true)) {
    input_enabled_ = input_after_opening_;
    opening_ = 0;
  }
  if (resume_name_[0] != '\0') {
    if (resume_delay_ == 0) {
      RestoreInputChain();
      char name[kScreenNameCapacity];
      std::memcpy(name, resume_name_, sizeof(name));
      resume_name_[0] = '\0';
      RunEntry("on_resume", name);
    } else {
      resume_delay_ = 0;
    }
  }
  if (pad_device_ != nullptr) {
    pad_device_->Update();
    own_words_->words[ext::ui::UIInputWords::kHeld] = pad_device_->buttons();
    own_words_->words[ext::ui::UIInputWords::kRepeat] = pad_device_->pressed_or_repeated();
    own_words_->words[ext::ui::UIInputWords::kPressed] = pad_device_->pressed();
  }
  if (update_function_.function != nullptr && update_function_.context != nullptr) {
    if (update_function_.context->Prepare(update_function_.function) >= 0) update_function_.context->Execute();
  }
  if (state_ == kRequested) {
    if (root_ == nullptr || mode_ == kHud) {
      state_ = kClosed;
    } else {
      root_->PlayMotionRecursive(4, 0);
      state_ = kClosing;
    }
  }
  if (state_ == kClosing && root_ != nullptr) {
    if (root_->AllMotionsFinished(true, true)) {
      state_ = kClosed;
      if (ext::ui::s_currentButton != nullptr && InTree(ext::ui::s_currentButton, root_) &&
          ext::ui::s_currentButton->IsButton()) {
        static_cast<ext::ui::ButtonControl*>(ext::ui::s_currentButton)->RequestUnfocus(ext::ui::ButtonInput::kInternal);
      }
      manager_->SetFlags(UIManager::kHandOverClosed);
    }
  } else if (state_ == kClosed) {
    manager_->SetFlags(UIManager::kHandOverClosed);
  }
  if (root_ != nullptr) {
    ext::ui::UpdateTree(root_, frame_time);
    if (input_enabled_ != 0) ext::ui::DispatchInputTree(root_, frame_time);
  }
}

}  // namespace app::system
