#pragma once
// Tests of the interactive controls: the landed input devices with a scripted mouse, the
// UI input words, and one frame of a screen (devices, update, input).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics_device/graphics_device.h"
#include "platform/input_devices.h"
#include "ui/controls/button_control.h"
#include "ui/controls/control_tree.h"
#include "ui/controls/input_capture.h"
#include "ui/controls/ui_input_words.h"
#include "ui/controls_test_support.h"

namespace ui_test {

inline qor::system::MouseRawState g_mouse_raw;
inline void ReadScriptedMouse(qor::system::MouseState*, qor::system::MouseRawState* raw) { *raw = g_mouse_raw; }

// Records button events as "label:event:input".
struct EventLog {
  std::vector<std::string> lines;
  ext::ui::ButtonCallback Callback() {
    return ext::ui::ButtonCallback([this](ext::ui::ButtonControl* b, ext::ui::ButtonEvent e, ext::ui::ButtonInput i) {
      static const char* kEvents[] = {"Decide", "Decided", "Focus", "TouchDown", "TouchCancel", "Rejected"};
      lines.push_back(std::string(b->GetLabel()) + ":" + kEvents[uint32_t(e)] + ":" + std::to_string(uint32_t(i)));
    });
  }
  std::string Take() {
    std::string out;
    for (auto& l : lines) out += (out.empty() ? "" : " ") + l;
    lines.clear();
    return out;
  }
};

class InteractiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_w_ = qor::gfx::Gfx().back_buffer.width, saved_h_ = qor::gfx::Gfx().back_buffer.height;
    qor::gfx::Gfx().back_buffer.width = 1280, qor::gfx::Gfx().back_buffer.height = 720;
    qor::system::CreateInputDevices();
    g_mouse_raw = {};
    g_mouse_raw.x = g_mouse_raw.y = -1000;
    qor::system::GetMouseState(0)->SetCustomReader(&ReadScriptedMouse);
    ext::ui::ReleaseInputCapture(true);
  }
  void TearDown() override {
    if (root_ != nullptr) ext::ui::DestroyChildren(root_);
    ext::ui::ReleaseInputCapture(true);
    qor::system::ReleaseInputDevices();
    qor::gfx::Gfx().back_buffer.width = saved_w_, qor::gfx::Gfx().back_buffer.height = saved_h_;
  }

  ext::ui::BaseControl* Root() {
    if (root_ == nullptr) {
      root_ = ext::ui::CreateControl(0, 0, nullptr, nullptr, &alloc_);
      root_->SetSize({1280, 720});
    }
    return root_;
  }
  template <typename T>
  T* Add(uint32_t type, ext::ui::BaseControl* parent) {
    auto* c = dynamic_cast<T*>(ext::ui::CreateControl(type, 0, nullptr, &words_, &alloc_));
    ext::ui::ScriptUIAppendChild(parent, c);
    return c;
  }
  ext::ui::ButtonControl* AddButton(const char* label, float x, float y, ext::ui::BaseControl* parent = nullptr) {
    auto* b = Add<ext::ui::ButtonControl>(1, parent != nullptr ? parent : Root());
    b->SetLabel(label);
    b->SetFlagsB(ext::ui::ButtonControl::kHitFollowsSize, true);
    b->SetSize({100, 40});
    b->SetTrans({x, y});
    b->SetButtonCallback(log_.Callback());
    return b;
  }

  // Pad words for the next frame: held, repeat, pressed.
  void Pad(uint32_t held, uint32_t repeat, uint32_t pressed) {
    words_.words[13] = held, words_.words[14] = repeat, words_.words[15] = pressed;
  }
  void Tap(uint32_t bits) { Pad(bits, bits, bits); }
  void Mouse(int x, int y, uint32_t buttons, int wheel = 0) {
    g_mouse_raw.x = int16_t(x), g_mouse_raw.y = int16_t(y), g_mouse_raw.buttons = buttons, g_mouse_raw.wheel = wheel;
  }
  // One frame: devices, the tree's update, then its input; the pad words last one frame.
  void Frame(int n = 1) {
    for (int k = 0; k < n; ++k) {
      qor::system::MouseState* m = qor::system::GetMouseState(0);
      m->Poll();
      m->Latch();
      ext::ui::UpdateTree(Root(), 1.0f);
      ext::ui::DispatchInputTree(Root(), 1.0f);
      Pad(0, 0, 0);
    }
  }

  CountingAllocator alloc_;
  ext::ui::UIInputWords words_;
  ext::ui::BaseControl* root_ = nullptr;
  EventLog log_;
  uint32_t saved_w_ = 0, saved_h_ = 0;
};

}  // namespace ui_test
