// The user-interface manager over compiled screen scripts on a small disc: layout, the
// screen life (loading, creation, popups, changes, closing, resume), HUD screens while
// paused, the input-device word, textures, message tables, preloads and unsafe names.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/asset_manager.h"
#include "fake_script_engine_link.h"
#include "ui_screen_fixture.h"
#include "ui/controls/input_capture.h"
#include "ui/drawn_test_support.h"
#include "ui/drawn/picture_control.h"
#include "formats/qmsg_writer.h"
#include "formats/qtex_writer.h"
#include "engine/items/graphics_item_list.h"
#include "game_data/database.h"
#include "runtime/memory/allocator.h"
#include "runtime/name_hash.h"
#include "script/script_interfaces.h"
#include "script/ui/script_ui_node.h"
#include "script/ui/ui_manager.h"
#include "ui/controls/input_capture.h"
#include "script_disc.h"
#include "ui/controls/base_control.h"
#include "ui/controls/button_control.h"
#include "ui/controls/list_control.h"
#include "ui/drawn/text_control.h"
#include "ui/text/text_object.h"

namespace {

using app::system::ComputeScreenLayout;
using app::system::UIManager;
using app::system::UIPlayer;
using script_test::g_height;
using script_test::g_width;
using script_test::UIManagerTest;


TEST(ScreenLayoutTest, RootFollowsTheAspectRatio) {
  struct Row {
    uint32_t w, h;
    float scale, height;
  };
  const Row rows[] = {
      {1920, 1080, 1.0f, 1080.0f},               // 16:9 exactly: height-based
      {1280, 720, 720.0f / 1080.0f, 1080.0f},    // 16:9 smaller
      {2560, 1080, 1.0f, 1080.0f},               // 21:9: height-based
      {1920, 1200, 1.0f, 1200.0f},               // 16:10: width-based, taller root
      {1440, 1080, 0.75f, 1440.0f},              // 4:3 exactly
      {1280, 1024, 1280.0f / 1920.0f, 1440.0f},  // 5:4
  };
  for (const Row& r : rows) {
    const app::system::ScreenLayout l = ComputeScreenLayout(r.w, r.h);
    EXPECT_FLOAT_EQ(l.scale, r.scale) << r.w << "x" << r.h;
    EXPECT_FLOAT_EQ(l.width, 1920.0f) << r.w << "x" << r.h;
    EXPECT_NEAR(l.height, r.height, 1e-3) << r.w << "x" << r.h;
    EXPECT_FLOAT_EQ(l.x, r.w / 2.0f);
    EXPECT_FLOAT_EQ(l.y, r.h / 2.0f);
  }
}

TEST(ScreenNameTest, UnsafeNamesAreRefused) {
  const struct {
    const char* name;
    bool safe;
  } rows[] = {
      {"TestMenu", true},    {"", false},           {"../TestMenu", false}, {"a/b", false},
      {"a\\b", false},       {"c:menu", false},     {"a..b", false},        {"a.b", true},
      {"0123456789012345678901234567890", true},  // 31
      {"01234567890123456789012345678901", false},  // 32
  };
  for (const auto& r : rows) EXPECT_EQ(app::system::IsSafeScreenName(r.name), r.safe) << r.name;
  EXPECT_FALSE(app::system::IsSafeScreenName(nullptr));
  EXPECT_TRUE(app::system::IsSafeScreenName("01234567890123456789012", app::system::kPreloadNameMax));
  EXPECT_FALSE(app::system::IsSafeScreenName("012345678901234567890123", app::system::kPreloadNameMax));
}


TEST_F(UIManagerTest, ScreenLoadsCreatesAndLaysOutItsRoot) {
  Make();
  UIPlayer* menu = OpenMenu();
  ASSERT_TRUE(menu->created());
  EXPECT_EQ(Trace(menu), "load;create;create_end;");
  ASSERT_NE(menu->root(), nullptr);
  EXPECT_STREQ(menu->root()->name(), "root");
  EXPECT_FLOAT_EQ(menu->root()->trans().x, 960.0f);
  // Menus hold input back while the opening motion plays; no motion is set, so the next
  // update lets it through.
  EXPECT_FALSE(menu->input_enabled());
  EXPECT_TRUE(menu->opening());
  Tick();  // the first tree update makes the root visible
  EXPECT_FALSE(menu->input_enabled());
  Tick();
  EXPECT_TRUE(menu->input_enabled());
  EXPECT_FALSE(menu->opening());
  EXPECT_TRUE(ui_->IsTopScreen("TestMenu", true));

  // A new render size lays every screen out again.
  g_width = 1440, g_height = 1080;
  Tick();
  EXPECT_FLOAT_EQ(menu->root()->scale().x, 0.75f);
  EXPECT_FLOAT_EQ(menu->root()->size().y, 1440.0f);
  EXPECT_FLOAT_EQ(menu->root()->trans().x, 720.0f);
}

TEST_F(UIManagerTest, HudScreenSkipsMotionsAndWaitsWhilePaused) {
  Make(0);
  UIPlayer* hud = OpenMenu("TestHud", UIPlayer::kHud);
  EXPECT_TRUE(hud->input_enabled());
  EXPECT_FALSE(hud->opening());
  // A press captured by one of its controls when the pause begins is let go: the paused
  // screen would never see its release, and every other screen would stay without input.
  ASSERT_NE(hud->root(), nullptr);
  ext::ui::s_captureControl = hud->root();
  ui_->Update(1.0f, true);
  EXPECT_EQ(ext::ui::s_captureControl, nullptr);
  hud->RequestExit();
  EXPECT_EQ(hud->state(), UIPlayer::kRequested);
  Frame();
  ui_->Update(1.0f, true);  // paused: the HUD screen is not updated
  EXPECT_EQ(hud->state(), UIPlayer::kRequested);
  ui_->Update(1.0f, false);
  EXPECT_EQ(hud->state(), UIPlayer::kClosed);  // straight from 1 to 3: no closing motion
  Tick();
  EXPECT_TRUE(ui_->screens().empty() || ui_->screens()[0]->close_requested());
  EXPECT_TRUE(TickUntil([this] { return ui_->screens().empty(); }, 10));
}

// The popup round trip, frame by frame: the request is served by the update's request
// step (the popup is not updated in that frame), the popup loads and is created by step 4,
// its exit closes it, the hand-over gives the opener its name, the popup is removed by
// the prepare step and the opener resumes one frame after, with its input back first.
TEST_F(UIManagerTest, PopupSuspendsTheChainAndTheOpenerResumesAFrameAfter) {
  Make();
  UIPlayer* menu = OpenMenu();
  Tick();
  Tick();
  ASSERT_TRUE(menu->input_enabled());

  ASSERT_TRUE(menu->RequestPopup("TestPopup", true));
  EXPECT_FALSE(menu->input_enabled());
  Frame();
  ui_->Update(1.0f, false);
  ASSERT_EQ(ui_->screens().size(), 2u);
  UIPlayer* popup = ui_->screens()[1];
  EXPECT_EQ(popup->parent(), menu);
  EXPECT_EQ(popup->priority(), 0x11000000u);
  EXPECT_EQ(popup->load_step(), 0u);  // appended by the request step: not updated yet
  EXPECT_FALSE(ui_->IsTopScreen("TestMenu", false));
  ui_->PrepareDraw(&context_);

  ASSERT_TRUE(TickUntil([&] { return popup->created(); }));
  EXPECT_EQ(Trace(popup), "load;create;");
  EXPECT_FALSE(menu->input_enabled());

  popup->RequestExit();
  EXPECT_FALSE(ui_->IsTopScreen("TestPopup", true));
  EXPECT_TRUE(ui_->IsTopScreen("TestPopup", false));
  std::vector<std::string> frames;
  for (int i = 0; i < 6; ++i) {
    Tick();
    frames.push_back(std::to_string(ui_->screens().size()) + (menu->input_enabled() ? " in " : " off ") + Trace(menu));
  }
  const std::string base = "load;create;create_end;";
  const std::vector<std::string> expected = {
      "2 off " + base,                     // closing motion ended, state 3, hand-over
      "1 off " + base,                     // popup marked and removed; resume delayed
      "1 in " + base + "resume:TestPopup;",  // input restored, then "on_resume"
      "1 in " + base + "resume:TestPopup;",
      "1 in " + base + "resume:TestPopup;",
      "1 in " + base + "resume:TestPopup;",
  };
  EXPECT_EQ(frames, expected);
}

TEST_F(UIManagerTest, ChangeReparentsAndNothingResumes) {
  Make();
  UIPlayer* menu = OpenMenu();
  Tick();
  Tick();
  ASSERT_TRUE(menu->RequestPopup("TestPopup", false));
  ASSERT_TRUE(TickUntil([&] { return ui_->screens().size() == 2 && ui_->screens()[1]->created(); }));
  UIPlayer* popup = ui_->screens()[1];
  EXPECT_TRUE(menu->input_enabled());  // no suspension asked

  ASSERT_TRUE(popup->RequestChange("TestHud"));
  EXPECT_FALSE(popup->RequestPopup("TestMenu", false));  // ignored after the change
  Tick();
  ASSERT_EQ(ui_->screens().size(), 3u);
  UIPlayer* target = ui_->screens()[2];
  EXPECT_EQ(target->parent(), menu);
  EXPECT_EQ(popup->parent(), nullptr);
  EXPECT_EQ(target->priority(), popup->priority());
  ASSERT_TRUE(TickUntil([&] { return target->created(); }));
  // The target was created only once the old screen had gone.
  ASSERT_EQ(ui_->screens().size(), 2u);
  for (int i = 0; i < 3; ++i) Tick();
  EXPECT_EQ(Trace(menu), "load;create;create_end;");
  EXPECT_EQ(Trace(target), "create;");
}

TEST_F(UIManagerTest, InputDeviceWordFlipRefreshesCreatedScreensOnce) {
  app::system::testing::FakeScriptEngineLink link;
  app::system::Database database(qor::memory::StaticAllocator());
  UIManager::SetDatabase(&database);
  Make();
  EXPECT_EQ(link.icon_refreshes, 1);  // the key configuration applied at construction
  UIPlayer* menu = OpenMenu();
  UIPlayer* waiting = ui_->OpenScreen("TestPopup", 0, 0, nullptr, true, true);
  ASSERT_TRUE(TickUntil([&] { return waiting->loaded(); }));
  database.SetInputKind(2, 1);
  Tick();
  Tick();
  EXPECT_EQ(Trace(menu), "load;create;create_end;buttons;");
  EXPECT_EQ(Trace(waiting), "load;");  // not created: not refreshed
  ui_->SendPauseEvent("TestMenu", true, false, true);
  EXPECT_EQ(Trace(menu), "load;create;create_end;buttons;pause:101;");
  ui_.reset();
}

TEST_F(UIManagerTest, KeyConfigurationReachesTheManagerAndOwnPads) {
  app::system::Database database(qor::memory::StaticAllocator());
  app::system::UserDataForSystem& keys = database.save_data().system_data.system;
  for (uint32_t i = 0; i < app::system::kMenuKeyCount; ++i) {
    keys.menu_keys[0][i] = 0x10000u << (i % 16);
    keys.menu_keys[2][i] = 0x40 + i;
  }
  for (uint32_t i = 0; i < app::system::kPhotoKeyCount; ++i) {
    keys.photo_keys[0][i] = 0x100u + i;
    keys.photo_keys[2][i] = 0x80 + i;
  }
  UIManager::SetDatabase(&database);
  Make();
  RemappedPadDevice* pad = ui_->pad_device();
  const struct {
    uint32_t bit, action;
  } menu[] = {{0x4000, 4}, {0x10, 5}, {0x2, 7}, {0x1, 8}, {0x2000000, 11}, {0x40, 15}};
  for (const auto& r : menu) {
    EXPECT_EQ(pad->source_entry(__builtin_ctz(r.bit)), 0x10000u << r.action) << r.bit;
    EXPECT_EQ(pad->key_entry(__builtin_ctz(r.bit)), 0x40 + r.action) << r.bit;
  }
  // The four direction bits take keyboard keys only; their pad entries stay as they were.
  EXPECT_EQ(pad->source_entry(8), 0x100u);
  EXPECT_EQ(pad->key_entry(8), 0x40u);
  // A mode-2 screen has its own pad from the photo tables.
  UIPlayer* photo = ui_->OpenScreen("TestPopup", UIPlayer::kOwnPad, 0, nullptr, true, false);
  ASSERT_NE(photo->pad_device(), nullptr);
  EXPECT_EQ(photo->pad_device()->source_entry(2), 0x100u + 11);  // bit 0x4, action 11
  EXPECT_EQ(photo->pad_device()->key_entry(0), 0x80u + 19);       // bit 0x1, action 19
  EXPECT_EQ(ui_->OpenScreen("TestMenu", 0, 0, nullptr, true, false)->pad_device(), nullptr);
  // The input words name the pad they come from, which the pad-move controls read.
  EXPECT_EQ(ui_->input_words()->pad, pad);
  EXPECT_EQ(photo->input_words()->pad, photo->pad_device());
  ui_.reset();
}

// A fresh configuration applied over the manager's own keys leaves them in place: Space
// still decides (0x2) and Esc still cancels (0x1).
TEST_F(UIManagerTest, DefaultKeyConfigurationKeepsTheManagersKeys) {
  app::system::Database database(qor::memory::StaticAllocator());
  UIManager::SetDatabase(&database);
  Make();
  const RemappedPadDevice* pad = ui_->pad_device();
  const uint32_t keys[][2] = {{0x1, 0x01},    {0x2, 0x39},    {0x4, 0x02},    {0x8, 0x03},  {0x10, 0x10},
                              {0x20, 0x12},   {0x100, 0x11},  {0x200, 0x1F},  {0x400, 0x1E}, {0x800, 0x20},
                              {0x4000, 0x2A}, {0x2000000, 0x148}, {0x4000000, 0x150}};
  for (const auto& k : keys) EXPECT_EQ(pad->key_entry(__builtin_ctz(k[0])), k[1]) << std::hex << k[0];
  ui_.reset();
}

// Closing by mode goes straight to the removal, without the closing motion. Hidden screens keep their root undrawn and are not updated once it is invisible.
TEST_F(UIManagerTest, CloseByModeAndHiddenScreens) {
  Make();
  UIPlayer* menu = OpenMenu();
  Tick();
  Tick();
  ASSERT_TRUE(menu->RequestPopup("TestHud", false));
  Tick();
  UIPlayer* hud_popup = ui_->screens().back();
  ASSERT_TRUE(TickUntil([&] { return hud_popup->created(); }));
  ui_->CloseScreensOfMode(UIPlayer::kHud);
  EXPECT_FALSE(menu->close_requested());  // the popup took its opener's mode 0
  EXPECT_FALSE(hud_popup->close_requested());
  ui_->CloseScreensOfMode(UIPlayer::kMenu);
  EXPECT_TRUE(menu->close_requested());
  EXPECT_TRUE(hud_popup->close_requested());
  Tick();
  EXPECT_TRUE(ui_->screens().empty());

  UIPlayer* shown = OpenMenu();
  Tick();
  ui_->SetScreensShown(false);
  EXPECT_EQ(shown->root()->draw(), 0);
  Tick();  // the tree update turns the root invisible
  const uint8_t opening = shown->opening();
  shown->RequestExit();
  for (int i = 0; i < 3; ++i) Tick();
  EXPECT_EQ(shown->state(), UIPlayer::kRequested);  // not updated while hidden
  EXPECT_EQ(shown->opening(), opening);
  ui_->SetScreensShown(true);
  ASSERT_TRUE(TickUntil([&] { return ui_->screens().empty(); }, 10));
}

TEST_F(UIManagerTest, UnsafeNamesMakeNoScreenAndNoRequest) {
  Make();
  UIPlayer* menu = OpenMenu();
  const size_t pending = scripts_->pending_count();
  for (const char* name : {"", "../TestMenu", "ui/TestMenu", "a\\b", "c:x", "01234567890123456789012345678901"}) {
    EXPECT_EQ(ui_->OpenScreen(name, 0, 0, nullptr, true, false), nullptr) << name;
    EXPECT_FALSE(menu->RequestPopup(name, true)) << name;
    EXPECT_FALSE(menu->RequestChange(name)) << name;
    EXPECT_FALSE(menu->LoadMessageTable(name, 0)) << name;
    EXPECT_FALSE(ui_->PreloadScript(name)) << name;
  }
  EXPECT_FALSE(ui_->PreloadScript("012345678901234567890123"));  // 24: "preload_" would not fit
  EXPECT_EQ(ui_->screens().size(), 1u);
  EXPECT_EQ(menu->state(), UIPlayer::kOpen);
  EXPECT_TRUE(menu->input_enabled() || menu->opening());
  EXPECT_TRUE(ui_->preloads().empty());
  EXPECT_EQ(scripts_->pending_count(), pending);
  EXPECT_EQ(ui_->flags() & UIManager::kRequestsPending, 0u);
}

// Textures asked for while the screen loads are made in its load step; its creation lets
// the asset go and keeps the texture, which the screen's release destroys on the device.
TEST_F(UIManagerTest, TexturesMadeWhileLoadingOutliveTheirAsset) {
  Make();
  UIPlayer* menu = ui_->OpenScreen("TestMenu", 0, 0, nullptr, true, false);
  menu->LoadTexture(0xABCD);
  ASSERT_TRUE(TickUntil([this] { return ui_->AreScreensReady(); }));
  ASSERT_NE(menu->FindTexture(0xABCD), nullptr);
  EXPECT_NE(menu->textures()[0].handle, 0u);
  ui_->CreateLoadedScreens(nullptr);
  EXPECT_EQ(menu->textures()[0].handle, 0u);
  EXPECT_TRUE(menu->IsTextureLoaded(0xABCD));
  EXPECT_NE(menu->FindTexture(0xABCD), nullptr);
  menu->ReleaseTexture(0xABCD);
  Tick();
  EXPECT_TRUE(menu->textures().empty());
  EXPECT_FALSE(menu->IsTextureLoaded(0xABCD));
}

TEST_F(UIManagerTest, TextureRecordsByIdAndMessageTable) {
  Make();
  UIPlayer* menu = OpenMenu();
  // No such files: the records end without texture and count as done.
  menu->LoadTexture(0x1234);
  menu->LoadTexture(0x1234);
  menu->LoadTexture(qor::util::NameHash("icon"));
  EXPECT_FALSE(menu->IsTextureLoaded(0x1234));
  // Each record ends on its own read; the name is looked up as its hash, case aside.
  ASSERT_TRUE(TickUntil([&] { return menu->IsTextureLoaded(0x1234) && menu->IsTextureLoaded("ICON"); }));
  EXPECT_FALSE(menu->IsTextureLoaded(0u));
  EXPECT_EQ(menu->FindTexture(0x1234), nullptr);
  menu->ReleaseTexture(0x1234);
  EXPECT_EQ(menu->textures()[0].release_marked, 1);
  EXPECT_EQ(menu->textures()[1].release_marked, 0);
  Tick();
  ASSERT_EQ(menu->textures().size(), 2u);
  EXPECT_EQ(menu->textures()[0].id, 0x1234u);
  EXPECT_TRUE(menu->IsTextureLoaded(0x1234));

  // A look-up before the table has loaded answers "Not Found" and makes no manager.
  ASSERT_TRUE(menu->LoadMessageTable("menu_text", 0));
  EXPECT_EQ(std::u16string(menu->FindMessage(0x10, 0)), u"Not Found");
  ASSERT_TRUE(TickUntil([&] { return !menu->IsMessageTableLoading(); }));
  EXPECT_EQ(std::u16string(menu->FindMessage(0x10, 1)), u"World");
  EXPECT_EQ(menu->GetMultiMessageCount(0x10), 2u);
  EXPECT_EQ(std::u16string(menu->FindMessage(0x99, 0)), u"Not Found");
}

TEST_F(UIManagerTest, PreloadsRunOnePerUpdateAndStayUntilReleased) {
  Make();
  ASSERT_TRUE(ui_->PreloadScript("TestPreload"));
  ASSERT_TRUE(ui_->PreloadScript("TestMenu"));
  EXPECT_FALSE(ui_->IsPreloadIdle());
  ASSERT_EQ(ui_->preloads().size(), 2u);
  EXPECT_STREQ(ui_->preloads()[0]->module_name, "preload_TestPreload");
  // Of the records waiting for their module, only one runs "on_preload" per update.
  uint32_t before[2] = {0, 0};
  int both_in_one_update = 0, ran = 0;
  ASSERT_TRUE(TickUntil([&] {
    const uint32_t now[2] = {ui_->preloads()[0]->state, ui_->preloads()[1]->state};
    int moved = 0;
    for (int i = 0; i < 2; ++i) moved += before[i] <= 1 && now[i] >= 2;
    both_in_one_update += moved > 1;
    ran += moved;
    before[0] = now[0], before[1] = now[1];
    return ui_->IsPreloadIdle();
  }));
  EXPECT_EQ(both_in_one_update, 0);
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(ui_->preloads()[0]->state, 3u);
  EXPECT_EQ(ui_->preloads()[1]->state, 3u);
  EXPECT_EQ(scripts_->ModuleUsers("preload_TestPreload"), 0u);
  // Its "on_preload" named one texture: requested for its record alone, loaded by the time
  // the record is ready, and held until the release.
  ASSERT_EQ(ui_->preloads()[0]->textures.size(), 1u);
  EXPECT_TRUE(ui_->preloads()[1]->textures.empty());
  zk::AssetManager* assets = zk::AssetManager::Instance();
  const zk::AssetHandle texture = ui_->preloads()[0]->textures[0];
  EXPECT_FALSE(assets->IsAssetLoading(texture));
  EXPECT_NE(assets->GetAssetData(texture, false), nullptr);
  // Outside a preload's "on_preload" nothing is added.
  ui_->PreloadTexture(0x55u);
  EXPECT_EQ(ui_->preloads()[0]->textures.size(), 1u);
  ui_->ReleasePreloads();
  EXPECT_TRUE(ui_->preloads().empty());
}

// The whole round trip as the program drives it, frame by frame: open "TestMenu", a popup,
// its exit, the opener's "on_resume"; the menu's drawn control goes through the function
// node onto the reference device.
TEST_F(UIManagerTest, TraceOfAMenuPopupAndResumeWithItsDraw) {
  Make();
  zk::GraphicsItemList scene;
  ui_->function_node()->AttachToSceneList(&scene);
  list_ = &scene;
  EXPECT_EQ(ui_->function_node()->view_mask, 1u << 2);
  std::vector<std::string> log;
  std::string seen_menu, seen_popup;
  UIPlayer* menu = ui_->OpenScreen("TestMenu", 0, 0x10000000, nullptr, true, false);
  UIPlayer* popup = nullptr;
  auto note = [&](const std::string& what) { log.push_back(std::to_string(frame_) + " " + what); };
  auto watch = [&] {
    const std::string m = Trace(menu);
    if (m.size() > seen_menu.size()) note("TestMenu " + m.substr(seen_menu.size()));
    seen_menu = m;
    if (popup != nullptr && ui_->IsInStack(popup)) {
      const std::string p = Trace(popup);
      if (p.size() > seen_popup.size()) note("TestPopup " + p.substr(seen_popup.size()));
      seen_popup = p;
    }
  };
  ASSERT_TRUE(TickUntil([&] { return ui_->AreScreensReady(); }));
  watch();
  ui_->CreateLoadedScreens(nullptr);
  watch();
  auto* shade = static_cast<ext::ui::PictureControl*>(ext::ui::CreateControl(
      uint32_t(ext::ui::ControlType::kPicture), 1, ui_->renderer(), ui_->input_words(), qor::memory::GlobalAllocator()));
  ASSERT_NE(shade, nullptr);
  ext::ui::ScriptUIAppendChild(menu->root(), shade);
  shade->SetSize({200, 100});
  shade->SetColours(ext::ui::Colour{0, 0, 1, 1});
  Tick();
  Tick(false, true);
  const std::vector<host::gpu::CapturedCall> draws = device_.TakeDraws();
  ASSERT_GE(ui_->renderer()->command_count(), 1u);
  EXPECT_EQ(ui_->renderer()->command(0).kind, ext::ui::DrawCommandKind::kGeometry);
  EXPECT_EQ(ui_->renderer()->command(0).quad_count, 1u);
  EXPECT_EQ(draws.size(), 1u);
  ASSERT_TRUE(menu->input_enabled());

  const int start = frame_;
  ASSERT_TRUE(menu->RequestPopup("TestPopup", true));
  note("popup requested");
  Tick();
  popup = ui_->screens().back();
  // The popup loads on the asset thread, which may need many frames on a loaded machine.
  for (int i = 0; i < 100000 && !popup->created(); ++i) {
    Tick();
    qor::async::Sleep(0);
  }
  ASSERT_TRUE(popup->created());
  watch();
  popup->RequestExit();
  note("exit requested");
  const int closing = frame_;
  for (int i = 0; i < 4; ++i) {
    Tick();
    note(std::to_string(ui_->screens().size()) + " screens");
    watch();
  }
  std::vector<std::string> tail(log.end() - 6, log.end());
  const std::vector<std::string> expected = {
      std::to_string(closing) + " exit requested",
      std::to_string(closing + 1) + " 2 screens",  // closed and handed over
      std::to_string(closing + 2) + " 1 screens",  // removed; the resume waits a frame
      std::to_string(closing + 3) + " 1 screens",
      std::to_string(closing + 3) + " TestMenu resume:TestPopup;",
      std::to_string(closing + 4) + " 1 screens",
  };
  EXPECT_EQ(tail, expected) << ::testing::PrintToString(log);
  // Loading takes as many frames as the loader thread needs; the creation follows in the
  // frame the screen is ready.
  ASSERT_GE(log.size(), 10u);
  EXPECT_EQ(log[0], std::to_string(start - 2) + " TestMenu load;") << ::testing::PrintToString(log);
  EXPECT_EQ(log[1], std::to_string(start - 2) + " TestMenu create;create_end;");
  EXPECT_NE(std::find(log.begin(), log.end(), std::to_string(start) + " popup requested"), log.end());
  ui_.reset();
  EXPECT_EQ(scene.item_count, 0u);
  list_ = nullptr;
}

}  // namespace

