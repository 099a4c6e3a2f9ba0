#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "achievement_scope.h"
#include "host/client/testing.h"
#include "param_disc.h"
#include "platform/achievement.h"
#include "platform/achievement_names.h"
#include "platform/platform_client.h"
#include "runtime/archive/archive_reader.h"
#include "support/scratch_folder.h"

namespace game_data_test {
namespace {

using app::system::FlagTable;

TEST(FlagTable, BuildsSortedIdsWithAchievementsAndIndexedFlags) {
  std::vector<uint8_t> image = Table(
      "record 0x300\nu32 9\nrecord 0x100\nrecord 0\nu32 4\n"
      "record hash:indexed_flags\nu32 0x300 0x999\n");
  qor::util::ArchiveReader file;
  ASSERT_TRUE(file.Attach(image.data(), image.size()));
  FlagTable flags;
  EXPECT_FALSE(flags.IsSet(0x100)) << "before the build every flag tests false";
  EXPECT_FALSE(flags.Set(0x100));
  ASSERT_TRUE(flags.Build(file));
  EXPECT_FALSE(flags.Build(file)) << "built once";
  ASSERT_EQ(flags.count(), 2u) << "key 0 and the indexed record are no flags";
  EXPECT_EQ(flags.id_at(0), 0x100u);
  EXPECT_EQ(flags.IndexOf(0x300), 1);
  EXPECT_EQ(flags.IndexOf(0), -1);
  EXPECT_EQ(flags.AchievementOf(0x300), 9u);
  EXPECT_EQ(flags.AchievementOf(0x100), 0u);
  EXPECT_EQ(flags.IndexedId(0), 0x300u);
  EXPECT_EQ(flags.IndexedId(1), 0x999u);
  EXPECT_EQ(flags.IndexedId(2), 0u);
  EXPECT_EQ(flags.IndexedId(8), 0u);
}

// Many flags: every id is found at its sorted place and no other id is.
TEST(FlagTable, EveryIdOfALargeTableIsFound) {
  std::string text;
  std::vector<uint32_t> ids;
  for (uint32_t i = 1; i <= 3000; ++i) {
    ids.push_back(i * 2654435761u);
    text += "record " + std::to_string(ids.back()) + "\n";
  }
  std::vector<uint8_t> image = Table(text);
  qor::util::ArchiveReader file;
  ASSERT_TRUE(file.Attach(image.data(), image.size()));
  FlagTable flags;
  ASSERT_TRUE(flags.Build(file));
  for (uint32_t id : ids) {
    const int32_t index = flags.IndexOf(id);
    ASSERT_GE(index, 0) << id;
    EXPECT_EQ(flags.id_at(static_cast<uint32_t>(index)), id);
    EXPECT_EQ(flags.IndexOf(id + 1), -1) << id + 1;
  }
}

class DatabaseFlags : public ParamDiscTest {
 protected:
  void SetUp() override {
    WriteResidentTables();
    StartDatabase();
    ASSERT_TRUE(FrameUntil([&] { return db_->loaded(); }));
  }
};

TEST_F(DatabaseFlags, TheCounterMovesOnlyOnAChange) {
  struct Step {
    bool set;
    uint32_t id;
    uint32_t counter;
    bool is_set;
  };
  const Step steps[] = {
      {true, 0x100, 1, true},   {true, 0x100, 1, true},  // already set
      {false, 0x100, 2, false}, {false, 0x100, 2, false},
      {true, 0x555, 2, false},  // unknown id
      {true, 0, 2, false},      {false, 0x200, 2, false},
  };
  for (const Step& s : steps) {
    s.set ? db_->SetGameFlag(s.id) : db_->ClearGameFlag(s.id);
    EXPECT_EQ(db_->game_flag_change_counter(), s.counter) << s.id;
    EXPECT_EQ(db_->IsGameFlagSet(s.id), s.is_set) << s.id;
  }
}

TEST_F(DatabaseFlags, IndexedFlagsFollowTheFlagFile) {
  db_->SetGameFlag(0x300);
  EXPECT_FALSE(db_->IsIndexedGameFlagSet(0));
  EXPECT_TRUE(db_->IsIndexedGameFlagSet(1));
  EXPECT_FALSE(db_->IsIndexedGameFlagSet(2)) << "slot without an id";
  EXPECT_FALSE(db_->IsIndexedGameFlagSet(8));
}

TEST_F(DatabaseFlags, TheCopiedCountStaysFrozenDuringATalk) {
  db_->SetGameFlag(0x100);
  EXPECT_EQ(db_->game_flag_change_count(), 0u) << "copied by the update";
  Frame();
  EXPECT_EQ(db_->game_flag_change_count(), 1u);
  db_->set_talk_in_progress(true);
  db_->SetGameFlag(0x200);
  Frame();
  EXPECT_EQ(db_->game_flag_change_count(), 1u);
  EXPECT_EQ(db_->game_flag_change_counter(), 2u) << "the live counter still moves";
  db_->set_talk_in_progress(false);
  Frame();
  EXPECT_EQ(db_->game_flag_change_count(), 2u);
}

TEST_F(DatabaseFlags, SetAndUnlockReachesThePlatformOnce) {
  AchievementServiceScope platform;
  qor::system::Achievement* service = platform.service();
  ASSERT_NE(service, nullptr);

  db_->SetGameFlagAndUnlock(0x200);  // no achievement paired
  EXPECT_FALSE(service->dirty());
  db_->SetGameFlagAndUnlock(0x100);
  EXPECT_TRUE(db_->IsGameFlagSet(0x100));
  EXPECT_EQ(service->Progress(3), 100u);
  qor::system::UpdatePlatformServices();
  db_->SetGameFlagAndUnlock(0x100);
  EXPECT_FALSE(service->dirty()) << "unlocked already: the platform is not asked again";
  char name[32] = {};
  GetAchievementApiName(3, name, sizeof(name));
  EXPECT_EQ(host::client::testing::StoredAchievements(), std::vector<std::string>{name});
}

}  // namespace
}  // namespace game_data_test
