// The sample data's cut source, converted as the disc builder converts it, played by the
// cut-scene player to its end; and the cut text's refusals.
#include <fstream>
#include <sstream>

#include "cut_fixture.h"

namespace story_test {
namespace {

std::string ReadSource(const std::string& name) {
  std::ifstream in(std::string(VELDRAKE_SOURCE_DIR) + "/data/sample/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(CutFixture, TheSampleCutPlaysToItsEndWithItsSubtitles) {
  constexpr uint32_t kSample = 0x00c5c0de;
  std::vector<uint8_t> cut;
  std::string error;
  ASSERT_TRUE(formats::ParseCutText(ReadSource("cutscene/sample.cut"), &cut, &error)) << error;
  ASSERT_TRUE(disc_.Write("cutscene/00c5c0de/00000001.qarc", cut));
  Begin();
  player_->AddCutNoForScript(kSample, 1, 0, 0.0f, 0.0f, 0.0f);
  player_->RequestStart();
  ASSERT_TRUE(Playing());
  {
    qor::async::ScopedCriticalSection hold(player_->lock());
    const auto& head = *player_->current_cuts().front();
    EXPECT_TRUE(head.has_header);
    EXPECT_EQ(head.header.model_count, 1u);
    EXPECT_FALSE(head.file_stream.empty());
  }
  ASSERT_TRUE(FramesUntil([&] { return player_->IsEnd(false); }));
  EXPECT_EQ(world_.posts, (std::vector<std::vector<uint32_t>>{{2048, kSample, 1}, {2048, kSample, 0}}));
  // Shown, replaced, hidden; the cut's end cleared the track without a further count.
  EXPECT_EQ(player_->GetSubtitleChangeCounter(), 3u);
  EXPECT_EQ(player_->GetSubtitleText(), nullptr);
}

TEST(CutText, BadLinesAreRefusedByLine) {
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_FALSE(formats::ParseCutText("cut 1\nmodel 5\n", &out, &error));
  EXPECT_EQ(error.rfind("line 2", 0), 0u);
  EXPECT_FALSE(formats::ParseCutText("command 0x1 0.5 b:300\n", &out, &error));
  EXPECT_FALSE(formats::ParseCutText("subtitle 0.5 1 2\n", &out, &error));
  EXPECT_FALSE(formats::ParseMovieSubtitleText("subtitle 0.5 1 1\n", &out, &error));  // no entry yet
  EXPECT_TRUE(formats::ParseMovieSubtitleText(ReadSource("movie/title.subtitles"), &out, &error)) << error;
  EXPECT_TRUE(formats::ParseCutText("command 0x1 0.5 1 2.5 b:3\n", &out, &error));
}

}  // namespace
}  // namespace story_test
