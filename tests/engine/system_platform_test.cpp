#include "engine/system_platform.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "fake_engine.h"
#include "host/ui/testing.h"
#include "platform/game_window.h"
#include "platform/input_devices.h"
#include "support/scratch_folder.h"

namespace zk {
namespace {

// The engine's run function over the real window layer on SDL's dummy driver.
TEST(SystemPlatform, EngineRunsFramesInAWindowAndTearsDown) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("HOST_MESSAGEBOX", "auto", 1);
  setenv("HOST_CLIENT", "off", 1);
  test_support::ScratchFolder scratch;
  ASSERT_FALSE(scratch.path().empty());
  const std::string& dir = scratch.path();
  setenv("HOST_MUTEX_DIR", dir.c_str(), 1);
  qor::system::ResetWindowState();

  EngineScheme::ExtensionForPlatform extension;
  extension.window_title = u"Engine run " + std::u16string(1, static_cast<char16_t>(u'A' + getpid() % 26));
  testing::TestScheme scheme(&extension);
  class Engine : public testing::TestEngine {
   public:
    using TestEngine::TestEngine;
    void ExecuteFrame() override {
      alive_in_frame = alive_in_frame && qor::system::IsWindowAlive();
      devices_in_frame = devices_in_frame && qor::system::GetMouseState(0) != nullptr;
      if (++frames == 3) RequestQuit();
      TestEngine::ExecuteFrame();
    }
    int frames = 0;
    bool alive_in_frame = true;
    bool devices_in_frame = true;
  } engine(&scheme);
  SystemPlatform platform;
  engine.set_platform(&platform);
  engine.set_frame_pacing_off(true);
  EXPECT_EQ(engine.RunEngine(), 0);
  EXPECT_EQ(engine.frames, 3);
  EXPECT_TRUE(engine.alive_in_frame);
  EXPECT_TRUE(engine.devices_in_frame);
  EXPECT_EQ(qor::system::GetMouseState(0), nullptr);  // released by the tear-down

  qor::system::ResetWindowState();
  host::ui::testing::Reset();
}

}  // namespace
}  // namespace zk
