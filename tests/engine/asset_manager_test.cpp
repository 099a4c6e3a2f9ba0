#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "asset_test_disc.h"
#include "engine/assets/asset_manager.h"
#include "engine/assets/asset_new_manager.h"
#include "runtime/memory/allocator.h"

namespace {

using asset_test::Bytes;
using asset_test::FakeAddonSource;
using asset_test::FileSystemScope;
using asset_test::PumpUntil;
using asset_test::TestDisc;

class AssetManagerTest : public asset_test::AssetFixture {
 protected:
  void Start(uint32_t loader_count = 3, bool manual_pump = false) { StartAssets(loader_count, manual_pump); }
  bool WaitLoaded(zk::AssetHandle handle) {
    return PumpUntil(manager(), [&] { return !assets_->IsAssetLoading(handle); });
  }
  std::string Text(zk::AssetHandle handle) {
    uint64_t size = 0;
    const void* data = assets_->GetAssetDataAndExtra(&size, handle, false);
    return data == nullptr ? std::string("<null>") : std::string(static_cast<const char*>(data), size);
  }

};

TEST_F(AssetManagerTest, SamePathTwiceLoadsOnceAndCountsTwo) {
  ASSERT_TRUE(disc_.Write("param/a.txt", Bytes("alpha")));
  Start();
  zk::AssetHandle first = 0, second = 0;
  assets_->RequestAsset(&first, "param/a.txt", nullptr);
  assets_->RequestAsset(&second, "param/a.txt", nullptr);
  EXPECT_EQ(first, qor::util::NameHash("param/a.txt"));
  EXPECT_EQ(first, second);
  ASSERT_TRUE(WaitLoaded(first));
  EXPECT_EQ(Text(first), "alpha");
  EXPECT_EQ(manager().files_started(), 1u);
  EXPECT_FALSE(assets_->ReleaseAsset(first));
  EXPECT_TRUE(assets_->ReleaseAsset(first));
  assets_->Update();
  EXPECT_EQ(assets_->GetAssetData(first, false), nullptr);  // deleted by the update
  EXPECT_TRUE(assets_->ReleaseAsset(first));                // absent now
}

TEST_F(AssetManagerTest, RequestAfterTheLastReleaseRevivesWithoutReload) {
  ASSERT_TRUE(disc_.Write("param/a.txt", Bytes("alpha")));
  Start();
  zk::AssetHandle handle = 0;
  assets_->RequestAsset(&handle, "param/a.txt", nullptr);
  ASSERT_TRUE(WaitLoaded(handle));
  const void* data = assets_->GetAssetData(handle, false);
  EXPECT_TRUE(assets_->ReleaseAsset(handle));
  assets_->RequestAsset(&handle, "param/a.txt", nullptr);
  assets_->Update();
  assets_->Update();
  EXPECT_EQ(assets_->GetAssetData(handle, false), data);
  EXPECT_EQ(manager().files_started(), 1u);
  // The revived asset left the release list: one release is the last again.
  EXPECT_TRUE(assets_->ReleaseAsset(handle));
  assets_->Update();
  EXPECT_EQ(assets_->GetAssetData(handle, false), nullptr);
}

TEST_F(AssetManagerTest, FilesThatCannotBeReadEndWithoutData) {
  ASSERT_TRUE(disc_.Write("param/empty.txt", {}));
  ASSERT_TRUE(disc_.Write("outside.txt", Bytes("secret")));
  Start();
  struct Case {
    const char* path;
    uint32_t failure;
  };
  // Paths no table lists must stay under the data root.
  const Case cases[] = {
      {"param/missing.txt", zk::kAssetNotFound},
      {"param/empty.txt", zk::kAssetNotFound},
      {"param/../../outside.txt", zk::kAssetFailed},
      {"/etc/hostname", zk::kAssetFailed},
      {"c:/windows/win.ini", zk::kAssetFailed},
  };
  for (const Case& c : cases) {
    zk::AssetHandle handle = 0;
    assets_->RequestAsset(&handle, c.path, nullptr);
    ASSERT_TRUE(WaitLoaded(handle)) << c.path;
    EXPECT_FALSE(assets_->IsAssetLoading(handle)) << c.path;
    EXPECT_EQ(assets_->GetAssetData(handle, true), nullptr) << c.path;  // takes no reference
    EXPECT_TRUE(assets_->ReleaseAsset(handle)) << c.path;               // so this is the last
  }
  EXPECT_TRUE(assets_->ReleaseAsset(0));
  EXPECT_FALSE(assets_->IsAssetLoading(0));
  EXPECT_EQ(assets_->GetAssetData(0x12345678, true), nullptr);
}

TEST_F(AssetManagerTest, ReadErrorFailsOneAssetAndFreesItsJob) {
  ASSERT_TRUE(disc_.Write("a", Bytes("first")));
  ASSERT_TRUE(disc_.Write("b", Bytes("second")));
  Start(2);  // one job serves both in turn
  host::kit::fs::testing::FailNextRead("", 1);
  zk::AssetHandle a = 0, b = 0;
  assets_->RequestAsset(&a, "a", nullptr);
  ASSERT_TRUE(WaitLoaded(a));
  assets_->RequestAsset(&b, "b", nullptr);
  ASSERT_TRUE(WaitLoaded(b));
  EXPECT_EQ(assets_->GetAssetData(a, false), nullptr);
  EXPECT_EQ(Text(b), "second");
  EXPECT_EQ(host::kit::fs::testing::OpenCounts().loading, 0u);
  assets_->ReleaseAsset(a);
  assets_->ReleaseAsset(b);
}

TEST_F(AssetManagerTest, TearDownWhileFilesAreReadIsClean) {
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(disc_.Write("big/" + std::to_string(i), std::vector<uint8_t>(3u << 20, 7)));
  Start(4);
  for (int i = 0; i < 6; ++i) {
    zk::AssetHandle handle = 0;
    assets_->RequestAsset(&handle, ("big/" + std::to_string(i)).c_str(), nullptr);
  }
  ASSERT_TRUE(PumpUntil(manager(), [&] { return manager().files_started() >= 1; }));
  // The assets are never released: the manager's tear-down cancels their reads.
  manager().StopArchives();
  assets_.reset();
  EXPECT_EQ(host::kit::fs::testing::OpenCounts().loading, 0u);
  EXPECT_EQ(host::kit::fs::testing::OpenCounts().binds, 0u);
}

// A kind of its own whose assets are plain bytes.
class ScratchAsset : public zk::AssetBase {
 public:
  static const zk::TypeTag kTypeTag;
  explicit ScratchAsset(qor::memory::AllocatorBase* allocator) : zk::AssetBase(allocator) {}
};
const zk::TypeTag ScratchAsset::kTypeTag{"ScratchAsset"};

zk::AssetBase* MakeScratch(qor::memory::AllocatorBase* allocator) {
  return qor::memory::New<ScratchAsset>(allocator, allocator);
}

// Removing a kind while the asset thread reads and queues its files takes them from the
// thread between two passes: nothing it reads is deleted under it (the sanitizers watch),
// every job comes free, and the manager goes on serving other kinds.
TEST_F(AssetManagerTest, RemovingAKindWhileItsFilesAreReadLeavesTheThreadServing) {
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(disc_.Write("big/" + std::to_string(i), std::vector<uint8_t>(3u << 20, 7)));
  ASSERT_TRUE(disc_.Write("param/a.txt", Bytes("alpha")));
  Start(2);
  ASSERT_TRUE(manager().RegisterContainer(&ScratchAsset::kTypeTag, "ScratchAsset", &MakeScratch));
  for (int i = 0; i < 6; ++i) manager().Request(&ScratchAsset::kTypeTag, ("big/" + std::to_string(i)).c_str(), 0);
  ASSERT_TRUE(PumpUntil(manager(), [&] { return manager().files_started() >= 1; }));
  manager().RemoveContainer(&ScratchAsset::kTypeTag);
  EXPECT_EQ(manager().FindContainer(&ScratchAsset::kTypeTag), nullptr);
  zk::AssetHandle handle = 0;
  assets_->RequestAsset(&handle, "param/a.txt", nullptr);
  ASSERT_TRUE(WaitLoaded(handle));
  EXPECT_EQ(Text(handle), "alpha");
  EXPECT_EQ(host::kit::fs::testing::OpenCounts().loading, 0u);
  assets_->ReleaseAsset(handle);
}

struct AssignLog {
  std::mutex mutex;
  std::vector<zk::AssetHandle> order;
  static void Record(void* context, zk::AssetHandle handle) {
    auto* log = static_cast<AssignLog*>(context);
    std::lock_guard<std::mutex> guard(log->mutex);
    log->order.push_back(handle);
  }
  size_t size() {
    std::lock_guard<std::mutex> guard(mutex);
    return order.size();
  }
};

TEST_F(AssetManagerTest, HigherPriorityFirstAndNewestFirstWithinOne) {
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(disc_.Write("f/" + std::to_string(i), Bytes(std::to_string(i))));
  // One file job, and the kit steps only when pumped: the first file holds the job
  // while the others queue.
  Start(2, true);
  ASSERT_EQ(manager().job_count(), 1u);
  AssignLog log;
  manager().SetAssignObserver(&AssignLog::Record, &log);
  zk::AssetHandle handles[12] = {};
  assets_->RequestAsset(&handles[0], "f/0", nullptr, 2);
  ASSERT_TRUE(PumpUntil(manager(), [&] { return log.size() == 1; }));
  for (int i = 1; i <= 10; ++i) assets_->RequestAsset(&handles[i], ("f/" + std::to_string(i)).c_str(), nullptr, 2);
  assets_->RequestAsset(&handles[11], "f/11", nullptr, 4);
  ASSERT_TRUE(PumpUntil(manager(), [&] {
    host::kit::fs::testing::Pump(4);
    for (const auto handle : handles) {
      if (assets_->IsAssetLoading(handle)) return false;
    }
    return true;
  }));
  std::vector<zk::AssetHandle> expected{handles[0], handles[11]};
  for (int i = 10; i >= 1; --i) expected.push_back(handles[i]);
  EXPECT_EQ(log.order, expected);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(Text(handles[i]), std::to_string(i));
    EXPECT_TRUE(assets_->ReleaseAsset(handles[i]));
  }
  manager().SetAssignObserver(nullptr, nullptr);
}

