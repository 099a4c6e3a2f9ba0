#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "asset_test_disc.h"
#include "engine/assets/archive_record.h"
#include "engine/assets/archive_table.h"
#include "engine/assets/asset_base.h"
#include "engine/assets/asset_file_job.h"
#include "engine/assets/data_path.h"
#include "engine/assets/file_location.h"
#include "host/os/testing.h"
#include "runtime/memory/allocator.h"
#include "runtime/memory/linear_allocator.h"
#include "runtime/message/language.h"

namespace {

using asset_test::Archives;
using asset_test::Bytes;
using asset_test::FakeAddonSource;
using asset_test::FileSystemScope;
using asset_test::HexName;
using asset_test::PackedArchive;
using asset_test::PumpUntil;
using asset_test::TestDisc;

class AssetArchiveTest : public asset_test::AssetFixture {
 protected:
  void Start() {
    source_.SetItems({{2001, "first add-on"}});
    StartAssets();
  }
  void TearDown() override {
    AssetFixture::TearDown();
    qor::util::SetLanguage(saved_language_);
  }
  Archives archives() { return Archives{manager()}; }
  bool WaitReady(uint32_t kind, uint32_t number) {
    return PumpUntil(manager(), [&] { return archives().Ready(kind, number); });
  }
  // FindFile's answer as a string, and its id.
  std::string Find(const char* name, uint32_t* id) {
    qor::memory::LinearAllocator scratch;
    uint32_t reserved = 1;
    const char* path = manager().FindFile(id, &reserved, name, &scratch);
    EXPECT_EQ(reserved, 0u);
    return path == nullptr ? "<null>" : path;
  }
  std::string Load(const char* path) {
    zk::AssetHandle handle = 0;
    assets_->RequestAsset(&handle, path, nullptr);
    if (!PumpUntil(manager(), [&] { return !assets_->IsAssetLoading(handle); })) return "<timeout>";
    uint64_t size = 0;
    const void* data = assets_->GetAssetDataAndExtra(&size, handle, false);
    std::string text = data == nullptr ? "<null>" : std::string(static_cast<const char*>(data), size);
    assets_->ReleaseAsset(handle);
    return text;
  }

