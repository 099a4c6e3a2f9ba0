// The sample data's talk and conditions sources, converted as the disc builder converts
// them, run through the talk manager.
#include <fstream>
#include <sstream>

#include "talk_fixture.h"

namespace story_test {
namespace {

std::string ReadSource(const std::string& name) {
  std::ifstream in(std::string(VELDRAKE_SOURCE_DIR) + "/data/sample/talk/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class SampleTalk : public TalkFixture {};

TEST_F(SampleTalk, ConvertsAndRuns) {
  std::vector<uint8_t> talk, conditions;
  std::string error;
  ASSERT_TRUE(formats::ParseTalkText(ReadSource("sample.talk"), &talk, &error)) << error;
  ASSERT_TRUE(formats::ParseTalkConditionsText(ReadSource("sample.conditions"), &conditions, &error)) << error;
  ASSERT_TRUE(disc_.Write("event/talk/00004000.bin", talk));
  Begin();
  ASSERT_TRUE(talks_->AttachConditions(conditions.data(), conditions.size()));
  const app::game::action::TalkCondition* offer = talks_->SelectTalk(0x50, 0, 1);
  ASSERT_NE(offer, nullptr);
  ASSERT_EQ(offer->talk_id, 0x4000u);
  talks_->RequestTalk(offer->talk_id, 1, true, 0);
  int messages = 0;
  ASSERT_TRUE(FramesUntil([&] {
    if (talks_->IsMessageReady()) {
      ++messages;
      talks_->OnMessageResult(1);  // the river
    }
    return !talks_->IsTalking(0x4000);
  }));
  EXPECT_EQ(messages, 3);
  EXPECT_EQ(talks_->GetTalkResult(0x4000), 3u);
  EXPECT_EQ(talks_->GetChoiceIndex(0x4000), 1);
}

TEST(TalkText, BadLinesAreRefusedByLine) {
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_FALSE(formats::ParseTalkText("bank 0\nrecord 1 2 3\n", &out, &error));
  EXPECT_EQ(error.rfind("line 2", 0), 0u);
  EXPECT_FALSE(formats::ParseTalkConditionsText("talk 1 0 0 1 1\n", &out, &error));  // no key yet
  EXPECT_FALSE(formats::ParseTalkConditionsText("key 5\ntalk 1 0 0 300 1\n", &out, &error));
  EXPECT_TRUE(formats::ParseTalkText("record 0 0 0 0 35 100 -1000\n", &out, &error));
}

}  // namespace
}  // namespace story_test
