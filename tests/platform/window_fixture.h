#pragma once
// A game window on SDL's dummy driver with its own mutex folder, for tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "host/ui/testing.h"
#include "platform/game_window.h"
#include "support/scratch_folder.h"

namespace qor::system::test {

class GameWindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("HOST_MESSAGEBOX", "auto", 1);
    setenv("HOST_KEYBOARD_LAYOUT", "00000409", 1);
    mutex_dir_ = mutex_folder_.path();
    ASSERT_FALSE(mutex_dir_.empty());
    setenv("HOST_MUTEX_DIR", mutex_dir_.c_str(), 1);
    ResetWindowState();
    title_ = u"Window test " + std::u16string(1, static_cast<char16_t>(u'A' + (counter_++ % 26)));
    CreateGameWindow(nullptr, 640, 480, title_, nullptr, nullptr);
    ASSERT_TRUE(IsWindowAlive());
    RestoreWindow();
  }
  void TearDown() override {
    ResetWindowState();
    host::ui::testing::Reset();
  }

  static void Pump() { PumpMessages(); }

  test_support::ScratchFolder mutex_folder_;
  std::string mutex_dir_;
  std::u16string title_;
  static inline int counter_ = 0;
};

}  // namespace qor::system::test