  uint32_t saved_language_ = qor::util::GetLanguage();
};

TEST_F(AssetArchiveTest, PackedFilesResolveThroughTheirTable) {
  PackedArchive chunk;
  chunk.Add("param/a.bin", Bytes("packed a"));
  chunk.Add("param/win.bin", Bytes("packed win"), zk::kArchiveEntryRootWin | zk::kArchiveEntryVariantLetter);
  ASSERT_TRUE(disc_.WriteChunk(0, chunk));
  ASSERT_TRUE(disc_.Write("param/loose.bin", Bytes("loose")));
  Start();
  archives().Add(0, 0);
  archives().Add(0, 0);  // a duplicate is refused
  EXPECT_EQ(archives().Count(), 1u);
  ASSERT_TRUE(WaitReady(0, 0));

  uint32_t id = 0;
  EXPECT_EQ(Find("param/a.bin", &id), "common/a0/param/a.bin");
  EXPECT_EQ(id, qor::util::NameHash("param/a.bin"));
  EXPECT_EQ(Find("param/win.bin", &id), "win/n0/param/win.bin");
  EXPECT_EQ(Find("param/loose.bin", &id), "param/loose.bin");
  EXPECT_EQ(id, 0u);

  EXPECT_EQ(Load("param/a.bin"), "packed a");
  EXPECT_EQ(Load("param/loose.bin"), "loose");
  char name[256];
  EXPECT_TRUE(zk::NewAssetManager::HasPackedFile(name, sizeof(name), qor::util::NameHash("param/a.bin"), 0));
  EXPECT_EQ(std::string(name), HexName(qor::util::NameHash("param/a.bin")));
  EXPECT_FALSE(zk::NewAssetManager::HasPackedFile(name, sizeof(name), 0x1234, 0));

  qor::memory::LinearAllocator allocator;
  EXPECT_STREQ(zk::ResolveDataPath(8, "a.bin", &allocator), HexName(qor::util::NameHash("param/a.bin")).c_str());
  EXPECT_STREQ(zk::ResolveDataPath(8, "loose.bin", &allocator), "param/loose.bin");
}

TEST_F(AssetArchiveTest, LanguagePlaceholderIsReplacedOnlyInsideTheName) {
  PackedArchive chunk;
  // Characters 5 to 9 of "menu_xx_xx.qmsg" are the placeholder.
  chunk.Add("menu_xx_xx.qmsg", Bytes("german"), 0, 5, qor::util::NameHash("menu_de_de.qmsg"));
  chunk.Add("ab", Bytes("short"), 0, 1);     // the code would run past the name's end
  chunk.Add("cd", Bytes("far"), 0, 200);     // the offset lies outside the name
  ASSERT_TRUE(disc_.WriteChunk(0, chunk));
  qor::util::SetLanguage(4);
  ASSERT_STREQ(qor::util::GetLanguageCode(), "de_de");
  Start();
  archives().Add(0, 0);
  ASSERT_TRUE(WaitReady(0, 0));
  uint32_t id = 0;
  EXPECT_EQ(Find("menu_xx_xx.qmsg", &id), "common/a0/menu_de_de.qmsg");
  EXPECT_EQ(id, qor::util::NameHash("menu_de_de.qmsg"));
  EXPECT_EQ(Load("menu_xx_xx.qmsg"), "german");
  EXPECT_EQ(Find("ab", &id), "common/a0/ab");
  EXPECT_EQ(id, qor::util::NameHash("ab"));
  EXPECT_EQ(Find("cd", &id), "common/a0/cd");
  EXPECT_EQ(id, qor::util::NameHash("cd"));
}

TEST_F(AssetArchiveTest, ResolvedPathThatDoesNotFitFailsTheRequest) {
  const std::string fits(200, 'f');
  const std::string too_long(250, 'l');  // "common/a0/" makes it 260
  PackedArchive chunk;
  chunk.Add(fits, Bytes("fits"));
  chunk.Add(too_long, Bytes("too long"));
  ASSERT_TRUE(disc_.WriteChunk(0, chunk));
  Start();
  archives().Add(0, 0);
  ASSERT_TRUE(WaitReady(0, 0));
  uint32_t id = 0;
  EXPECT_EQ(Find(fits.c_str(), &id), "common/a0/" + fits);
  EXPECT_EQ(Find(too_long.c_str(), &id), "<null>");
  EXPECT_EQ(Load(fits.c_str()), "fits");
  EXPECT_EQ(Load(too_long.c_str()), "<null>");
}

TEST_F(AssetArchiveTest, NewestArchiveWinsExceptOverGameByteCode) {
  PackedArchive game;
  game.Add("param/shared.bin", Bytes("game data"));
  game.Add("script/main.asb", Bytes("game code"));
  ASSERT_TRUE(disc_.WriteChunk(0, game));
  PackedArchive addon;
  addon.Add("param/shared.bin", Bytes("add-on data"), zk::kArchiveEntryRootWin, 255, 0x1111);
  addon.Add("script/main.asb", Bytes("add-on code"), zk::kArchiveEntryRootWin, 255, 0x2222);
  addon.Add("script/extra.asb", Bytes("add-on extra"), zk::kArchiveEntryRootWin, 255, 0x3333);
  ASSERT_TRUE(disc_.WriteAddon(2001, addon, 5));
  Start();
  archives().Add(1, 5);  // not listed yet: refused
  EXPECT_TRUE(archives().Gone(1, 5));
  {
    zk::ReaderWriterLock::WriteScope write(manager().archive_lock());
    manager().addon_manager()->RequestScan(false);
  }
  ASSERT_TRUE(PumpUntil(manager(), [&] { return !manager().addon_manager()->IsBusy(); }));
  archives().Add(0, 0);
  archives().Add(1, 5);
  ASSERT_TRUE(WaitReady(0, 0));
  ASSERT_TRUE(WaitReady(1, 5));
  uint32_t id = 0;
  EXPECT_EQ(Find("param/shared.bin", &id), "win/a0/param/shared.bin");
  EXPECT_EQ(Find("script/main.asb", &id), "common/a0/script/main.asb");
  EXPECT_EQ(Find("script/extra.asb", &id), "win/a0/script/extra.asb");
  EXPECT_EQ(Load("script/main.asb"), "game code");
}

TEST_F(AssetArchiveTest, RegistrationLimits) {
  PackedArchive chunk;
  ASSERT_TRUE(disc_.WriteChunk(0, chunk));
  Start();
  archives().Add(0, 10000);
  EXPECT_EQ(archives().Count(), 0u);
  for (uint32_t n = 0; n < 9; ++n) archives().Add(0, n);
  EXPECT_EQ(archives().Count(), 8u);
  EXPECT_TRUE(archives().Gone(0, 8));
  EXPECT_FALSE(archives().Gone(0, 7));
  // Archives whose packed file is missing never become ready, yet tear-down ends.
  ASSERT_TRUE(WaitReady(0, 0));
  for (int i = 0; i < 100; ++i) assets_->Update();
  EXPECT_FALSE(archives().Ready(0, 3));
}

TEST_F(AssetArchiveTest, MalformedOrMissingTablesStayNotReady) {
  PackedArchive chunk;
  chunk.Add("a", Bytes("a"));
  std::vector<uint8_t> table = chunk.table.Build();
  table[0] = 200;  // entries past the end
  ASSERT_TRUE(disc_.Write("chunk0000.cpk", chunk.pack.Build()));
  ASSERT_TRUE(disc_.Write("chunk0000.bin", table));
  Start();
  archives().Add(0, 0);
  archives().Add(7, 3);  // a kind that never binds
  for (int i = 0; i < 2000 && manager().files_started() == 0; ++i) {
    assets_->Update();
    qor::async::Sleep(0);
  }
  for (int i = 0; i < 200; ++i) {
    assets_->Update();
    qor::async::Sleep(0);
  }
  EXPECT_FALSE(archives().Ready(0, 0));
  EXPECT_FALSE(archives().Ready(7, 3));
  EXPECT_EQ(archives().Count(), 2u);
  uint32_t id = 0;
  EXPECT_EQ(Find("a", &id), "a");
}

TEST_F(AssetArchiveTest, RemovingAnArchiveReleasesItsTableAndBinding) {
  PackedArchive chunk;
  chunk.Add("a", Bytes("a"));
  ASSERT_TRUE(disc_.WriteChunk(0, chunk));
  Start();
  archives().Add(0, 0);
  ASSERT_TRUE(WaitReady(0, 0));
  const uint32_t binds = host::kit::fs::testing::OpenCounts().binds;
  archives().Remove(0, 0);
  EXPECT_FALSE(archives().Ready(0, 0));
  ASSERT_TRUE(PumpUntil(manager(), [&] { return archives().Gone(0, 0); }));
  EXPECT_LT(host::kit::fs::testing::OpenCounts().binds, binds);
  // The table asset went with its last reference.
  EXPECT_EQ(assets_->GetAssetData(qor::util::NameHash("chunk0000.bin"), false), nullptr);
}

TEST_F(AssetArchiveTest, LookupsOnOtherThreadsWhileArchivesComeAndGo) {
  PackedArchive chunk;
  chunk.Add("a", Bytes("a"));
  ASSERT_TRUE(disc_.WriteChunk(0, chunk));
  Start();
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::thread reader([&] {
    while (!stop.load()) {
      qor::memory::LinearAllocator scratch;
      uint32_t id = 0;
      const char* path = manager().FindFile(&id, nullptr, "a", &scratch);
      // A look-up may miss while the archive is away, but one that answers must answer right.
      if (id != 0 && (path == nullptr || std::string(path) != "common/a0/a")) wrong.fetch_add(1);
    }
  });
  for (int round = 0; round < 5; ++round) {
    archives().Add(0, 0);
    ASSERT_TRUE(WaitReady(0, 0));
    archives().Remove(0, 0);
    ASSERT_TRUE(PumpUntil(manager(), [&] { return archives().Gone(0, 0); }));
  }
  stop.store(true);
  reader.join();
  EXPECT_EQ(wrong.load(), 0) << "look-ups that answered an id with the wrong path";
}

// One bound pack holding file 0x11 (500 bytes of 'x'), with the kit pumped by hand.
class AssetFileJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    formats::KitPackWriter pack;
    pack.Add(0x11, HexName(0x11), Bytes(std::string(500, 'x')));
    ASSERT_TRUE(disc_.Write("chunk0000.cpk", pack.Build()));
    fs_.emplace(disc_.root(), true);
    ASSERT_TRUE(fs_->ok());
    bind_ = qor::io::BindArchive("chunk0000.cpk");
    host::kit::fs::testing::Pump(1);
    ASSERT_TRUE(qor::io::IsBindComplete(bind_));
  }
  static void UsePackedFile(zk::AssetOfUnknown& asset) {
    std::snprintf(asset.name, sizeof(asset.name), "%s", HexName(0x11).c_str());
    asset.in_packed_archive = 1;
    asset.size.store(500);
  }

  TestDisc disc_;
  std::optional<FileSystemScope> fs_;
  uint32_t bind_ = 0;
};