namespace {

// The tree as names: children in brackets, in order.
std::string TreeDump(const ext::ui::BaseControl* control) {
  std::string out = control->name();
  if (control->first_child() == nullptr) return out;
  out += "(";
  for (const ext::ui::BaseControl* c = control->first_child(); c != nullptr; c = c->next_sibling()) {
    if (c != control->first_child()) out += ",";
    out += TreeDump(c);
  }
  return out + ")";
}

}  // namespace

TEST_F(UIManagerTest, ScriptNodesBuildTheScreensTree) {
  Make();
  UIPlayer* screen = OpenMenu("TestNodes");
  ASSERT_TRUE(screen->created());
  ASSERT_NE(screen->root_node(), nullptr);
  EXPECT_EQ(screen->root_node()->control(), screen->root());
  EXPECT_EQ(TreeDump(screen->root()),
            "root(picture(bar),text(sized),list_with_a_name_longer_than_sixty_three_characters_is_cut_to_f(item,stray),yes,no,mover)");
  EXPECT_EQ(Trace(screen), "prio:100,0,0;move:0,3,4;size:100,50;trans:0,10;alpha:0.5;");
  const ext::ui::BaseControl* picture = screen->root()->first_child();
  EXPECT_EQ(picture->type(), 5u);
  const auto* image = dynamic_cast<const ext::ui::PictureControl*>(picture);
  ASSERT_NE(image, nullptr);
  EXPECT_FLOAT_EQ(image->colour(3).b, 0.2f);
  EXPECT_FLOAT_EQ(image->texture_rect()[0], 0.25f);
  EXPECT_FLOAT_EQ(image->texture_rect()[2], 0.75f);
  // Index 0 is the top-left code pair, index 8 the bottom-right one.
  EXPECT_EQ(picture->reference(0), 1u);
  EXPECT_EQ(picture->reference(1), 1u);
  EXPECT_EQ(picture->align(0), 2u);
  EXPECT_EQ(picture->align(1), 2u);
  // The node's control multiplies motion alpha instead of taking it.
  EXPECT_EQ(picture->motion_flags() & ext::ui::BaseControl::kOverwriteAlpha, 0);
  const ext::ui::BaseControl* list = picture->next_sibling()->next_sibling();
  EXPECT_EQ(list->event_status(), 2u);
  const auto* items = dynamic_cast<const ext::ui::ListControl*>(list);
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(items->GetRowLength(), 3u);
  EXPECT_EQ(items->GetColumnLength(), 5u);
  EXPECT_EQ(list->first_child()->id(), 0);
  EXPECT_EQ(list->first_child()->next_sibling()->id(), -1);  // the stray is no item
  EXPECT_EQ(items->flags() & ext::ui::ListControl::kTouchInput, 0);
  auto* yes = dynamic_cast<ext::ui::ButtonControl*>(list->next_sibling());
  auto* no = dynamic_cast<ext::ui::ButtonControl*>(yes->next_sibling());
  ASSERT_NE(yes, nullptr);
  ASSERT_NE(no, nullptr);
  EXPECT_STREQ(yes->GetLabel(), "button_label_longer_than_thirty");
  EXPECT_EQ(yes->neighbour(3), no);
  EXPECT_NE(no->flags_b() & ext::ui::ButtonControl::kDisableFocus, 0);
  EXPECT_EQ(no->pending_press(), 4u);
  // Text nodes start at size 24 sized by their text; a given size stops that.
  const auto* text = dynamic_cast<const ext::ui::TextControl*>(picture->next_sibling());
  ASSERT_NE(text, nullptr);
  ASSERT_NE(text->text_object(), nullptr);
  EXPECT_EQ(text->text_object()->style().pixel_size, 24);
  EXPECT_NE(text->flags_a() & ext::ui::TextControl::kAutoWidth, 0);
  EXPECT_EQ(std::u16string(text->stored_text()), u"Not Found");
  EXPECT_FLOAT_EQ(text->colour().g, 1.0f);
  EXPECT_FLOAT_EQ(text->colour().a, 128 / 255.0f);
  EXPECT_EQ(text->alignment(), 0x202u);
  const auto* sized = dynamic_cast<const ext::ui::TextControl*>(text->first_child());
  ASSERT_NE(sized, nullptr);
  EXPECT_EQ(sized->flags_a() & (ext::ui::TextControl::kAutoWidth | ext::ui::TextControl::kAutoHeight), 0);
  EXPECT_EQ(sized->text_object()->style().pixel_size, 30);
  EXPECT_EQ(std::u16string(sized->stored_text()), u"-42");
  screen->Destroy();
  EXPECT_EQ(screen->root_node(), nullptr);
}
