// Scripted key presses: the lines give their events at the right frames, a bad line fails
// with its number, and the events reach the window as the keyboard's own records.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "host/ui/input_script.h"
#include "host/ui/testing.h"
#include "host/ui/window.h"

namespace host::ui {
namespace {

TEST(InputScriptTest, LinesGiveTheirEventsInFrameOrder) {
  std::vector<ScriptedKey> keys;
  std::string error;
  ASSERT_TRUE(ParseInputScript("# presses\n40 down 0x1C\n\nevery 30 20 70 0x39  # space\n45 up 0x1c\n", &keys, &error))
      << error;
  const std::vector<ScriptedKey> expected = {{30, true, 0x39}, {32, false, 0x39}, {40, true, 0x1C},
                                             {45, false, 0x1C}, {50, true, 0x39}, {52, false, 0x39},
                                             {70, true, 0x39},  {72, false, 0x39}};
  EXPECT_EQ(keys, expected);
  ASSERT_TRUE(ParseInputScript("every 5 1 5 0xE01C\n", &keys, &error)) << error;
  EXPECT_EQ(keys.size(), 2u) << "first equal to last: one press";
}

TEST(InputScriptTest, ABadLineFailsWithItsNumber) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"10 down 0x39\n10 press 0x39\n", "line 2: expected: <frame> down|up <scan code>"},
      {"10 down\n", "line 1: expected: <frame> down|up <scan code>"},
      {"\n\n10 down 0x7F\n", "line 3: unknown scan code"},
      {"every 1 0 9 0x39\n", "line 1: the period must be at least 1"},
      {"every 1 2 x 0x39\n", "line 1: expected: every <first> <period> <last> <scan code>"},
      {"every 0 1 99999999999 0x39\n", "line 1: too many key events"},
  };
  for (const auto& c : cases) {
    std::vector<ScriptedKey> keys;
    std::string error;
    EXPECT_FALSE(ParseInputScript(c.text, &keys, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

std::vector<Message> g_keys;
int64_t KeyRecorder(WindowHandle window, const Message& m) {
  if (m.kind == MsgKind::kRawInput) g_keys.push_back(m);
  return DefaultHandling(window, m);
}

TEST(InputScriptTest, TheScriptPressesKeysAtItsFrames) {
  const std::string path = ::testing::TempDir() + "/input_script_test.txt";
  std::ofstream(path) << "2 down 0x39\n3 up 0x39\n";
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("HOST_INPUT_SCRIPT", path.c_str(), 1);
  testing::Reset();
  g_keys.clear();
  WindowClassDesc desc;
  desc.name = u"script-class";
  desc.proc = &KeyRecorder;
  ASSERT_TRUE(RegisterWindowClass(desc));
  WindowHandle window = CreateWindow(u"script-class", u"Test", kStyleWindowed, 0, 0, 320, 240);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(RegisterRawKeyboard(window));
  std::vector<uint64_t> frames;
  for (uint64_t frame = 0; frame < 6; ++frame) {
    Message m;
    while (PeekAndRemove(&m)) {
      const size_t before = g_keys.size();
      Dispatch(m);
      if (g_keys.size() != before) frames.push_back(frame);
    }
  }
  unsetenv("HOST_INPUT_SCRIPT");
  ASSERT_EQ(g_keys.size(), 2u);
  EXPECT_EQ(g_keys[0].key.make_code, 0x39);
  EXPECT_EQ(frames, (std::vector<uint64_t>{2, 3}));
  testing::Reset();
}

TEST(InputScriptTest, ABadScriptFailsTheStart) {
  const std::string path = ::testing::TempDir() + "/input_script_bad.txt";
  std::ofstream(path) << "1 down 0x39\nnonsense\n";
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("HOST_INPUT_SCRIPT", path.c_str(), 1);
  testing::Reset();
  WindowClassDesc desc;
  desc.name = u"bad-script-class";
  desc.proc = &KeyRecorder;
  EXPECT_FALSE(RegisterWindowClass(desc));
  unsetenv("HOST_INPUT_SCRIPT");
  EXPECT_TRUE(RegisterWindowClass(desc)) << "without the script the start goes on";
  testing::Reset();
}

TEST(InputScriptTest, TheFrameCapIsADecimalCountOrTheStartFails) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  WindowClassDesc desc;
  desc.name = u"frames-class";
  desc.proc = &KeyRecorder;
  for (const char* bad : {"abc", "-1", "+5", " 5", "5 ", "12x", "0x10", "99999999999999999999999"}) {
    setenv("HOST_FRAMES", bad, 1);
    testing::Reset();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(RegisterWindowClass(desc)) << bad;
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(std::string("HOST_FRAMES: \"") + bad + "\""), std::string::npos) << said;
  }
  // A good count closes the window after that many pumps.
  setenv("HOST_FRAMES", "3", 1);
  testing::Reset();
  ASSERT_TRUE(RegisterWindowClass(desc));
  unsetenv("HOST_FRAMES");
  ASSERT_NE(CreateWindow(u"frames-class", u"Test", kStyleWindowed, 0, 0, 320, 240), nullptr);
  uint64_t closed_at = 0;
  for (uint64_t pump = 1; pump <= 5 && closed_at == 0; ++pump) {
    Message m;
    while (PeekAndRemove(&m)) {
      if (m.kind == MsgKind::kClose) closed_at = pump;
    }
  }
  EXPECT_EQ(closed_at, 3u);
  testing::Reset();
}

}  // namespace
}  // namespace host::ui