// A read the kit abandons because the pack it reads from went away fails the job; it
// must not wait for the end of a load that never comes.
TEST_F(AssetFileJobTest, ReadAbandonedByTheKitFailsTheJob) {

  zk::AssetOfUnknown asset(qor::memory::GlobalAllocator());
  UsePackedFile(asset);
  zk::AssetFileJob job;
  job.Assign(&asset);
  ASSERT_EQ(job.Step(), zk::AssetFileJob::Progress::kNotYet) << "the load is queued";
  host::kit::fs::ForceUnbind(bind_);  // stops the load before it has read anything
  zk::AssetFileJob::Progress progress = zk::AssetFileJob::Progress::kNotYet;
  for (int step = 0; step < 100 && progress == zk::AssetFileJob::Progress::kNotYet; ++step) {
    host::kit::fs::testing::Pump(1);
    progress = job.Step();
  }
  EXPECT_EQ(progress, zk::AssetFileJob::Progress::kFailure);
  EXPECT_EQ(job.result(), zk::AssetFileJob::kReadFailed);
  EXPECT_EQ(asset.failure.load(), zk::kAssetFailed);
  EXPECT_EQ(asset.data.load(), nullptr) << "the bytes of the failed read went back";
  job.Finish();
}

// Finishing a job whose stop the kit never confirms (nothing pumps it) ends the read
// itself instead of waiting: the kit has no load running afterwards, and the job's
// fresh loader serves the next asset.
TEST_F(AssetFileJobTest, FinishEndsAReadTheKitNeverConfirms) {
  host::os::testing::ScopedManualClock clock;  // the job's polls do not wait on the wall clock

  zk::AssetFileJob job;
  zk::AssetOfUnknown first(qor::memory::GlobalAllocator());
  UsePackedFile(first);
  job.Assign(&first);
  ASSERT_EQ(job.Step(), zk::AssetFileJob::Progress::kNotYet) << "the load is queued";
  ASSERT_EQ(host::kit::fs::testing::OpenCounts().loading, 1u);
  job.Finish();
  EXPECT_EQ(job.asset(), nullptr);
  EXPECT_EQ(host::kit::fs::testing::OpenCounts().loading, 0u) << "no read left to run into the bytes";

  zk::AssetOfUnknown next(qor::memory::GlobalAllocator());
  UsePackedFile(next);
  job.Assign(&next);
  zk::AssetFileJob::Progress progress = zk::AssetFileJob::Progress::kNotYet;
  for (int step = 0; step < 100 && progress == zk::AssetFileJob::Progress::kNotYet; ++step) {
    progress = job.Step();
    host::kit::fs::testing::Pump(1);
  }
  ASSERT_EQ(progress, zk::AssetFileJob::Progress::kSuccess);
  const auto* bytes = static_cast<const char*>(next.data.load());
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(std::string(bytes, 500), std::string(500, 'x'));
  job.Finish();
}

}  // namespace
