#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "asset_test_disc.h"
#include "engine/assets/addon_manager.h"
#include "engine/assets/archive_record.h"
#include "runtime/memory/allocator.h"
#include "runtime/memory/linear_allocator.h"

namespace {

using asset_test::Archives;
using asset_test::Bytes;
using asset_test::FakeAddonSource;
using asset_test::FileSystemScope;
using asset_test::PackedArchive;
using asset_test::PumpUntil;
using asset_test::TestDisc;

constexpr uint32_t AddonId(uint32_t number) { return 0x10000000u | number; }

class AddonManagerTest : public asset_test::AssetFixture {
 protected:
  void Start(std::vector<FakeAddonSource::Item> items) {
    source_.SetItems(std::move(items));
    StartAssets();
  }
  zk::AddonManager& addons() { return *manager().addon_manager(); }
  void Scan(bool force) {
    zk::ReaderWriterLock::WriteScope write(manager().archive_lock());
    addons().RequestScan(force);
  }
  void Post(uint32_t kind, uint32_t value) {
    zk::ReaderWriterLock::WriteScope write(manager().archive_lock());
    addons().Post(kind, value);
  }
  bool Idle() {
    return PumpUntil(manager(), [&] { return !addons().IsBusy() && addons().pending_requests() == 0; });
  }
  // Mount count and folder text of a record; -1 when absent.
  int Mounts(uint32_t id, std::string* folder = nullptr) {
    zk::ReaderWriterLock::ReadScope read(addons().lock());
    const zk::AddonRecord* record = addons().Find(id);
    if (record == nullptr) return -1;
    if (folder != nullptr) *folder = record->folder;
    return static_cast<int>(record->mount_count);
  }
  std::vector<uint32_t> Listed(uint32_t after = 0xFFFFFFFFu, uint32_t stop_at = 0) {
    struct Walk {
      std::vector<uint32_t> ids;
      uint32_t stop_at;
    } walk{{}, stop_at};
    zk::AddonCallback callback{&walk, [](void* context, const zk::AddonView& view) {
                                 auto* w = static_cast<Walk*>(context);
                                 const uint32_t id = view.kind << 28 | view.number;
                                 w->ids.push_back(id);
                                 return id == w->stop_at;
                               }};
    addons().ForEachAddonAfter(after, callback);
    return walk.ids;
  }
  void WriteAddon(uint32_t app_id, uint16_t number, const std::string& text = "x") {
    PackedArchive archive;
    archive.Add("param/" + std::to_string(app_id), Bytes(text));
    ASSERT_TRUE(disc_.WriteAddon(app_id, archive, number));
  }

};

TEST_F(AddonManagerTest, ScanRunsOnceUntilForcedOrAllowed) {
  WriteAddon(3001, 1);
  Start({{3001, "one"}});
  Scan(false);
  Scan(false);  // pending: no second scan
  ASSERT_TRUE(Idle());
  EXPECT_EQ(source_.listings.load(), 1);
  EXPECT_TRUE(addons().scan_done());
  EXPECT_NE(addons().last_scan_result(), 0u);
  EXPECT_EQ(addons().last_scan_result() >> 32, 1u);
  Scan(false);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(source_.listings.load(), 1);
  addons().AllowRescan();
  Scan(false);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(source_.listings.load(), 2);
  Scan(true);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(source_.listings.load(), 3);
  EXPECT_EQ(Mounts(AddonId(1)), 0);
}

TEST_F(AddonManagerTest, EmptyListLeavesTheResultZeroAndRescanClosed) {
  Start({});
  Scan(false);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(addons().last_scan_result(), 0u);
  addons().AllowRescan();  // only after a scan that found something
  Scan(false);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(source_.listings.load(), 1);
}

TEST_F(AddonManagerTest, BadTablesAndDuplicatesAreSkipped) {
  WriteAddon(3001, 1, "first");
  WriteAddon(3002, 1, "second");  // same archive id as 3001
  WriteAddon(3003, 2);
  ASSERT_TRUE(disc_.Write("3004/addon.meta", {1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 1}));  // short
  std::vector<uint8_t> lying(64, 0);
  lying[0] = 0xFF, lying[1] = 0xFF, lying[2] = 0xFF, lying[3] = 0x0F, lying[8] = 4, lying[10] = 1;
  ASSERT_TRUE(disc_.Write("3005/addon.meta", lying));  // counts far past the end
  Start({{3001, "a"}, {3002, "b"}, {3003, "c"}, {3004, "d"}, {3005, "e"}, {3006, "no folder"}});
  Scan(false);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Listed(), (std::vector<uint32_t>{AddonId(1), AddonId(2)}));
  {
    zk::ReaderWriterLock::ReadScope read(addons().lock());
    ASSERT_NE(addons().Find(AddonId(1)), nullptr);
    EXPECT_EQ(addons().Find(AddonId(1))->app_id, 3001u);
    EXPECT_EQ(addons().Find(AddonId(3)), nullptr);
    EXPECT_EQ(addons().Find(AddonId(4)), nullptr);
  }
  EXPECT_EQ(addons().last_scan_result() >> 32, 6u);
}

TEST_F(AddonManagerTest, IterationStartsAfterAnIdAndStopsOnTrue) {
  for (uint16_t n = 1; n <= 3; ++n) WriteAddon(3000 + n, n);
  Start({{3001, "a"}, {3002, "b"}, {3003, "c"}});
  Scan(false);
  ASSERT_TRUE(Idle());
  const std::vector<uint32_t> all{AddonId(1), AddonId(2), AddonId(3)};
  EXPECT_EQ(Listed(), all);
  EXPECT_EQ(Listed(AddonId(1)), (std::vector<uint32_t>{AddonId(2), AddonId(3)}));
  EXPECT_TRUE(Listed(AddonId(3)).empty());
  EXPECT_TRUE(Listed(AddonId(9)).empty());
  EXPECT_EQ(Listed(0xFFFFFFFFu, AddonId(2)), (std::vector<uint32_t>{AddonId(1), AddonId(2)}));
}

