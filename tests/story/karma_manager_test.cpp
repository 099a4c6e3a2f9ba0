// The karma manager over a Database with two categories: items satisfy the first, a game
// flag the second; progress notices, reward flags and the overall karma follow.
#include <gtest/gtest.h>

#include <tuple>

#include "game_data/param_disc.h"
#include "game_data/play_statistics.h"
#include "story/karma/karma_script_api.h"
#include "story/karma/pirate_karma_manager.h"
#include "story/story_game_data.h"
#include "story/story_script_interfaces.h"
#include "script/system_api_fixture.h"
#include "script/system/system_script_api.h"

namespace app::game::action {
namespace {

constexpr uint32_t kItems = 0x10, kFlagged = 0x20;
constexpr uint32_t kRewardFlag = 0x300, kTriggerFlag = 0x200;

// Category words: name, second id, unlock flag, six thresholds, six reward flags, order.
constexpr const char* kCategories =
    "record 0x10\nu32 0x1000 0 0  50 0 0 0 0 0  0x300 0 0 0 0 0  2\n"
    "record 0x20\nu32 0x2000 0 0  0 0 0 0 0 0  0 0 0 0 0 0  1\n";
// Achievement words: message, enemy, sub-key, item, threshold, flag, -, -, order; then
// the record index and the trigger kind.
constexpr const char* kAchievements =
    "archive 0x10\n"
    "record 0xA1\nu32 1 0 0 1 0 0 0 0 3\nu8 0 8\n"
    "record 0xA2\nu32 2 0 0 2 0 0 0 0 1\nu8 0 8\n"
    "record 0xA3\nu32 3 0 0 3 0 0 0 0 2\nu8 0 8\n"
    "end\n"
    "archive 0x20\n"
    "record 0xB1\nu32 4 0 0 0 0 0x200 0 0 0\nu8 0 0\n"
    "end\n";

class KarmaManagerTest : public game_data_test::ParamDiscTest {
 protected:
  void SetUp() override { StartWith(kAchievements); }
  void StartWith(const char* achievements) {
    WriteResidentTables();
    WriteTable("item_param", "record 1\nu32 0x51\nrecord 2\nu32 0x52\nrecord 3\nu32 0x53\nrecord 5\nu32 0x1234\n");
    WriteTable("pirate_karma_category_param", kCategories);
    WriteTable("pirate_karma_achievement_param", achievements);
    StartDatabase();
    ASSERT_TRUE(FrameUntil([&] { return db_->loaded(); }));
    db_->LoadParamTable(27);
    ASSERT_TRUE(WaitTables({27}));
  }
  // The notices as (value, kind, whether another progress notice follows).
  using Notice = std::tuple<uint32_t, int, bool>;
  std::vector<Notice> Drain(PirateKarmaManager& karma) {
    std::vector<Notice> items;
    uint32_t value = 0;
    uint8_t kind = 0;
    while (karma.queued() != 0) {
      const bool more = karma.PopUIQueue(&value, &kind);
      items.push_back({value, kind, more});
    }
    return items;
  }
};

TEST_F(KarmaManagerTest, ItemsRaiseTheCategoryAndFlagsUnlockTheOther) {
  PirateKarmaManager karma(db_.get(), nullptr, 0, nullptr, 0);
  ASSERT_EQ(karma.category_count(), 2u);
  EXPECT_EQ(karma.category(0).id, kFlagged) << "sorted by display order";
  EXPECT_EQ(karma.overall_karma(), 1u);
  EXPECT_EQ(karma.waiting(8), 3u);

  karma.OnItemRecorded(2);
  karma.OnItemRecorded(9);  // no achievement names it
  karma.Update();
  EXPECT_EQ(karma.GetKarma(kItems), 33u);
  EXPECT_EQ(karma.waiting(8), 2u) << "the satisfied achievement left its list";
  EXPECT_EQ(karma.overall_karma(), 17u) << "33 over two categories, rounded up";
  EXPECT_EQ(Drain(karma), (std::vector<Notice>{{0x1000, 0, false}}));
  EXPECT_FALSE(db_->IsGameFlagSet(kRewardFlag));

  karma.OnItemRecorded(1);
  karma.Update();
  EXPECT_EQ(karma.GetKarma(kItems), 66u);
  EXPECT_TRUE(db_->IsGameFlagSet(kRewardFlag)) << "threshold 50 reached";
  karma.OnItemRecorded(3);
  karma.Update();
  EXPECT_EQ(karma.GetKarma(kItems), 100u);
  // Progress, progress, completion: only the first is followed by another progress notice.
  EXPECT_EQ(Drain(karma), (std::vector<Notice>{{0x1000, 0, true}, {0x1000, 0, false}, {0x1000, 1, false}}));
  EXPECT_EQ(karma.overall_karma(), 50u);

  // The flag's achievement is tested once the Database has seen the flag change.
  db_->SetGameFlag(kTriggerFlag);
  db_->Update();
  karma.Update();
  EXPECT_EQ(karma.GetKarma(kFlagged), 100u);
  EXPECT_EQ(karma.overall_karma(), 100u);
  EXPECT_EQ(karma.GetKarma(0x99), 0u) << "an unknown category";
}

// A flag set before the manager exists satisfies its achievement at the first update: the
// manager has seen no flag change yet.
TEST_F(KarmaManagerTest, AFlagSetBeforeTheManagerCountsAtTheFirstUpdate) {
  db_->SetGameFlag(kTriggerFlag);
  db_->Update();
  ASSERT_NE(db_->game_flag_change_count(), 0u);
  PirateKarmaManager karma(db_.get(), nullptr, 0, nullptr, 0);
  EXPECT_EQ(karma.GetKarma(kFlagged), 0u) << "not yet evaluated";
  karma.Update();
  EXPECT_EQ(karma.GetKarma(kFlagged), 100u);
  EXPECT_EQ(karma.waiting(0), 0u);
}

TEST_F(KarmaManagerTest, SavedKeysAreNeverEvaluatedAgain) {
  const uint32_t achieved[] = {0xA1, 0xA3}, completed[] = {0xA3};
  PirateKarmaManager karma(db_.get(), achieved, 2, completed, 1);
  EXPECT_EQ(karma.waiting(8), 1u);
  EXPECT_EQ(karma.GetKarma(kItems), 66u) << "the silent pass at construction";
  EXPECT_EQ(karma.queued(), 0u);
  // Indices follow the sorted categories: the flag's achievement is 0, then 0xA1-0xA3.
  EXPECT_TRUE(karma.IsCompleted(3));
  EXPECT_FALSE(karma.IsCompleted(1));
  // Position 0 of the item category is the achievement with the lowest display order.
  EXPECT_EQ(karma.achievement(karma.category(1).achievements[0]).key, 0xA2u);
}

// Play-log achievements (kind 7) of the item category: the play log's summed counts, read
// when an item is recorded, against each threshold.
class KarmaPlayLogTest : public KarmaManagerTest {
 protected:
  void SetUp() override {
    StartWith(
        "archive 0x10\n"
        "record 0xC1\nu32 1 0 0 0 3 0 0 0 1\nu8 0 7\n"
        "record 0xC2\nu32 2 0 0 0 10 0 0 0 2\nu8 0 7\n"
        "end\n");
  }
};

TEST_F(KarmaPlayLogTest, TheSummedCountsReachEachThresholdWhenAnItemIsRecorded) {
  PirateKarmaManager karma(db_.get(), nullptr, 0, nullptr, 0);
  db_->SetKarmaTriggerHooks(&karma);
  ASSERT_EQ(karma.waiting(7), 2u);
  EXPECT_EQ(db_->GiveItem(2, 1, true), 1u);  // summary 1: below both
  karma.Update();
  EXPECT_EQ(karma.waiting(7), 2u);
  db_->AddPlayStatistic(app::system::kStatBreaks, 1);
  EXPECT_EQ(db_->GiveItem(2, 1, true), 1u);  // summary 3: the first threshold, on equality
  karma.Update();
  EXPECT_EQ(karma.waiting(7), 1u);
  EXPECT_EQ(karma.GetKarma(kItems), 50u);
  db_->AddPlayStatistic(app::system::kStatBreaks, 20);  // no item recorded: nothing is evaluated yet
  karma.Update();
  EXPECT_EQ(karma.waiting(7), 1u);
  EXPECT_EQ(db_->GiveItem(1, 1, true), 1u);  // summary 24
  karma.Update();
  EXPECT_EQ(karma.waiting(7), 0u);
  EXPECT_EQ(karma.GetKarma(kItems), 100u);
  db_->SetKarmaTriggerHooks(nullptr);
}

// The Database tells the manager of each item it records; an item it refuses tells nothing.
TEST_F(KarmaManagerTest, AnItemTheDatabaseRecordsRaisesItsCategory) {
  PirateKarmaManager karma(db_.get(), nullptr, 0, nullptr, 0);
  db_->SetKarmaTriggerHooks(&karma);
  EXPECT_EQ(db_->GiveItem(2, 1, true), 1u);
  EXPECT_EQ(db_->GiveItem(9, 1, true), 0u) << "no such item";
  karma.Update();
  EXPECT_EQ(karma.GetKarma(kItems), 33u);
  EXPECT_EQ(Drain(karma), (std::vector<Notice>{{0x1000, 0, false}}));
  // The scripts' path, the count without a notice.
  InstallStoryScriptInterfaces();
  {
    script_test::ScriptRunner runner;
    ASSERT_TRUE(runner.registered());
    runner.Use(db_.get());
    runner.RunVoid("CGiveItem(1, 2); CGiveItem(3, 1);");
  }
  UninstallStoryScriptInterfaces();
  karma.Update();
  EXPECT_EQ(karma.GetKarma(kItems), 100u);
  EXPECT_EQ(Drain(karma), (std::vector<Notice>{{0x1000, 0, false}, {0x1000, 1, false}}));
  db_->SetKarmaTriggerHooks(nullptr);
}

// The karma screen's functions read the installed manager; without one, the defaults.
TEST_F(KarmaManagerTest, TheKarmaScreenReadsTheWorldsManager) {
  InstallStoryScriptInterfaces();
  script_test::ScriptRunner runner;
  ASSERT_TRUE(runner.registered());
  runner.Use(db_.get());
  EXPECT_EQ(runner.RunUint("return uint(get_karman_rank() + get_karman_category_num());"), 0u);
  EXPECT_EQ(runner.RunUint("return get_playlog_category_count() * 100 + get_playlog_category_contents_count(2);"), 305u);
  EXPECT_EQ(runner.RunUint("return get_playlog_category_contents_count(7);"), 0u) << "outside the table";

  const uint32_t achieved[] = {0xA2};
  PirateKarmaManager karma(db_.get(), achieved, 1, nullptr, 0);
  SetScriptKarmaManager(&karma);
  EXPECT_EQ(runner.RunUint("return uint(get_karman_category_num() * 100 + get_karman_item_num(1));"), 203u);
  // Item 0 of the item category is 0xA2 (lowest order): achieved, not yet completed.
  EXPECT_EQ(runner.RunUint("vptr t; int s, c, g; get_karman_item_info(1, 0, t, s, c, g); return uint(s * 100 + g);"),
            100u);
  runner.RunVoid("set_karman_item_completed(1);");
  EXPECT_EQ(runner.RunUint("vptr t; int s, c, g; get_karman_item_info(1, 0, t, s, c, g); return uint(s);"), 2u);
  EXPECT_FALSE(runner.RunBool("vptr t; int s, c, g; return get_karman_item_info(1, 3, t, s, c, g);"));
  EXPECT_EQ(runner.RunUint("uint a; vptr t; bool n, f; int p; uint b;"
                           " get_karman_category_info(1, a, t, n, p, f, b); return uint(p) * 10 + (n ? 1 : 0);"),
            331u);
  SetScriptKarmaManager(nullptr);
  UninstallStoryScriptInterfaces();
}

// The game data's karma banner takes the same notices: message, flag (completion) and
// whether another progress notice waits.
TEST_F(KarmaManagerTest, AnnouncementsForTheGameData) {
  PirateKarmaManager karma(db_.get(), nullptr, 0, nullptr, 0);
  KarmaAnnouncementView a;
  EXPECT_FALSE(TakeKarmaAnnouncementOf(karma, &a)) << "none waits";
  karma.OnItemRecorded(2);
  karma.Update();
  ASSERT_TRUE(TakeKarmaAnnouncementOf(karma, &a));
  EXPECT_FALSE(a.another_waiting);
  for (uint32_t item : {1u, 3u}) {
    karma.OnItemRecorded(item);
    karma.Update();
  }
  struct Expected {
    bool flag, another;
  };
  for (const Expected& e : {Expected{false, true}, Expected{false, false}, Expected{true, false}}) {
    ASSERT_TRUE(TakeKarmaAnnouncementOf(karma, &a));
    EXPECT_EQ(a.message_id, 0x1000u);
    EXPECT_EQ(a.flag, e.flag);
    EXPECT_EQ(a.another_waiting, e.another);
  }
  EXPECT_FALSE(TakeKarmaAnnouncementOf(karma, &a));
}

TEST(KarmaUIQueueTest, PopTellsWhetherAnotherProgressNoticeFollows) {
  PirateKarmaManager karma(nullptr, nullptr, 0, nullptr, 0);
  uint32_t value = 7;
  uint8_t kind = 9;
  EXPECT_FALSE(karma.PopUIQueue(&value, &kind));
  EXPECT_EQ(value, 7u) << "an empty queue writes nothing";
  EXPECT_EQ(karma.overall_karma(), 1u) << "no categories";
}

}  // namespace
}  // namespace app::game::action
