#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "engine_over_disc.h"
#include "engine/objects/engine_layer.h"
#include "engine/fake_engine.h"
#include "engine/objects/layer.h"
#include "engine/tick/tick_manager.h"
#include "game_data/ticker_for_database_service.h"
#include "mkdisc/disc_builder.h"
#include "param_disc.h"
#include "runtime/async/thread.h"
#include "runtime/name_hash.h"

namespace game_data_test {
namespace {

TEST(DatabaseOnTheEngine, TicksOverTheSampleDiscToLoadedWithItsGravity) {
  test_support::ScratchFolder disc;
  std::vector<mkdisc::DiscFile> files;
  std::string error;
  const std::string manifest = std::string(VELDRAKE_SOURCE_DIR) + "/data/sample/disc.txt";
  ASSERT_TRUE(mkdisc::ReadManifest(manifest, &files, &error)) << error;
  ASSERT_TRUE(mkdisc::WriteDisc(files, disc.path(), &error)) << error;

  EngineOverDisc engine(disc.path());
  Database& db = engine.database();
  ASSERT_TRUE(engine.FrameUntil([&] { return db.loaded() || db.failed_resident_table() != nullptr; }));
  ASSERT_TRUE(db.loaded()) << db.failed_resident_table();
  EXPECT_FLOAT_EQ(db.GetGameSystemParams().general.gravity(), 9.8f);
  EXPECT_FLOAT_EQ(engine.frame_time, EngineOverDisc::kStep) << "the ticker hands on the time step";

  const uint32_t stage_tables[] = {1, 2, 3, 4, 6, 7, 8};
  db.LoadParamTables(stage_tables, 7);
  ASSERT_TRUE(engine.FrameUntil([&] { return !db.AreParamTablesLoading(stage_tables, 7); }));
  EXPECT_TRUE(db.GetStageBaseParam(1));
  EXPECT_TRUE(db.GetCameraTargetParam(1));
  EXPECT_TRUE(db.GetPlayableParam(qor::util::NameHash("playable_hero")));
  EXPECT_TRUE(db.FindParamRecord(1, 1) != nullptr);

  const uint32_t prologue = qor::util::NameHash("flag_prologue_done");
  EXPECT_FALSE(db.IsIndexedGameFlagSet(0));
  db.SetGameFlag(prologue);
  EXPECT_TRUE(db.IsIndexedGameFlagSet(0));
  engine.Frame();
  EXPECT_EQ(db.game_flag_change_count(), 1u);
  db.ReleaseParamTables(stage_tables, 7);
}

// Reads a stage record in phase 2 and checks every field it reads.
class StageReader : public zk::TickProxy {
 public:
  StageReader(const char* name, Database* db) : zk::TickProxy(name, 2), db_(db) {}
  void Tick(const zk::TickArgument&) override {
    const app::system::StageBaseParam stage = db_->GetStageBaseParam(1);
    if (!stage) return;
    if (stage.x() != 10 || stage.z() != 30 || stage.chunk_size(0) != 64) bad.fetch_add(1);
    hits.fetch_add(1);
  }
  std::atomic<int> hits{0};
  std::atomic<int> bad{0};

 private:
  Database* db_;
};

// Before phase 2 holds or drops table 2 by turns, so that the database's update in
// phase 2 loads or releases it while the readers run beside it.
class TableToggler : public zk::TickProxy {
 public:
  explicit TableToggler(Database* db) : zk::TickProxy("toggle", 1), db_(db) {}
  void Tick(const zk::TickArgument&) override {
    const uint32_t list[] = {2};
    if ((frame_++ / 3) % 2 == 0) {
      db_->RetainParamTables(list, 1);
    } else {
      db_->DropParamTables(list, 1);
    }
  }

 private:
  Database* db_;
  uint32_t frame_ = 0;
};

TEST(DatabaseOnTheEngine, PhaseTwoReadersRunBesideUpdatesThatDropTheirTable) {
  asset_test::TestDisc disc;
  for (uint32_t i = 0; i < app::system::kResidentTableCount; ++i) {
    ASSERT_TRUE(disc.Write(std::string("param/") + ResidentTableName(static_cast<app::system::ResidentTable>(i)) +
                               ".qarc",
                           Table(kResidentTexts[i])));
  }
  // The engine's asset step waits for the first packed archive: the stage table goes in it.
  asset_test::PackedArchive packed;
  packed.Add("param/stage_base_param.qarc", Table("record 1\ni16 10 -20 30\nat 0x18\nu16 64 32 64\nat 0x27\n"));
  ASSERT_TRUE(disc.WriteChunk(0, packed));
  EngineOverDisc engine(disc.root());
  Database& db = engine.database();
  std::vector<StageReader*> readers;
  for (const char* name : {"reader0", "reader1", "reader2", "reader3"}) {
    readers.push_back(new StageReader(name, &db));
    engine.Add(readers.back());
  }
  engine.Add(new TableToggler(&db));
  auto hits = [&readers] {
    int n = 0;
    for (StageReader* r : readers) n += r->hits.load();
    return n;
  };
  for (int frame = 0; frame < 300; ++frame) engine.Frame();
  // On a loaded machine the table may not have arrived yet: go on until it has been seen.
  EXPECT_TRUE(engine.FrameUntil([&] { return hits() > 0; })) << "the table was never in while the readers looked";
  for (StageReader* r : readers) EXPECT_EQ(r->bad.load(), 0);
}

}  // namespace
}  // namespace game_data_test
