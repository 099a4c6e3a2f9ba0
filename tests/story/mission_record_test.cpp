// Mission records from text, read back through the manager's record view.
#include <gtest/gtest.h>

#include "formats/mission_record_writer.h"
#include "story/mission/mission_record.h"
#include "runtime/archive/archive_reader.h"
#include "runtime/name_hash.h"

namespace story_test {
namespace {

using app::game::action::MissionRecord;

MissionRecord View(const std::vector<uint8_t>& bytes) {
  return MissionRecord(app::system::ParamView(bytes.data(), static_cast<uint32_t>(bytes.size())));
}

TEST(MissionRecordText, FieldsLandAtTheirOffsets) {
  std::vector<std::vector<uint8_t>> out;
  std::string error;
  ASSERT_TRUE(formats::ParseMissionRecordsText(R"(
    mission 0x10   # first
    save 7
    title 8
    rewards 1 2 3 4 5
    flags 0x100 0x101 0x102
    prerequisites 0x200 0x201
    karma 3 40
    sort 9
    script 0x600
    type 4
    challenge 0x44
    restricted 1
    addon 2
    purpose 0x51 0x52 0x53 30 20 10 0x54 0x55 0x56 2 1 1 1
    purpose 0x61 0 0 0 0 0 0 0 0 0 0 0 0
    mission 0x20
    purposes 40
  )", &out, &error)) << error;
  ASSERT_EQ(out.size(), 2u);
  ASSERT_EQ(out[0].size(), MissionRecord::kSize);
  const MissionRecord r = View(out[0]);
  ASSERT_TRUE(r);
  EXPECT_EQ(r.code(), 0x10u);
  EXPECT_EQ(r.save_mission_id(), 7u);
  EXPECT_EQ(r.done_title_text_id(), 8u);
  EXPECT_EQ(r.reward_id(4), 5u);
  EXPECT_EQ(r.start_flag(), 0x100u);
  EXPECT_EQ(r.end_flag(), 0x102u);
  EXPECT_EQ(r.prerequisite_flag(1), 0x201u);
  EXPECT_EQ(r.prerequisite_flag(2), 0u);
  EXPECT_EQ(r.required_karma(), 40u);
  EXPECT_EQ(r.sort_key(), 9u);
  EXPECT_EQ(r.script_id(), 0x600u);
  EXPECT_EQ(r.type(), 4);
  EXPECT_EQ(r.challenge_id(), 0x44u);
  EXPECT_TRUE(r.may_progress_restricted());
  EXPECT_EQ(r.addon(), 2);
  EXPECT_EQ(r.purpose_count(), 2u);
  const auto p = r.purpose(0);
  EXPECT_EQ(p.purpose_id(), 0x51u);
  EXPECT_EQ(p.list_text_id(), 0x52u);
  EXPECT_EQ(p.text_id(), 0x53u);
  EXPECT_EQ(p.time_limit(), 30u);
  EXPECT_EQ(p.mild_time(), 10u);
  EXPECT_EQ(p.music_cue(), 0x55u);
  EXPECT_EQ(p.target_kind(), 2);
  EXPECT_EQ(p.mode(), 1);
  EXPECT_TRUE(p.shows_elapsed_time());
  EXPECT_EQ(r.purpose(1).purpose_id(), 0x61u);
  EXPECT_FALSE(r.purpose(2));
  EXPECT_EQ(View(out[1]).purpose_count(), 16u) << "a stored count over 16 reads as 16";
  EXPECT_FALSE(MissionRecord(app::system::ParamView(out[0].data(), MissionRecord::kSize - 1)));
}

TEST(MissionRecordText, BadLinesAreNamed) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"save 1\n", "line 1: 'save' before the first mission"},
      {"mission 1\nflags 1 2\n", "line 2: wrong arguments for 'flags'"},
      {"mission 1\ncolour 3\n", "line 2: unknown item 'colour'"},
      {"mission x\n", "line 1: not a number: x"},
  };
  for (const auto& c : cases) {
    std::vector<std::vector<uint8_t>> out;
    std::string error;
    EXPECT_FALSE(formats::ParseMissionRecordsText(c.text, &out, &error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
}

// The database's mission table: one archive per scenario, keyed by the scenario id, of its
// records keyed by code; the climax file: a count, then {kind, id, count} per entry.
TEST(MissionTableText, ScenarioArchivesAndClimaxEntries) {
  std::vector<uint8_t> image;
  std::string error;
  ASSERT_TRUE(formats::CompileMissionTable("# table\nscenario 0x51\nmission 0x12\nmission 0x11\n"
                                           "scenario hash:sample_scenario\nmission hash:sample_mission\n",
                                           &image, &error))
      << error;
  qor::util::ArchiveReader table;
  ASSERT_TRUE(table.Attach(image.data(), image.size()));
  uint32_t size = 0;
  void* first = table.FindByKey(0x51, &size);
  qor::util::ArchiveReader missions;
  ASSERT_TRUE(first != nullptr && missions.Attach(first, size));
  ASSERT_EQ(missions.GetEntryCount(), 2u);
  EXPECT_EQ(View(std::vector<uint8_t>(static_cast<const uint8_t*>(missions.GetEntryData(0, &size)),
                                      static_cast<const uint8_t*>(missions.GetEntryData(0, &size)) + size))
                .code(),
            0x11u)
      << "sorted by code";
  EXPECT_NE(table.FindByKey(qor::util::NameHash("sample_scenario"), &size), nullptr);

  const struct {
    const char* text;
    const char* error;
  } bad[] = {
      {"mission 1\n", "line 1: 'mission' before the first scenario"},
      {"scenario 0\n", "line 1: scenario needs a new non-zero id"},
      {"scenario 5\nmission 1\nscenario 5\n", "line 3: scenario needs a new non-zero id"},
      {"scenario 5\n\nmission 1\nflags 1\n", "line 4: wrong arguments for 'flags'"},
  };
  for (const auto& c : bad) {
    EXPECT_FALSE(formats::CompileMissionTable(c.text, &image, &error)) << c.text;
    EXPECT_EQ(error, c.error);
  }

  std::vector<uint8_t> climax;
  ASSERT_TRUE(formats::CompileClimaxText("# none\n", &climax, &error));
  EXPECT_EQ(climax, std::vector<uint8_t>(4, 0));
  ASSERT_TRUE(formats::CompileClimaxText("entry 1 0x20 3\n", &climax, &error));
  ASSERT_EQ(climax.size(), 16u);
  EXPECT_EQ(climax[0], 1u);
  EXPECT_EQ(climax[8], 0x20u);
  EXPECT_FALSE(formats::CompileClimaxText("entry 1 2\n", &climax, &error));
  EXPECT_EQ(error, "line 1: expected \"entry <kind> <id> <count>\"");
}

}  // namespace
}  // namespace story_test
