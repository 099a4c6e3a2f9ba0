#pragma once
// A user-interface manager over compiled screen scripts on a small disc, with the reference
// device bound and a render size the test sets: frames, opening a menu, reading a
// screen's "trace" global.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/items/graphics_item_list.h"
#include "formats/qmsg_writer.h"
#include "formats/qtex_writer.h"
#include "script/script_interfaces.h"
#include "script/ui/ui_manager.h"
#include "script_disc.h"
#include "ui/drawn_test_support.h"

namespace script_test {

using app::system::UIManager;
using app::system::UIPlayer;

inline uint32_t g_width = 1920, g_height = 1080;
inline void TestRenderSize(uint32_t* w, uint32_t* h) { *w = g_width, *h = g_height; }

// The reference device with the disc's shader sets, bound for a test as the drawn-control
// tests bind it, with a game and a render context; at the end no device object may be left.
class DeviceScope : public ui_test::DrawnTest {
 public:
  void Bind() { SetUp(); }
  void Unbind() { TearDown(); }
  qor::gfx::CommandContext* game() { return &game_; }
  qor::gfx::CommandContext* render() { return &render_; }
  void ReplayAll() { Replay(); }
  std::vector<host::gpu::CapturedCall> TakeDraws() { return Draws(); }
  void TestBody() override {}
};

class UIManagerTest : public script_test::ScriptDiscFixture {
 protected:
  void SetUp() override {
    device_.Bind();
    for (const char* name : {"TestMenu", "TestPopup", "TestHud", "TestPreload", "TestNodes", "TestTypes"}) {
      const std::vector<uint8_t> bytes = script_test::FixtureByteCode(name);
      ASSERT_FALSE(bytes.empty()) << name;
      Place(name, bytes, &bytes);
    }
    formats::QmsgWriter table(1);
    table.Set(0x10, 0, {u"Hello", u"World"});
    ASSERT_TRUE(disc_.Write("ui/message/menu_text.qmsg", table.Build()));
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(formats::CompileQtexManifest("width 4\nheight 4\nmips 1\n", &image, &error)) << error;
    ASSERT_TRUE(disc_.Write("textures/ui/0000abcd.qtex", image));
    g_width = 1920, g_height = 1080;
    UIManager::SetRenderSizeSource(&TestRenderSize);
    Start();
    // The program's interface, as the game registers it: screen scripts use "ui_node".
    ASSERT_GE(app::system::RegisterScriptInterfaces(scripts_->engine()), 0);
    context_ = device_.game();
  }
  void TearDown() override {
    ui_.reset();
    UIManager::SetRenderSizeSource(nullptr);
    UIManager::SetDatabase(nullptr);
    ScriptDiscFixture::TearDown();
    device_.Unbind();
  }
  void Make(uint32_t kind = 1) { ui_ = std::make_unique<UIManager>(scripts_.get(), kind, 400); }
  // One frame of the game thread: assets, scripts, the manager, then its prepare step.
  // The function node's prepare step runs on the game context and its draw on the render
  // context, as the scene list runs them; both are then performed.
  void Tick(bool paused = false, bool capture = false) {
    Frame();
    ui_->Update(1.0f, paused);
    UIManager::UIFunctionNode* node = ui_->function_node();
    if (list_ != nullptr) {
      zk::PrepareGraphicsItems(list_, &context_);
    } else {
      node->Prepare(&context_);
    }
    host::gpu::testing::SetCapture(capture);
    qor::gfx::CommandContext* render = device_.render();
    if (list_ != nullptr) {
      zk::DrawGraphicsItemStage(list_, &render, node->stage(), node->view_mask);
    } else {
      node->Draw(&render);
    }
    device_.ReplayAll();
    host::gpu::testing::SetCapture(false);
    ++frame_;
  }
  bool TickUntil(const std::function<bool()>& done, int frames = 200000) {
    for (int i = 0; i < frames; ++i) {
      Tick();
      if (done()) return true;
      qor::async::Sleep(0);
    }
    return false;
  }
  static std::string Trace(const UIPlayer* screen) {
    if (screen == nullptr || screen->module_ref() == nullptr || screen->module_ref()->module == nullptr) return "";
    AngelScript::asIScriptModule* m = screen->module_ref()->module;
    const int index = m->GetGlobalVarIndexByName("trace");
    return index < 0 ? "" : *static_cast<std::string*>(m->GetAddressOfGlobalVar(index));
  }
  UIPlayer* OpenMenu(const char* name = "TestMenu", uint32_t mode = 0) {
    UIPlayer* screen = ui_->OpenScreen(name, mode, 0x10000000, nullptr, true, false);
    EXPECT_NE(screen, nullptr);
    EXPECT_TRUE(TickUntil([this] { return ui_->AreScreensReady(); }));
    ui_->CreateLoadedScreens(nullptr);
    return screen;
  }

  DeviceScope device_;
  qor::gfx::CommandContext* context_ = nullptr;
  zk::GraphicsItemList* list_ = nullptr;  // set: frames run through this scene list
  std::unique_ptr<UIManager> ui_;
  int frame_ = 0;
};

}  // namespace script_test
