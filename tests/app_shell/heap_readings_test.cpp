// The heap readings' frame list: engine frames and frames after the stage came in, read
// at exactly those frames; a bad list reads nothing.
#include "app_shell/heap_readings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace app {
namespace {

TEST(HeapReadingsTest, TheListGivesEngineFramesAndFramesAfterTheStage) {
  const struct {
    const char* text;
    HeapReadingFrames expected;
  } cases[] = {
      {"2400,1200", {{1200, 2400}, {}}},
      {"stage+300,stage+150", {{}, {150, 300}}},
      {"900,stage+150,30", {{30, 900}, {150}}},
      {"", {}},
      {"1200,", {{1200}, {}}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseHeapReadingFrames(c.text), c.expected) << c.text;
  EXPECT_EQ(ParseHeapReadingFrames(nullptr), HeapReadingFrames{});
  for (const char* bad : {"stage", "stage+", "stage150", "stage+x", "+150", "12,stage-5", "1200 ", "a,1200",
                          "99999999999999999999999"}) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ParseHeapReadingFrames(bad), HeapReadingFrames{}) << bad;
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("VELDRAKE_HEAP_READINGS"), std::string::npos) << bad;
  }
}

TEST(HeapReadingsTest, FramesAfterTheStageAreReadOnlyOnceItIsIn) {
  const HeapReadingFrames frames = ParseHeapReadingFrames("100,stage+150,stage+300");
  std::vector<uint64_t> read;
  for (uint64_t frame = 0; frame < 3000; ++frame) {
    if (HeapReadingDue(frames, UINT64_MAX, frame)) read.push_back(frame);
  }
  EXPECT_EQ(read, std::vector<uint64_t>{100}) << "without the stage only the engine frames";
  read.clear();
  for (uint64_t frame = 0; frame < 3000; ++frame) {
    if (HeapReadingDue(frames, 1650, frame)) read.push_back(frame);
  }
  EXPECT_EQ(read, (std::vector<uint64_t>{100, 1800, 1950}));
}

}  // namespace
}  // namespace app
