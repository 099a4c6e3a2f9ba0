// Resident parameter tables through a database's start-up: one table of the set is
// the input, the others are valid. A table that does not open leaves the database not
// loaded and names it as the failure; one that does makes it load, and every typed
// look-up of it answers views inside its image. The database lets go of every table.
//
// The valid tables stay loaded between inputs (the target holds a reference on each), so
// a start-up reads from the disc only the input's table and the valid one the previous
// input replaced, instead of all of them.
#include <memory>

#include "game_data/database_disc.h"

namespace {

using app::system::Database;
using app::system::ResidentTable;

const char* NameOf(uint32_t table) { return app::system::ResidentTableName(static_cast<ResidentTable>(table)); }

class Setup {
 public:
  static Setup& Get() {
    static Setup* setup = new Setup;  // lives until the process ends
    return *setup;
  }
  fuzz::AssetDisc& disc() { return disc_; }

  // Makes `table` the input's: the valid table the last input replaced is held again (its
  // load runs with the coming start-up's), and the target's reference on this one goes,
  // its bytes with it.
  void Take(uint32_t table) {
    if (returned_ != table && returned_ < app::system::kResidentTableCount) Request(returned_);
    returned_ = kNone;
    if (held_[table] != 0) {
      zk::AssetManager::Instance()->ReleaseAsset(held_[table]);
      held_[table] = 0;
    }
    FUZZ_CHECK(fuzz::WaitGone(disc_, NameOf(table)));
  }
  // Writes the valid table back in place of the input's, for the next input to hold.
  void Return(uint32_t table) {
    fuzz::WriteTable(disc_, NameOf(table), valid_[table].data(), valid_[table].size());
    returned_ = table;
  }
  // The references on a valid table's asset.
  uint32_t References(uint32_t table) { return fuzz::References(disc_, held_[table]); }

