#pragma once
// Small data folders for the asset tests: packed archives with their tables, loose
// files and add-on folders, the file system set up over them, and a fake add-on list.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/addon_manager.h"
#include "engine/assets/addon_source.h"
#include "engine/assets/asset_manager.h"
#include "engine/assets/asset_new_manager.h"
#include "formats/kit_pack_writer.h"
#include "host/kit/fs/testing.h"
#include "mkdisc/archive_table_writer.h"
#include "runtime/memory/allocator.h"
#include "runtime/async/thread.h"
#include "runtime/io/asset_path.h"
#include "runtime/io/file_system.h"
#include "runtime/name_hash.h"
#include "support/scratch_folder.h"

namespace asset_test {

inline std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

inline std::string HexName(uint32_t id) {
  char name[16];
  std::snprintf(name, sizeof(name), "%08" PRIx32, id);
  return name;
}

// One packed archive and its table.
struct PackedArchive {
  formats::KitPackWriter pack;
  mkdisc::ArchiveTableWriter table;

  // Stores `bytes` under the file id `id` and lists `path` with `flags`.
  void Add(const std::string& path, const std::vector<uint8_t>& bytes, uint32_t flags = 0,
           uint8_t language_offset = 255, uint32_t id = 0) {
    if (id == 0) id = qor::util::NameHash(path);
    pack.Add(id, HexName(id), bytes);
    table.Add(path, flags, language_offset);
  }
};

class TestDisc {
 public:
  const std::string& root() const { return folder_.path(); }
  std::string operator/(const std::string& name) const { return folder_ / name; }

  bool Write(const std::string& relative, const std::vector<uint8_t>& bytes) const {
    const std::string file = folder_ / relative;
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ignored);
    return test_support::ScratchFolder::Write(file, bytes);
  }
  // "chunk%04d.cpk" and "chunk%04d.bin".
  bool WriteChunk(uint32_t number, const PackedArchive& archive) const {
    char name[32];
    std::snprintf(name, sizeof(name), "chunk%04u", number);
    return Write(std::string(name) + ".cpk", archive.pack.Build()) &&
           Write(std::string(name) + ".bin", archive.table.Build());
  }
  // The add-on folder "<app id>" with "addon.cpk" and "addon.meta".
  bool WriteAddon(uint32_t app_id, PackedArchive archive, uint16_t number) const {
    archive.table.SetArchive(number, 1);
    const std::string folder = std::to_string(app_id);
    return Write(folder + "/addon.cpk", archive.pack.Build()) && Write(folder + "/addon.meta", archive.table.Build());
  }

 private:
  test_support::ScratchFolder folder_;
};

// The kit file system over a folder for the life of the object.
class FileSystemScope {
 public:
  explicit FileSystemScope(const std::string& root, bool manual_pump = false) : manual_(manual_pump) {
    host::kit::fs::testing::SetManualPump(manual_pump);
    qor::io::SetLoaderCount(8);
    ok_ = qor::io::InitializeFileSystem(root.c_str(), false, nullptr);
  }
  ~FileSystemScope() {
    qor::io::FinalizeFileSystem();
    qor::io::SetAssetRoot(nullptr);
    if (manual_) host::kit::fs::testing::SetManualPump(false);
  }
  bool ok() const { return ok_; }

 private:
  bool manual_;
  bool ok_ = false;
};

class FakeAddonSource : public zk::AddonSource {
 public:
  struct Item {
    uint32_t app_id;
    std::string name;
  };
  explicit FakeAddonSource(std::vector<Item> items = {}) : items_(std::move(items)) {}
  // Set before the asset manager starts.
  void SetItems(std::vector<Item> items) { items_ = std::move(items); }
  int Count() override {
    ++listings;
    return static_cast<int>(items_.size());
  }
  bool Entry(int index, uint32_t* app_id, bool* available, char* name, int capacity) override {
    if (index < 0 || index >= static_cast<int>(items_.size())) return false;
    *app_id = items_[index].app_id;
    *available = true;
    std::snprintf(name, static_cast<size_t>(capacity), "%s", items_[index].name.c_str());
    return true;
  }
  std::atomic<int> listings{0};

 private:
  std::vector<Item> items_;
};

// Runs the per-frame update until `done` answers true; false when it never does.
template <typename Done>
bool PumpUntil(zk::NewAssetManager& manager, Done done, uint32_t passes = 400000) {
  // At least `passes` passes, and at least 30 s: on a loaded machine the loader threads
  // may get little time while this thread spins through its passes.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (uint32_t i = 0;; ++i) {
    manager.Update();
    if (done()) return true;
    if (i >= passes && std::chrono::steady_clock::now() >= give_up) return false;
    qor::async::Sleep(0);
  }
}

// Archive operations under the archive lock, as callers make them.
struct Archives {
  zk::NewAssetManager& manager;
  void Add(uint32_t kind, uint32_t number) {
    zk::ReaderWriterLock::WriteScope write(manager.archive_lock());
    manager.AddArchive(kind, number);
  }
  void Remove(uint32_t kind, uint32_t number) {
    zk::ReaderWriterLock::WriteScope write(manager.archive_lock());
    manager.RemoveArchive(kind, number);
  }
  bool Ready(uint32_t kind, uint32_t number) {
    zk::ReaderWriterLock::WriteScope write(manager.archive_lock());
    return manager.IsArchiveReady(kind, number);
  }
  bool Gone(uint32_t kind, uint32_t number) {
    zk::ReaderWriterLock::WriteScope write(manager.archive_lock());
    return manager.IsArchiveGone(kind, number);
  }
  uint32_t Count() {
    zk::ReaderWriterLock::WriteScope write(manager.archive_lock());
    return manager.archive_count();
  }
};

// A data folder, the file system over it and an asset manager with a fake add-on list;
// tear-down stops the archives and checks that none is left.
class AssetFixture : public ::testing::Test {
 protected:
  void StartAssets(uint32_t loader_count = 3, bool manual_pump = false) {
    fs_ = std::make_unique<FileSystemScope>(disc_.root(), manual_pump);
    ASSERT_TRUE(fs_->ok());
    assets_ = std::make_unique<zk::AssetManager>(loader_count, qor::memory::StaticAllocator(), &source_);
  }
  void TearDown() override {
    if (assets_ != nullptr) {
      manager().StopArchives();
      EXPECT_EQ(Archives{manager()}.Count(), 0u);
      assets_.reset();
    }
    fs_.reset();
  }
  zk::NewAssetManager& manager() { return *assets_->manager(); }

  TestDisc disc_;
  FakeAddonSource source_;
  std::unique_ptr<FileSystemScope> fs_;
  std::unique_ptr<zk::AssetManager> assets_;
};

}  // namespace asset_test