TEST_F(AssetManagerTest, DataReferencesPairWithReleaseReference) {
  ASSERT_TRUE(disc_.Write("a", Bytes("a")));
  Start();
  zk::AssetHandle handle = 0;
  assets_->RequestAsset(&handle, "a", nullptr);
  ASSERT_TRUE(WaitLoaded(handle));
  ASSERT_NE(assets_->GetAssetData(handle, true), nullptr);
  EXPECT_FALSE(assets_->ReleaseAsset(handle));  // the data reference remains
  assets_->Update();
  EXPECT_NE(assets_->GetAssetData(handle, false), nullptr);
  assets_->ReleaseAssetReference(handle);
  assets_->Update();
  EXPECT_EQ(assets_->GetAssetData(handle, false), nullptr);
}

#ifndef NDEBUG
TEST_F(AssetManagerTest, TwoPathsWithOneHashAreReported) {
  // Two paths found by a search for equal hashes.
  const std::string a = "p/29685295";
  const std::string b = "p/32060020";
  ASSERT_EQ(qor::util::NameHash(a), qor::util::NameHash(b));
  Start();
  zk::AssetHandle first = 0, second = 0;
  assets_->RequestAsset(&first, a.c_str(), nullptr);
  EXPECT_EQ(manager().name_collisions(), 0u);
  assets_->RequestAsset(&first, a.c_str(), nullptr);
  EXPECT_EQ(manager().name_collisions(), 0u);
  assets_->RequestAsset(&second, b.c_str(), nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(manager().name_collisions(), 1u);
  ASSERT_TRUE(WaitLoaded(first));
  for (int i = 0; i < 3; ++i) assets_->ReleaseAsset(first);
}
#endif

TEST_F(AssetManagerTest, RequestsFromManyThreadsWhileTheUpdateRuns) {
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(disc_.Write("t/" + std::to_string(i), Bytes(std::string(100 + i, 'x'))));
  Start(4);
  std::atomic<int> finished{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 16; ++i) {
          zk::AssetHandle handle = 0;
          assets_->RequestAsset(&handle, ("t/" + std::to_string((i + t) % 16)).c_str(), nullptr, (i + t) % 5);
          while (assets_->IsAssetLoading(handle)) qor::async::Sleep(0);
          uint64_t size = 0;
          const void* data = assets_->GetAssetDataAndExtra(&size, handle, false);
          EXPECT_NE(data, nullptr);
          EXPECT_EQ(size, 100u + (i + t) % 16);
          assets_->ReleaseAsset(handle);
        }
      }
      finished.fetch_add(1);
    });
  }
  EXPECT_TRUE(PumpUntil(manager(), [&] { return finished.load() == 4; }));
  for (auto& thread : threads) thread.join();
  assets_->Update();
}

}  // namespace