 private:
  static constexpr uint32_t kNone = ~0u;
  Setup() : disc_(fuzz::AssetDisc::Get()) {
    fuzz::WriteResidentTables(disc_);
    zk::AssetManager* assets = zk::AssetManager::Instance();
    for (uint32_t i = 0; i < app::system::kResidentTableCount; ++i) {
      valid_[i] = fuzz::CompileTable(fuzz::kResidentTexts[i]);
      Request(i);
      FUZZ_CHECK(disc_.Pump([&] { return !assets->IsAssetLoading(held_[i]); }));
      FUZZ_CHECK(assets->GetAssetData(held_[i], false) != nullptr);
    }
  }
  void Request(uint32_t table) {
    zk::AssetManager::Instance()->RequestAsset(&held_[table], fuzz::TablePath(NameOf(table)).c_str(),
                                               qor::memory::StaticAllocator());
    FUZZ_CHECK(held_[table] != 0);
  }
  fuzz::AssetDisc& disc_;
  zk::AssetHandle held_[app::system::kResidentTableCount] = {};
  std::vector<uint8_t> valid_[app::system::kResidentTableCount];
  uint32_t returned_ = kNone;
};

void LookUp(const Database& db, ResidentTable which, uint32_t id) {
  const qor::util::ArchiveReader* table = db.FindResidentTable(which);
  fuzz::CheckView(db.FindResidentRecord(which, id), table);
  switch (which) {
    case ResidentTable::kGameSystemParam: {
      const app::system::GameSystemParams params = db.GetGameSystemParams();
      fuzz::CheckView(params.general, table);
      fuzz::CheckView(params.gauge, table);
      break;
    }
    case ResidentTable::kItemParam: fuzz::CheckView(db.GetItemParam(id), table); break;
    case ResidentTable::kTutorialParam: fuzz::CheckView(db.GetTutorialParam(id), table); break;
    case ResidentTable::kKeyboardInformationParam:
      (void)db.FindKeyboardInformation(Database::kKeyboardLabelColumn, id);
      break;
    case ResidentTable::kScenarioSummaryParam: fuzz::CheckView(db.GetScenarioSummaryParam(id), table); break;
    case ResidentTable::kCharacterAbilityParam: fuzz::CheckView(db.GetCharacterAbilityParam(), table); break;
    case ResidentTable::kAccessoryAbilityParam: fuzz::CheckView(db.GetAccessoryAbilityParam(id), table); break;
    case ResidentTable::kAccessoryPerformanceParam:
      fuzz::CheckView(db.GetAccessoryPerformanceParam(id), table);
      break;
    case ResidentTable::kCharacterFormParam: fuzz::CheckView(db.GetCharacterFormParams(id), table); break;
    case ResidentTable::kCharacterFormList:
      for (uint32_t i = 0; i < db.GetFormTableCount() && i < 64; ++i) {
        fuzz::CheckView(db.GetFormTableEntry(i), table);
        FUZZ_CHECK(db.GetFormTableKey(i) == table->GetEntryKey(i));
      }
      break;
    case ResidentTable::kGameFlag: (void)db.IsGameFlagSet(id); break;
    default: break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Controls: the table, a probe id; then the table image.
  fuzz::Controls c(data, size);
  const auto which = static_cast<ResidentTable>(c.Byte() % app::system::kResidentTableCount);
  const uint32_t probe = c.Word();
  Setup& setup = Setup::Get();
  fuzz::AssetDisc& disc = setup.disc();
  const char* name = app::system::ResidentTableName(which);
  setup.Take(static_cast<uint32_t>(which));
  fuzz::WriteTable(disc, name, c.rest(), c.rest_size());

  fuzz::ExactCopy image(c.rest(), c.rest_size());
  qor::util::ArchiveReader check;
  const bool opens = check.Open(image.get(), image.size());
  {
    Database db(qor::memory::StaticAllocator());
    FUZZ_CHECK(fuzz::Frames(disc, db, [&] { return db.loaded() || db.failed_resident_table() != nullptr; }));
    if (!opens) {
      FUZZ_CHECK(!db.loaded() && db.failed_resident_table() == name && db.FindResidentTable(which) == nullptr);
    } else {
      FUZZ_CHECK(db.loaded() && db.failed_resident_table() == nullptr);
      const qor::util::ArchiveReader* table = db.FindResidentTable(which);
      FUZZ_CHECK(table != nullptr && table->GetImageSize() == c.rest_size());
      for (uint32_t i = 0; i < table->GetEntryCount() && i < 64; ++i) LookUp(db, which, table->GetEntryKey(i));
      if (which == ResidentTable::kTreasureParam) {
        // The disc's one fast-travel target lists area 1; its counts stay within the table.
        db.BuildFastTravelTargets(Database::kMainZone);
        uint32_t found = 0, available = 0;
        FUZZ_CHECK(db.FindMapAreaTreasureCount(1, &found, &available));
        FUZZ_CHECK(found <= available && available <= table->GetEntryCount());
      }
      // Every flag record's key (not 0, not the indexed list) is a flag that sets.
      for (uint32_t i = 0; which == ResidentTable::kGameFlag && i < table->GetEntryCount() && i < 64; ++i) {
        const uint32_t id = table->GetEntryKey(i);
        if (id == 0 || id == app::system::FlagTable::IndexedRecordKey()) continue;
        FUZZ_CHECK(db.flag_table().IndexOf(id) >= 0);
        db.SetGameFlag(id);
        FUZZ_CHECK(db.IsGameFlagSet(id));
      }
    }
    LookUp(db, which, probe);
  }
  // The input's table goes; the target's own reference is all that is left on the others.
  FUZZ_CHECK(fuzz::WaitGone(disc, name));
  for (uint32_t i = 0; i < app::system::kResidentTableCount; ++i) {
    if (i != static_cast<uint32_t>(which)) FUZZ_CHECK(setup.References(i) == 1);
  }
  setup.Return(static_cast<uint32_t>(which));
  return 0;
}
