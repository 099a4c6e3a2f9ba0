// Indexed parameter tables through the database, as a caller loads one: the table
// arrives through the asset manager and the store's poll, then its records are looked
// up raw and through the typed views. A table that does not open is no table; one
// that does answers records and views that lie in its image, and is released whole.
#include <memory>

#include "game_data/database_disc.h"

namespace {

using app::system::Database;

constexpr uint32_t kTables[] = {
    app::system::kLandingParam,       app::system::kStageBaseParam,        app::system::kStageGimmickBaseParam,
    app::system::kStageLocationParam, app::system::kPlayableParam,         app::system::kCameraParam,
    app::system::kCameraTargetParam,  app::system::kCharacterSenseParam,   app::system::kCharacterController,
    app::system::kRewardParam,        app::system::kPirateKarmaAchievementParam,
    app::system::kBattleTalkConditionParam,
};

struct Setup {
  fuzz::AssetDisc& disc = fuzz::AssetDisc::Get();
  std::unique_ptr<Database> db;
  Setup() {
    fuzz::WriteResidentTables(disc);
    db = std::make_unique<Database>(qor::memory::StaticAllocator());
    FUZZ_CHECK(fuzz::Frames(disc, *db, [&] { return db->loaded(); }));
  }
  static Setup& Get() {
    static Setup* setup = new Setup;
    return *setup;
  }
};

// The typed views of one id, each inside the table that holds it.
void LookUp(const Database& db, uint32_t table, uint32_t id) {
  const qor::util::ArchiveReader* reader = db.FindParamTable(table);
  uint32_t size = 0;
  if (const void* record = db.FindParamRecord(table, id, &size)) {
    FUZZ_CHECK(reader != nullptr && fuzz::Inside(record, size, reader->GetImage(), reader->GetImageSize()));
  }
  fuzz::CheckView(db.FindParamView(table, id), reader);
  switch (table) {
    case app::system::kStageBaseParam: {
      const app::system::StageBaseParam stage = db.GetStageBaseParam(id);
      fuzz::CheckView(stage, reader);
      for (uint32_t axis = 0; axis < 3; ++axis) (void)(stage.chunk_size(axis) + stage.streaming_distance(axis));
      break;
    }
    case app::system::kStageGimmickBaseParam: fuzz::CheckView(db.GetStageGimmickBaseParam(id), reader); break;
    case app::system::kStageLocationParam: fuzz::CheckView(db.GetStageLocationParam(id), reader); break;
    case app::system::kPlayableParam: fuzz::CheckView(db.GetPlayableParam(id), reader); break;
    case app::system::kCameraParam: fuzz::CheckView(db.GetCameraParam(id), reader); break;
    case app::system::kCameraTargetParam: fuzz::CheckView(db.GetCameraTargetParam(id), reader); break;
    case app::system::kCharacterSenseParam: fuzz::CheckView(db.GetCharacterSenseParam(id), reader); break;
    case app::system::kCharacterController:
      fuzz::CheckView(db.GetBattleControllerGraph(id), reader);
      fuzz::CheckView(db.GetCalmControllerGraph(id), reader);
      fuzz::CheckView(db.GetFellowControllerGraph(id), reader);
      break;
    case app::system::kPirateKarmaAchievementParam:
      fuzz::CheckView(db.GetPirateKarmaAchievementParam(id), reader);
      break;
    default: break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Controls: the table, a probe id; then the table image.
  fuzz::Controls c(data, size);
  const uint32_t table = kTables[c.Byte() % std::size(kTables)];
  const uint32_t probe = c.Word();
  Setup& s = Setup::Get();
  Database& db = *s.db;
  const char* name = app::system::ParamTableName(table);
  fuzz::WriteTable(s.disc, name, c.rest(), c.rest_size());

  db.LoadParamTable(table);
  FUZZ_CHECK(fuzz::Frames(s.disc, db, [&] { return !db.IsParamTableLoading(table); }));
  const qor::util::ArchiveReader* reader = db.FindParamTable(table);
  fuzz::ExactCopy image(c.rest(), c.rest_size());
  qor::util::ArchiveReader check;
  // The table opens exactly when its bytes open as an archive.
  FUZZ_CHECK((reader != nullptr) == check.Open(image.get(), image.size()));
  if (reader != nullptr) {
    FUZZ_CHECK(reader->GetImageSize() == c.rest_size() && reader->GetEntryCount() == check.GetEntryCount());
    for (uint32_t i = 0; i < reader->GetEntryCount() && i < 64; ++i) LookUp(db, table, reader->GetEntryKey(i));
  }
  LookUp(db, table, probe);
  db.ReleaseParamTable(table);
  db.Update();
  FUZZ_CHECK(db.FindParamTable(table) == nullptr && db.FindParamRecord(table, probe) == nullptr);
  FUZZ_CHECK(fuzz::WaitGone(s.disc, name));
  return 0;
}
