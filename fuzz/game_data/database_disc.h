#pragma once
// The parameter folder of a data disc for the database's fuzz targets: every resident
// table written from table text, helpers that pump the asset manager and a database
// together, and the wait that lets a released table's bytes go before the next input.
#include <string>
#include <vector>

#include "engine/assets/asset_base.h"
#include "engine/assets/asset_container.h"
#include "engine/assets/data_path.h"
#include "formats/param_table_writer.h"
#include "game_data/database.h"
#include "runtime/archive/archive_reader.h"
#include "runtime/name_hash.h"
#include "support/asset_disc.h"

namespace fuzz {

// A small valid record set for each resident table.
inline const char* const kResidentTexts[app::system::kResidentTableCount] = {
    "record 1\nf32 9.8\nat 180\nu16 1 2 3 4 5 6 7\nu8 20 30 40\nrecord 2\nu16 100\n",
    "record 5\nu32 0x1234\n",
    "record 1\nu32 1 2 3 4\nu8 1\n",
    "record 0x1e\nu32 0x41 0 0x61\n",
    "record 1\nu32 1\n",
    "archive 1\nrecord 2\nu32 3\nend\n",
    "record 1\nu32 1 2 3\nu8 4 1 0 1 0\n",
    "record 1\nu32 1\n",
    "record 1\nu32 1\n",
    "record 1\nu32 1\n",
    "record 1\nu32 0x41cf7816 0x51 1\nf32 1 2 3\nu32 7\n",
    "record 1\nu32 1\n",
    "record 1\nf32 1.5 0.5 0 1\n",
    "record 7\nu32 0x99 1 0\n",
    "record 0x100\nu32 3\nrecord 0x200\nrecord 0x300\nu32 0\nrecord hash:indexed_flags\nu32 0x200 0x300\n",
    "record 1\nu32 1 0 0 0 0 0 0 0\n",
    "archive 0x11\nrecord 0x22\nu32 1 2 3\nend\n",  // a scenario's mission records
};

inline std::vector<uint8_t> CompileTable(const char* text) {
  std::vector<uint8_t> out;
  std::string error;
  if (!formats::CompileParamTable(text, &out, &error)) {
    std::fprintf(stderr, "param table: %s\n", error.c_str());
    std::abort();
  }
  return out;
}

inline std::string TablePath(const char* name) {
  char path[256];
  FUZZ_CHECK(zk::BuildDataPath(path, sizeof(path), app::system::kParamTableFolder, name, "qarc"));
  return path;
}

inline void WriteTable(AssetDisc& disc, const char* name, const uint8_t* data, size_t size) {
  Write(disc.root / TablePath(name), data, size);
}

inline void WriteResidentTables(AssetDisc& disc) {
  for (uint32_t i = 0; i < app::system::kResidentTableCount; ++i) {
    const std::vector<uint8_t> table = CompileTable(kResidentTexts[i]);
    WriteTable(disc, app::system::ResidentTableName(static_cast<app::system::ResidentTable>(i)), table.data(),
               table.size());
  }
}

// Pumps the asset manager and the database until `done`.
template <typename Done>
bool Frames(AssetDisc& disc, app::system::Database& db, Done done) {
  return disc.Pump([&] {
    db.Update();
    return done();
  });
}

// A released table stays a known asset for a few updates; a request of the same name
// before it goes would be answered with the old bytes, not the next input's.
inline bool WaitGone(AssetDisc& disc, const char* name) {
  zk::NewAssetContainer* files = disc.manager().FindContainer(&zk::AssetOfUnknown::kTypeTag);
  if (files == nullptr) return true;
  const zk::AssetHandle handle = qor::util::NameHash(TablePath(name).c_str());
  return disc.Pump([&] {
    zk::SectionScope lock(files->lock());
    return files->Find(handle) == nullptr;
  });
}

// The references on a table's asset (0 when the asset is not known).
inline uint32_t References(AssetDisc& disc, zk::AssetHandle handle) {
  zk::NewAssetContainer* files = disc.manager().FindContainer(&zk::AssetOfUnknown::kTypeTag);
  if (files == nullptr) return 0;
  zk::SectionScope lock(files->lock());
  const zk::AssetBase* asset = files->Find(handle);
  return asset != nullptr ? asset->reference_count : 0;
}

// Every view a look-up answers lies inside the table it came from.
inline void CheckView(const app::system::ParamView& view, const qor::util::ArchiveReader* table) {
  if (!view) return;
  FUZZ_CHECK(table != nullptr);
  FUZZ_CHECK(Inside(view.data(), view.size(), table->GetImage(), table->GetImageSize()));
}

}  // namespace fuzz
