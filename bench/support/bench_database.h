#pragma once
// A scratch data folder of parameter tables, the file system, the asset manager and a
// Database over it, loaded, for the benchmarks that need a real Database.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/assets/addon_source.h"
#include "engine/assets/asset_manager.h"
#include "engine/assets/asset_new_manager.h"
#include "formats/qarc_writer.h"
#include "game_data/database.h"
#include "runtime/async/thread.h"
#include "runtime/io/file_system.h"
#include "runtime/memory/allocator.h"

namespace bench_support {

// A table of one record of `record_size` bytes (value `fill`) per key, sorted by key.
inline std::vector<uint8_t> KeyedArchive(const std::vector<uint32_t>& keys, size_t record_size, uint8_t fill = 0) {
  formats::QarcWriter writer;
  const std::vector<uint8_t> data(record_size, fill);
  for (uint32_t key : keys) writer.Add(0, key, data);
  return writer.Build({.sort_by_key = true, .names = false});
}

class BenchDatabase {
 public:
  struct Table {
    std::string name;
    std::vector<uint8_t> image;
  };
  // Every resident table holds key 1 but the flag table, which holds `flags` (records of
  // `resident_size` bytes of value `fill`); `tables` are written beside them and
  // `param_table` (0: none) is loaded with the Database.
  BenchDatabase(const std::vector<uint32_t>& flags, size_t resident_size, uint8_t fill, std::vector<Table> tables = {},
                uint32_t param_table = 0)
      : param_table_(param_table) {
    std::string pattern = (std::filesystem::temp_directory_path() / "veldrake-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    root_ = pattern;
    std::filesystem::create_directories(root_ / "param");
    for (uint32_t i = 0; i < app::system::kResidentTableCount; ++i) {
      const auto table = static_cast<app::system::ResidentTable>(i);
      const bool flag_table = table == app::system::ResidentTable::kGameFlag;
      Write(app::system::ResidentTableName(table),
            KeyedArchive(flag_table ? flags : std::vector<uint32_t>{1}, resident_size, fill));
    }
    for (const Table& t : tables) Write(t.name, t.image);
    qor::io::SetLoaderCount(4);
    if (!qor::io::InitializeFileSystem(root_.c_str(), false, nullptr)) return;
    assets_ = std::make_unique<zk::AssetManager>(3, qor::memory::StaticAllocator(), &addons_);
    db_ = std::make_unique<app::system::Database>(qor::memory::StaticAllocator());
    if (param_table_ != 0) db_->LoadParamTable(param_table_);
    for (int i = 0; i < 100000 && !Loaded(); ++i) {
      assets_->Update();
      db_->Update();
      qor::async::Sleep(0);
    }
  }
  ~BenchDatabase() {
    db_.reset();
    if (assets_) {
      assets_->manager()->StopArchives();
      assets_.reset();
      qor::io::FinalizeFileSystem();
    }
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
  }
  BenchDatabase(const BenchDatabase&) = delete;
  BenchDatabase& operator=(const BenchDatabase&) = delete;

  // The Database once loaded (with its table in), else null.
  app::system::Database* ready() const { return Loaded() ? db_.get() : nullptr; }

 private:
  class NoAddons : public zk::AddonSource {
   public:
    int Count() override { return 0; }
    bool Entry(int, uint32_t*, bool*, char*, int) override { return false; }
  };
  bool Loaded() const {
    return db_ && db_->loaded() &&
           (param_table_ == 0 || (!db_->IsParamTableLoading(param_table_) && db_->FindParamTable(param_table_) != nullptr));
  }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(root_ / "param" / (name + ".qarc"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  uint32_t param_table_;
  std::filesystem::path root_;
  NoAddons addons_;
  std::unique_ptr<zk::AssetManager> assets_;
  std::unique_ptr<app::system::Database> db_;
};

}  // namespace bench_support
