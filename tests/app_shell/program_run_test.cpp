// The program's run in this process over the sample disc, headless: the root layer's
// children follow one another up to the title menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app_shell/engine.h"
#include "app_shell/engine_scheme_extension.h"
#include "app_shell/layer_for_game_root.h"
#include "app_shell/program.h"
#include "control/camera/game_camera_manager.h"
#include "effects_sound/service/effect_service.h"
#include "engine/objects/layer.h"
#include "host/input/testing.h"
#include "host/ui/testing.h"
#include "script/ui/ui_manager.h"
#include "support/scratch_folder.h"

namespace app {
namespace {

struct Record {
  std::vector<std::string> names;
  std::vector<std::u16string> messages;
  uint64_t frames = 0;
  uint64_t menu_frame = 0;
  uint64_t menu_engine_frame = 0;  // the engine's own count, start-up frames included
  uint32_t boot_state = 0;
  // The effect service draws with the game's cameras and puts 2-D effects into the
  // program's 2-D effect graphs.
  bool effects_wired = false;
};

// Records the names of the layers under "Application" as they appear and ends the run
// once the title menu has shown "Title" for a while.
class RecordingEngine : public Engine {
 public:
  RecordingEngine(EngineScheme* scheme, Record* record)
      : Engine(scheme), names(record->names), messages(record->messages), frames(record->frames),
        menu_frame(record->menu_frame), menu_engine_frame(record->menu_engine_frame), boot(record->boot_state),
        effects_wired(record->effects_wired) {}
  void OnAfterTickPhase(uint32_t phase) override {
    Engine::OnAfterTickPhase(phase);
    if (phase != 0 || root_layer() == nullptr || root_layer()->layer() == nullptr) return;
    ++frames;
    for (zk::Layer* child = root_layer()->layer()->first_child(); child != nullptr; child = child->first_child()) {
      const std::string name = child->proxy()->name();
      if (names.empty() || std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
      if (name == "TitleMenu") {
        system::UIManager* menus = ui_manager(1);
        const system::UIPlayer* top = menus != nullptr ? menus->GetTopScreen() : nullptr;
        if (top != nullptr && std::strcmp(top->name(), "Title") == 0) {
          if (menu_frame == 0) {
            menu_frame = frames;
            menu_engine_frame = frame_counter();
          }
          if (frames - menu_frame > 30) RequestQuit();
        }
      }
    }
    if (system_message_record().text[0] != u'\0') {
      const std::u16string text = system_message_record().text;
      if (messages.empty() || messages.back() != text) messages.push_back(text);
    }
    boot = boot_state();
    if (const system::EffectService* effects = effect_service()) {
      effects_wired = effects->screen_effects() != nullptr && camera_manager() != nullptr &&
                      effects->camera_manager() == camera_manager();
    }
  }
  std::vector<std::string>& names;
  std::vector<std::u16string>& messages;
  uint64_t& frames;
  uint64_t& menu_frame;
  uint64_t& menu_engine_frame;
  uint32_t& boot;
  bool& effects_wired;
};

Engine* MakeRecordingEngine(EngineScheme* scheme, void* record) {
  return new RecordingEngine(scheme, static_cast<Record*>(record));
}

// Headless, without the platform client, message boxes answered at once; saves, settings
// and the single-instance lock in `profile`. HOST_FRAMES is a bound only: the runs end
// themselves (start-up frames count too).
void SetHeadlessRun(const test_support::ScratchFolder& profile) {
  ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ::setenv("SDL_VIDEO_EGL_DRIVER", "none", 1);
  ::setenv("HOST_CLIENT", "off", 1);
  ::setenv("HOST_MESSAGEBOX", "auto", 1);
  ::setenv("HOST_FRAMES", "20000", 1);
  ::setenv("USERPROFILE", profile.path().c_str(), 1);
  ::setenv("HOST_MUTEX_DIR", profile.path().c_str(), 1);
}

TEST(ProgramRun, CopyrightTitleBootupMovieAndMenuFollowOneAnotherOnTheSampleDisc) {
  test_support::ScratchFolder profile;
  ASSERT_FALSE(profile.path().empty());
  SetHeadlessRun(profile);
  // A connected pad.
  host::input::testing::ScopedFakeBackend pads;
  pads->SetPad(0, host::input::PadState{});

  EngineSchemeExtension extension(kProductTitle, nullptr);
  extension.set_data_root(VELDRAKE_DISC_DIR);
  Record record;
  EXPECT_EQ(RunProgram(extension, &MakeRecordingEngine, &record), 0) << "orderly end, no device object left";
  const std::vector<std::string> expected = {"Copyright", "TitleRoot", "TitleBootup", "TitleMovie", "TitleMenu"};
  EXPECT_EQ(record.names, expected);
  EXPECT_GT(record.menu_frame, 0u) << "\"Title\" on top of the menu screens";
  EXPECT_EQ(record.boot_state, 4u) << "the opening notice was shown";
  EXPECT_TRUE(record.effects_wired);
  // The opening notice, then the add-on check's message, from the first-set table.
  ASSERT_GE(record.messages.size(), 2u);
  std::printf("title menu reached at engine frame %llu (root frame %llu)\n",
              static_cast<unsigned long long>(record.menu_engine_frame),
              static_cast<unsigned long long>(record.menu_frame));
}

// A data folder without the main archive ends the run at once: the start-up error's
// message box (answered at once here) and a failure status, with no device object left.
TEST(ProgramRun, AFolderWithoutTheMainArchiveEndsTheRunWithTheStartupError) {
  test_support::ScratchFolder profile;
  test_support::ScratchFolder disc;
  ASSERT_FALSE(profile.path().empty());
  SetHeadlessRun(profile);
  host::ui::testing::Reset();
  EngineSchemeExtension extension(kProductTitle, nullptr);
  extension.set_data_root(disc.path().c_str());
  EXPECT_EQ(RunProgram(extension), 1);
  const std::vector<host::ui::testing::ShownMessageBox> boxes = host::ui::testing::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u) << "the start-up error";
  // No message table is loaded without the archive: the look-up's fallback text.
  EXPECT_EQ(boxes[0].text, u"Not Found");
}

}  // namespace
}  // namespace app