// An id of 2^31 or more names its folder in unsigned decimal, for listing and mount alike.
TEST_F(AddonManagerTest, LargeApplicationIdsListAndMountUnderOneFolderName) {
  WriteAddon(3000000000u, 1);
  Start({{3000000000u, "large"}});
  Scan(false);
  ASSERT_TRUE(Idle());
  ASSERT_EQ(Listed(), (std::vector<uint32_t>{AddonId(1)}));
  Post(zk::AddonManager::kMount, AddonId(1));
  ASSERT_TRUE(Idle());
  std::string folder;
  EXPECT_EQ(Mounts(AddonId(1), &folder), 1);
  EXPECT_EQ(folder, "3000000000");
}

TEST_F(AddonManagerTest, MountCountsAndFolders) {
  WriteAddon(3001, 1);
  WriteAddon(3002, 2);
  Start({{3001, "a"}, {3002, "b"}});
  Scan(false);
  ASSERT_TRUE(Idle());
  std::string folder;
  Post(zk::AddonManager::kMount, AddonId(1));
  Post(zk::AddonManager::kMount, AddonId(1));
  Post(zk::AddonManager::kMount, AddonId(2));
  Post(zk::AddonManager::kMount, AddonId(7));  // unknown: nothing
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Mounts(AddonId(1), &folder), 2);
  EXPECT_EQ(folder, "3001");
  Post(zk::AddonManager::kUnmount, AddonId(1));
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Mounts(AddonId(1), &folder), 1);
  EXPECT_EQ(folder, "3001");
  Post(zk::AddonManager::kUnmount, AddonId(1));
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Mounts(AddonId(1), &folder), 0);
  EXPECT_EQ(folder, "");
  Post(zk::AddonManager::kMount, AddonId(1));
  Post(zk::AddonManager::kUnmount, zk::AddonManager::kAll);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Mounts(AddonId(1)), 0);
  EXPECT_EQ(Mounts(AddonId(2), &folder), 0);
  EXPECT_EQ(folder, "");
  // A scan drops a mounted add-on; mounting it again waits for a listing.
  Post(zk::AddonManager::kMount, AddonId(2));
  Scan(true);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Mounts(AddonId(2)), 0);  // listed again, unmounted
}

TEST_F(AddonManagerTest, FullRingMakesProducersWaitAndLosesNothing) {
  Start({});
  // Each registration is two requests; 40 of them pass through the 8-entry ring
  // while the thread is only woken by a producer that finds it full.
  for (uint32_t n = 1; n <= 40; ++n) Post(zk::AddonManager::kRegister, n);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(addons().pending_registrations(), 0u);
  for (uint32_t n = 1; n <= 40; ++n) EXPECT_EQ(Mounts(n), 0) << n;  // placeholders of kind 0
}

TEST_F(AddonManagerTest, AddonArchiveMountsAndLeavesAfterItsUnmount) {
  WriteAddon(3001, 4, "from the add-on");
  Start({{3001, "a"}});
  Scan(false);
  ASSERT_TRUE(Idle());
  Archives archives{manager()};
  archives.Add(1, 4);
  ASSERT_TRUE(PumpUntil(manager(), [&] { return archives.Ready(1, 4); }));
  EXPECT_EQ(Mounts(AddonId(4)), 1);
  zk::AssetHandle handle = 0;
  assets_->RequestAsset(&handle, "param/3001", nullptr);
  ASSERT_TRUE(PumpUntil(manager(), [&] { return !assets_->IsAssetLoading(handle); }));
  uint64_t size = 0;
  const void* data = assets_->GetAssetDataAndExtra(&size, handle, false);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(data), size), "from the add-on");
  assets_->ReleaseAsset(handle);

  // A forced rescan frees the add-on manager's copy of the table; the mounted archive
  // keeps resolving through its own.
  Scan(true);
  ASSERT_TRUE(Idle());
  qor::memory::LinearAllocator scratch;
  uint32_t id = 0;
  EXPECT_STREQ(manager().FindFile(&id, nullptr, "param/3001", &scratch), "common/a0/param/3001");

  // The rescan dropped the record and listed it again unmounted; two mounts now, so
  // the archive's own unmount leaves one that holds it back.
  EXPECT_EQ(Mounts(AddonId(4)), 0);
  Post(zk::AddonManager::kMount, AddonId(4));
  Post(zk::AddonManager::kMount, AddonId(4));
  ASSERT_TRUE(Idle());
  archives.Remove(1, 4);
  // The archive's own unmount is posted once; it stays listed while a mount remains.
  ASSERT_TRUE(PumpUntil(manager(), [&] { return Mounts(AddonId(4)) == 1; }));
  for (int i = 0; i < 200; ++i) assets_->Update();
  EXPECT_FALSE(archives.Gone(1, 4));
  EXPECT_EQ(Mounts(AddonId(4)), 1);
  Post(zk::AddonManager::kUnmount, AddonId(4));
  ASSERT_TRUE(PumpUntil(manager(), [&] { return archives.Gone(1, 4); }));
  EXPECT_EQ(Mounts(AddonId(4)), 0);
}

TEST_F(AddonManagerTest, NumberedGameArchivesRegisterAPlaceholder) {
  Start({});
  Archives archives{manager()};
  archives.Add(0, 12);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Mounts(12), 0);
  EXPECT_TRUE(Listed().empty());  // placeholders have no table and are not listed
}

}  // namespace
