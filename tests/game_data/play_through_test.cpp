#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine_over_disc.h"
#include "game_data/addon_lists.h"
#include "runtime/memory/thread_scratch_allocator.h"
#include "game_data/user_data_sections.h"
#include "mkdisc/disc_builder.h"
#include "runtime/name_hash.h"
#include "support/scratch_folder.h"

namespace game_data_test {
namespace {

using namespace app::system;

std::vector<uint8_t> SlotBytes(const Database& db) {
  std::vector<uint8_t> bytes(kSlotBlockCapacity);
  const uint32_t size = WriteSlotUserData(db.save_data().slot_data(), bytes.data(), kSlotBlockCapacity);
  bytes.resize(size);
  return bytes;
}

class ScriptedPlayer : public PlayerStatusSource {
 public:
  PlayerFactors GetFactors() override { return {}; }
};

bool RunSaveMachine(EngineOverDisc& engine, Database& db) {
  return engine.FrameUntil([&] { return !db.IsBusy(); });
}

// Give, equip, craft, explore and record over the sample disc; save; start again;
// load: the slot reads back section for section.
TEST(GameRecordsOnTheSampleDisc, PlayThroughSurvivesSaveRestartAndLoad) {
  test_support::ScratchFolder disc;
  std::vector<mkdisc::DiscFile> files;
  std::string error;
  ASSERT_TRUE(mkdisc::ReadManifest(std::string(VELDRAKE_SOURCE_DIR) + "/data/sample/disc.txt", &files, &error))
      << error;
  ASSERT_TRUE(mkdisc::WriteDisc(files, disc.path(), &error)) << error;
  test_support::ScratchFolder home;
  setenv("USERPROFILE", home.path().c_str(), 1);
  const std::string saves = "%USERPROFILE%/saves/";

  const uint32_t herb = qor::util::NameHash("item_herb"), rope = qor::util::NameHash("item_rope"),
                 plan = qor::util::NameHash("item_rope_plan"), ring = qor::util::NameHash("item_ring"),
                 chart = qor::util::NameHash("item_chart");
  std::vector<uint8_t> saved;
  {
    EngineOverDisc engine(disc.path());
    Database& db = engine.database();
    ASSERT_TRUE(engine.FrameUntil([&] { return db.loaded() || db.failed_resident_table() != nullptr; }));
    ASSERT_TRUE(db.loaded()) << db.failed_resident_table();
    db.LoadParamTable(kRewardParam);
    ASSERT_TRUE(engine.FrameUntil([&] { return !db.IsParamTableLoading(kRewardParam); }));
    ASSERT_TRUE(db.save_data().Open(saves.c_str()));

    EXPECT_EQ(db.GiveItem(herb, 8, true), 8u);
    db.GiveItem(plan, 1, false);
    db.GiveItem(ring, 1, false);
    db.GiveItem(chart, 1, false);
    ASSERT_TRUE(db.SetEquippedAccessory(2, 1));
    EXPECT_EQ(db.GrantInitialItems(), 1u) << "the rope";
    EXPECT_EQ(db.GrantInitialItems(), 0u) << "already held";
    ScriptedPlayer player;
    db.SetPlayerStatusSource(&player);
    ASSERT_TRUE(db.BuildAccessoryPreviewCache());
    db.EquipAccessory(2, 0);
    db.ApplyAccessoryPreview();
    db.ReleaseAccessoryPreviewCache();
    db.SetPlayerStatusSource(nullptr);
    ASSERT_EQ(db.GetRecipeListCount(Database::kRecipeCreation), 1u);
    ASSERT_FALSE(db.IsRecipeBlocked(Database::kRecipeCreation, 0));
    uint32_t made = 0;
    EXPECT_EQ(db.DrawExchangeResult(db.GetRecipeListValue(0, 0), &made, false), rope);
    EXPECT_EQ(db.GetItemCount(herb), 5u);
    db.SetExplorationRecipe(chart);
    db.SetExplorationMember(1);
    ASSERT_TRUE(db.CanStartExploration());
    ASSERT_TRUE(db.StartExploration());
    EXPECT_EQ(db.GetItemCount(herb), 3u);
    db.AddPlayStatistic(kStatBreaks, 3);
    db.RecordAirTime(1200);
    db.AddTravelDistance(4500);
    db.RecordEnemyDefeat(0x50, 0, 1);
    db.RecordEnemyAttack(0x50, 2);

    // The soundtrack edit over the sample add-on's music list.
    {
      qor::async::ScopedCriticalSection scope(db.addon_lock());
      db.music_list().RequestRebuild();
      db.costume_list().RequestRebuild();
    }
    ASSERT_TRUE(engine.FrameUntil([&] {
      qor::async::ScopedCriticalSection scope(db.addon_lock());
      return db.music_list().built() && db.costume_list().built();
    }));
    {
      qor::async::ScopedCriticalSection scope(db.addon_lock());
      ASSERT_EQ(db.music_list().count(), 1u);
      EXPECT_EQ(db.music_list().Find(0)->cue_id, qor::util::NameHash("bgm_sample_track"));
      ASSERT_EQ(db.costume_list().count(), 1u);
      EXPECT_EQ(db.costume_list().Find(0)->costume_id, 0x00C05701u);
    }
    db.AddPlaylistEntry(0);
    db.StorePlaylist();

    db.SetScenario(1);
    db.set_hero_behaviour_hash(db.save_data().scenario_id);
    std::vector<uint8_t> mission(MissionRecordView::kCompletionByte + 1, 1);
    const ParamView mission_view(mission.data(), static_cast<uint32_t>(mission.size()));
    db.SetMissionRecords(&mission_view, 1);
    ASSERT_TRUE(db.RecordMissionCompletion(0x01010101u));
    db.save_data().requested_slot = 4;
    db.RequestSlotSave();
    ASSERT_TRUE(RunSaveMachine(engine, db));
    ASSERT_EQ(db.save_data().save_state(), kSaveStateNone);
    saved = SlotBytes(db);
  }
  {
    EngineOverDisc engine(disc.path());
    Database& db = engine.database();
    ASSERT_TRUE(engine.FrameUntil([&] { return db.loaded(); }));
    ASSERT_TRUE(db.save_data().Open(saves.c_str()));
    EXPECT_NE(SlotBytes(db), saved);
    db.save_data().requested_slot = kSlotHeaderOnly;
    db.RequestLoad();
    ASSERT_TRUE(RunSaveMachine(engine, db));
    db.SetScenario(1);
    db.save_data().requested_slot = 4;
    db.RequestLoad();
    ASSERT_TRUE(RunSaveMachine(engine, db));
    ASSERT_EQ(db.save_data().save_state(), kSaveStateLoaded);
    EXPECT_EQ(SlotBytes(db), saved) << "every section reads back equal";
    EXPECT_EQ(db.GetItemCount(rope), 2u) << "the initial one and the one made";
    EXPECT_EQ(db.GetAccessoryEquipSlot(2), 0u) << "the applied preview";
    EXPECT_EQ(db.GetEnemyDefeatCount(0x50, 1), 1u);
    EXPECT_EQ(db.GetEnemyAttackCount(0x50, 2), 1u);
    EXPECT_EQ(db.GetCompletedMissionCount(), 1u);
    EXPECT_TRUE(db.IsExplorationActive());
    EXPECT_EQ(db.GetPlayLogStat(kStatBreaks), 3u);
    {
      qor::memory::ScratchScope scratch;
      const Database::MusicPlaylist playlist = db.GetMusicPlaylist();
      ASSERT_EQ(playlist.count, 1u);
      EXPECT_EQ(playlist.ids[0], qor::util::NameHash("bgm_sample_track"));
    }

    db.LoadParamTable(kRewardParam);
    ASSERT_TRUE(engine.FrameUntil([&] { return !db.IsParamTableLoading(kRewardParam); }));
    db.CompleteExploration();
    EXPECT_EQ(db.GetItemCount(ring), 2u) << "the chart's reward";
    EXPECT_EQ(db.GetMoney(), 250u);
  }
}

}  // namespace
}  // namespace game_data_test
