#include <gtest/gtest.h>

#include <cstring>

#include "formats/qarc_writer.h"
#include "formats/talk_writer.h"
#include "story/talk/talk_file.h"
#include "story/talk/talk_manager.h"

namespace story_test {
namespace {

using namespace app::game::action;

std::vector<uint8_t> Archive(const std::vector<uint8_t>& header, const std::vector<uint8_t>& records) {
  formats::QarcWriter w;
  w.Add(0, 0, header);
  w.Add(1, 1, records);
  return w.Build();
}

TEST(TalkFile, WholeRecordsAndShortHeaders) {
  std::vector<uint8_t> image = formats::BuildTalkFile(0xABCD, {formats::MakeTalkRecord(0, 0, 5, 0, 0, 0, 0, {{1, 2}})});
  TalkFileView view;
  ASSERT_TRUE(ReadTalkFile(image.data(), image.size(), &view));
  EXPECT_EQ(view.SoundBankId(), 0xABCDu);
  EXPECT_EQ(view.records.count, 1u);
  EXPECT_EQ(view.records.ChoiceCount(0), 1u);
  EXPECT_EQ(view.records.Word(1, 0), 0u);  // past the end reads nothing

  image = Archive({1, 2}, std::vector<uint8_t>(kTalkRecordSize + 40, 0));  // 2-byte header, 1.5 records
  ASSERT_TRUE(ReadTalkFile(image.data(), image.size(), &view));
  EXPECT_EQ(view.SoundBankId(), 0u);
  EXPECT_EQ(view.records.count, 1u);

  image = Archive({0, 0, 0, 0}, std::vector<uint8_t>(kTalkRecordSize - 1, 0));
  EXPECT_FALSE(ReadTalkFile(image.data(), image.size(), &view));
  image.resize(10);
  EXPECT_FALSE(ReadTalkFile(image.data(), image.size(), &view));
}

TEST(TalkFile, ConditionEntriesUseWholeRecords) {
  formats::QarcWriter w;
  std::vector<uint8_t> entry(kTalkConditionSize + 10, 0);
  const uint32_t talk = 0x77;
  std::memcpy(entry.data(), &talk, 4);
  entry[12] = 1;
  entry[16] = 0xEE;  // a partial second record, never read
  w.Add(0x50, 0x50, entry);
  std::vector<uint8_t> image = w.Build();
  TalkManager talks(1, nullptr);
  ASSERT_TRUE(talks.AttachConditions(image.data(), image.size()));
  const TalkCondition* c = talks.SelectTalk(0x50, 0, 1);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->talk_id, 0x77u);
  EXPECT_EQ(talks.SelectTalk(0x50, 0, 0), nullptr);
  image[0] = 0;  // no longer an archive
  EXPECT_FALSE(talks.AttachConditions(image.data(), image.size()));
  EXPECT_EQ(talks.SelectTalk(0x50, 0, 1), nullptr);
}

// Selection answers as the archive's key search does: the first of two entries under one
// key, and nothing for a key only a nested archive holds.
TEST(TalkFile, ConditionKeysFoundAsTheArchiveSearchFindsThem) {
  auto offer = [](uint32_t talk) {
    std::vector<uint8_t> entry(kTalkConditionSize, 0);
    std::memcpy(entry.data(), &talk, 4);
    entry[12] = 1;  // kind
    entry[13] = 1;  // repeatable
    return entry;
  };
  formats::QarcWriter inner;
  inner.Add(0x60, 0x60, offer(0x906));
  formats::QarcWriter outer;
  outer.Add(1, 0x50, offer(0x901));
  outer.Add(2, 0x50, offer(0x902));
  outer.AddArchive(3, 0x70, inner, {});
  std::vector<uint8_t> image = outer.Build();
  TalkManager talks(1, nullptr);
  ASSERT_TRUE(talks.AttachConditions(image.data(), image.size()));
  struct Case {
    uint32_t key;
    uint32_t talk;  // 0: none
  } cases[] = {{0x50, 0x901}, {0x60, 0}, {0x61, 0}};
  for (const Case& c : cases) {
    const TalkCondition* found = talks.SelectTalk(c.key, 0, 1);
    EXPECT_EQ(found != nullptr ? found->talk_id : 0u, c.talk) << std::hex << c.key;
  }
}

}  // namespace
}  // namespace story_test
