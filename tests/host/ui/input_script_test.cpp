// Scripted key presses: the lines give their events at the right frames, a bad line fails
// with its number, sections start and stop on the game's run lines, and the events reach
// the window as the keyboard's own records.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/ui/input_script.h"
#include "host/ui/testing.h"
#include "host/ui/window.h"

namespace host::ui {
namespace {

TEST(InputScriptTest, LinesGiveTheirEventsInFrameOrder) {
  std::vector<ScriptSection> sections;
  std::string error;
  ASSERT_TRUE(
      ParseInputScript("# presses\n40 down 0x1C\n\nevery 30 20 70 0x39  # space\n45 up 0x1c\n", &sections, &error))
      << error;
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_EQ(sections[0].after, "");
  const std::vector<ScriptedKey> expected = {{30, true, 0x39}, {32, false, 0x39}, {40, true, 0x1C},
                                             {45, false, 0x1C}, {50, true, 0x39}, {52, false, 0x39},
                                             {70, true, 0x39},  {72, false, 0x39}};
  EXPECT_EQ(sections[0].keys, expected);
  ASSERT_TRUE(ParseInputScript("every 5 1 5 0xE01C\n", &sections, &error)) << error;
  EXPECT_EQ(sections[0].keys.size(), 2u) << "first equal to last: one press";
}

TEST(InputScriptTest, AfterAndUntilLinesMakeSections) {
  std::vector<ScriptSection> sections;
  std::string error;
  ASSERT_TRUE(ParseInputScript("5 down 0x11\nuntil \"stage loaded\"\n"
                               "after \"enemy alerted (actor 5)\"  # a '#' in \"quotes\" below stays\n"
                               "3 up 0x11\n1 down 0x11\nuntil \"lock-on #1\"\n"
                               "after\t\"enemy alerted\"\nafter \"stage loaded\"\n",
                               &sections, &error))
      << error;
  const std::vector<ScriptSection> expected = {
      {"", "stage loaded", {{5, true, 0x11}}},
      {"enemy alerted (actor 5)", "lock-on #1", {{1, true, 0x11}, {3, false, 0x11}}},
      {"enemy alerted", "", {}},
      {"stage loaded", "", {}},
  };
  EXPECT_EQ(sections, expected);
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
      {"after \"a\"\nevery 0 1 20000 0x39\nafter \"b\"\nevery 0 1 20000 0x39\n", "line 4: too many key events"},
      {"after \"\"\n", "line 1: the quoted text is empty"},
      {"until \"stage loaded\n", "line 1: the quoted text has no closing quote"},
      {"after \"stage # loaded\n", "line 1: the quoted text has no closing quote"},
      {"after stage\n", "line 1: expected: after \"<text>\" [<count>]"},
      {"after\n", "line 1: expected: after \"<text>\" [<count>]"},
      {"until \"a\" 5\n", "line 1: expected: until \"<text>\""},
      {"after \"a\" \"b\"\n", "line 1: expected: after \"<text>\" [<count>]"},
      {"until \"a\"\nuntil \"b\"\n", "line 2: a section has at most one until"},
      {"after \"x\"\nuntil \"a\"\n1 down 0x39\nuntil \"b\"\n", "line 4: a section has at most one until"},
      {"\"a\"\n", "line 1: expected: <frame> down|up <scan code>"},
      {"after \"title\" 0\n", "line 1: the count must be at least 1"},
      {"after \"title\" two\n", "line 1: expected: after \"<text>\" [<count>]"},
      {"after \"title\" 2 3\n", "line 1: expected: after \"<text>\" [<count>]"},
      {"until \"title\" 2\n", "line 1: expected: until \"<text>\""},
      {"close\n", "line 1: expected: <frame> close"},
      {"10 close 0x39\n", "line 1: expected: <frame> close"},
      {"ten close\n", "line 1: expected: <frame> close"},
      {"-1 close\n", "line 1: expected: <frame> close"},
      {"1 down 0x39\n10 close\n20 close\n", "line 3: a section has at most one close"},
      {"after \"a\"\n1 close\nafter \"b\"\n2 close\n3 close\n", "line 5: a section has at most one close"},
  };
  for (const auto& c : cases) {
    std::vector<ScriptSection> sections;
    std::string error;
    EXPECT_FALSE(ParseInputScript(c.text, &sections, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(InputScriptTest, ACloseLineGivesItsSectionItsFrame) {
  std::vector<ScriptSection> sections;
  std::string error;
  ASSERT_TRUE(ParseInputScript("every 30 20 70 0x39\n0x64 close\nafter \"title\" 2\n300\tclose  # the end\n"
                               "after \"stage loaded\"\n1 down 0x11\n",
                               &sections, &error))
      << error;
  ASSERT_EQ(sections.size(), 3u);
  EXPECT_EQ(sections[0].close, 100u);
  EXPECT_EQ(sections[0].keys.size(), 6u) << "the close is no key";
  EXPECT_EQ(sections[1].after, "title");
  EXPECT_EQ(sections[1].after_count, 2u);
  EXPECT_EQ(sections[1].close, 300u);
  EXPECT_TRUE(sections[1].keys.empty());
  EXPECT_FALSE(sections[2].close.has_value());
  EXPECT_EQ(sections[2].after_count, 1u);
}

std::vector<ScriptSection> Sections(const char* text) {
  std::vector<ScriptSection> sections;
  std::string error;
  EXPECT_TRUE(ParseInputScript(text, &sections, &error)) << error;
  return sections;
}

// Runs the schedule from pump `from` to `to`, noting `lines[f]` before the pump f.
std::vector<ScriptedKey> Pumps(InputSchedule& schedule, uint64_t from, uint64_t to,
                               const std::vector<std::pair<uint64_t, const char*>>& lines = {}) {
  std::vector<ScriptedKey> out;
  for (uint64_t f = from; f <= to; ++f) {
    for (const auto& [at, line] : lines) {
      if (at == f) schedule.NoteLine(line);
    }
    schedule.Due(f, &out);
  }
  return out;
}

TEST(InputScheduleTest, ASectionWaitsForItsAnchorAndCountsFromIt) {
  InputSchedule schedule;
  schedule.Start(Sections("2 down 0x39\n4 up 0x39\n"
                          "after \"stage loaded\"\n0 down 0x11\n3 up 0x11\n"
                          "after \"enemy alerted\"\nevery 1 10 5 0x1C\n"));
  EXPECT_EQ(Pumps(schedule, 0, 9), (std::vector<ScriptedKey>{{2, true, 0x39}, {4, false, 0x39}}))
      << "the anchored sections wait";
  schedule.NoteLine("stage loading");  // only a line beginning with the text anchors
  schedule.NoteLine("stag");
  EXPECT_TRUE(Pumps(schedule, 10, 19).empty());
  const std::vector<ScriptedKey> keys =
      Pumps(schedule, 20, 40, {{20, "stage loaded"}, {22, "enemy alerted (actor 5)"}, {30, "stage loaded"}});
  const std::vector<ScriptedKey> expected = {{20, true, 0x11}, {23, false, 0x11}, {23, true, 0x1C},
                                             {25, false, 0x1C}};
  EXPECT_EQ(keys, expected) << "counted from the first anchor line; a repeat does not restart it";
}

TEST(InputScheduleTest, ACountedAnchorWaitsForItsNthLine) {
  InputSchedule schedule;
  schedule.Start(Sections("after \"title\" 2\n0 down 0x39\nafter \"title\"\n0 down 0x1C\n"));
  EXPECT_EQ(Pumps(schedule, 0, 30, {{3, "title"}, {10, "stage loaded"}, {20, "title"}, {25, "title"}}),
            (std::vector<ScriptedKey>{{3, true, 0x1C}, {20, true, 0x39}}))
      << "the second title line anchors it, a third does not move it";
}

TEST(InputScheduleTest, SectionsSharingAnAnchorStartTogether) {
  InputSchedule schedule;
  schedule.Start(Sections("after \"stage loaded\"\n1 down 0x11\nafter \"stage loaded\"\n0 down 0x1E\n"));
  EXPECT_EQ(Pumps(schedule, 5, 7, {{5, "stage loaded"}}),
            (std::vector<ScriptedKey>{{5, true, 0x1E}, {6, true, 0x11}}));
}

TEST(InputScheduleTest, UntilDropsTheRestButReleasesHeldKeys) {
  InputSchedule schedule;
  schedule.Start(Sections("0 down 0x11\n100 up 0x11\n50 down 0x39\n52 up 0x39\nuntil \"enemy alerted\"\n"
                          "after \"enemy alerted\"\n0 down 0x1E\n2 up 0x1E\n3 down 0x1F\n9 up 0x1F\nuntil \"enemy alerted\"\n"));
  const std::vector<ScriptedKey> keys =
      Pumps(schedule, 0, 200, {{10, "enemy alerted (actor 5)"}, {14, "enemy alerted (actor 6)"}});
  const std::vector<ScriptedKey> expected = {
      {0, true, 0x11},   // walking ...
      {10, false, 0x11}, // ... stops when the enemy comes; the presses at 50 and the up at 100 are dropped
      {10, true, 0x1E},  // the anchor line starts the second section but does not end it
      {12, false, 0x1E},
      {13, true, 0x1F},
      {14, false, 0x1F},  // its own until: the key it holds goes up at once
  };
  EXPECT_EQ(keys, expected);
  // An until line printed before the section began does not end it.
  schedule.Start(Sections("after \"a\"\n0 down 0x11\n9 up 0x11\nuntil \"b\"\n"));
  EXPECT_EQ(Pumps(schedule, 0, 20, {{1, "b"}, {3, "a"}, {5, "b"}}),
            (std::vector<ScriptedKey>{{3, true, 0x11}, {5, false, 0x11}}));
}

// The pumps at which Due reports a close, from `from` to `to`, noting `lines[f]` before
// the pump f.
std::vector<uint64_t> Closes(InputSchedule& schedule, uint64_t from, uint64_t to,
                             const std::vector<std::pair<uint64_t, const char*>>& lines = {}) {
  std::vector<uint64_t> closes;
  for (uint64_t f = from; f <= to; ++f) {
    for (const auto& [at, line] : lines) {
      if (at == f) schedule.NoteLine(line);
    }
    std::vector<ScriptedKey> keys;
    if (schedule.Due(f, &keys)) closes.push_back(f);
  }
  return closes;
}

TEST(InputScheduleTest, ACloseFallsDueOnceAtItsFrameFromTheAnchor) {
  InputSchedule schedule;
  schedule.Start(Sections("4 close\n"));
  EXPECT_EQ(Closes(schedule, 0, 20), (std::vector<uint64_t>{4}));
  schedule.Start(Sections("1 down 0x39\nafter \"title\"\n5 close\nafter \"stage loaded\"\n0 close\n"));
  EXPECT_EQ(Closes(schedule, 0, 40, {{10, "title"}, {12, "title"}, {30, "stage loaded"}}),
            (std::vector<uint64_t>{15, 30}))
      << "counted from the first anchor line; a section without a close never closes";
  // A pump skipped over the close's frame still reports it, at the next Due.
  schedule.Start(Sections("3 close\n"));
  std::vector<ScriptedKey> keys;
  EXPECT_FALSE(schedule.Due(0, &keys));
  EXPECT_TRUE(schedule.Due(7, &keys));
  EXPECT_FALSE(schedule.Due(8, &keys));
}

TEST(InputScheduleTest, UntilDropsACloseNotYetDue) {
  InputSchedule schedule;
  schedule.Start(Sections("after \"a\"\n10 close\nuntil \"b\"\nafter \"c\"\n2 close\nuntil \"d\"\n"));
  EXPECT_EQ(Closes(schedule, 0, 40, {{0, "a"}, {5, "b"}, {20, "c"}, {30, "d"}}), (std::vector<uint64_t>{22}))
      << "the first section ended before its close; the second closed before its end";
}

TEST(InputScheduleTest, LinesMayComeFromOtherThreads) {
  InputSchedule schedule;
  schedule.Start(Sections("after \"worker 3\"\n0 down 0x39\n1 up 0x39\nuntil \"main\"\n"));
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&schedule, t] {
      for (int i = 0; i < 200; ++i) schedule.NoteLine("worker " + std::to_string(t));
    });
  }
  std::vector<ScriptedKey> keys;
  uint64_t frame = 0;
  for (; frame < 1000; ++frame) schedule.Due(frame, &keys);  // while the workers note lines
  for (std::thread& w : workers) w.join();
  schedule.Due(frame, &keys);
  schedule.Due(frame + 1, &keys);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_TRUE(keys[0].down);
  EXPECT_EQ(keys[1].frame, keys[0].frame + 1);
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

TEST(InputScriptTest, AnAnchoredSectionPressesFromThePumpThatSawItsLine) {
  const std::string path = ::testing::TempDir() + "/input_script_anchor.txt";
  std::ofstream(path) << "after \"stage loaded\"\n1 down 0x39\n2 up 0x39\n";
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("HOST_INPUT_SCRIPT", path.c_str(), 1);
  testing::Reset();
  g_keys.clear();
  WindowClassDesc desc;
  desc.name = u"anchor-class";
  desc.proc = &KeyRecorder;
  ASSERT_TRUE(RegisterWindowClass(desc));
  unsetenv("HOST_INPUT_SCRIPT");
  WindowHandle window = CreateWindow(u"anchor-class", u"Test", kStyleWindowed, 0, 0, 320, 240);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(RegisterRawKeyboard(window));
  std::vector<uint64_t> frames;
  for (uint64_t frame = 0; frame < 10; ++frame) {
    if (frame == 4) std::thread([] { NoteRunLine("stage loaded"); }).join();  // a worker's run line
    Message m;
    while (PeekAndRemove(&m)) {
      const size_t before = g_keys.size();
      Dispatch(m);
      if (g_keys.size() != before) frames.push_back(frame);
    }
  }
  EXPECT_EQ(frames, (std::vector<uint64_t>{5, 6}));
  testing::Reset();
}

// Runs pumps until the window is asked to close (at most `pumps`); the pump of each key
// record, and of the close (0 when none came).
struct PumpRun {
  std::vector<uint64_t> key_pumps;
  uint64_t closed_at = 0;
  bool key_before_close_in_its_pump = false;
};
PumpRun PumpUntilClosed(uint64_t pumps, uint64_t line_at = UINT64_MAX, const char* line = "") {
  PumpRun run;
  for (uint64_t pump = 0; pump < pumps && run.closed_at == 0; ++pump) {
    if (pump == line_at) NoteRunLine(line);
    bool key_in_pump = false;
    Message m;
    while (PeekAndRemove(&m)) {
      if (m.kind == MsgKind::kClose) {
        run.closed_at = pump;
        run.key_before_close_in_its_pump = key_in_pump;
      }
      const size_t before = g_keys.size();
      Dispatch(m);
      if (g_keys.size() != before) {
        run.key_pumps.push_back(pump);
        key_in_pump = true;
      }
    }
  }
  return run;
}

TEST(InputScriptTest, TheScriptClosesTheWindowAtTheEndOfItsPump) {
  const std::string path = ::testing::TempDir() + "/input_script_close.txt";
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  WindowClassDesc desc;
  desc.name = u"close-class";
  desc.proc = &KeyRecorder;
  struct Case {
    const char* script;
    uint64_t line_at;  // the pump before which "title" is printed
    uint64_t closed_at;
  };
  const Case cases[] = {
      {"1 down 0x39\n3 up 0x39\n3 close\n", UINT64_MAX, 3},  // after the pump's own key
      {"after \"title\"\n0 down 0x39\n2 up 0x39\n2 close\n", 4, 6},
      {"after \"title\"\n2 close\n", UINT64_MAX, 0},  // never anchored: no close
  };
  for (const Case& c : cases) {
    std::ofstream(path) << c.script;
    setenv("HOST_INPUT_SCRIPT", path.c_str(), 1);
    testing::Reset();
    g_keys.clear();
    ASSERT_TRUE(RegisterWindowClass(desc)) << c.script;
    unsetenv("HOST_INPUT_SCRIPT");
    WindowHandle window = CreateWindow(u"close-class", u"Test", kStyleWindowed, 0, 0, 320, 240);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(RegisterRawKeyboard(window));
    const PumpRun run = PumpUntilClosed(12, c.line_at, "title");
    EXPECT_EQ(run.closed_at, c.closed_at) << c.script;
    if (c.closed_at != 0) {
      EXPECT_TRUE(run.key_before_close_in_its_pump) << c.script;
      EXPECT_EQ(run.key_pumps.back(), c.closed_at) << c.script;
      EXPECT_FALSE(IsAlive(window)) << "the close destroys the window, as the frame cap's does";
    }
  }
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
