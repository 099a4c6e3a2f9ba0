#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "asset_test_disc.h"
#include "runtime/memory/allocator.h"

namespace {

using asset_test::FakeAddonSource;
using asset_test::FileSystemScope;
using asset_test::PackedArchive;
using asset_test::PumpUntil;
using asset_test::TestDisc;

constexpr int kFiles = 500;

uint64_t FileSize(int i) {
  if (i == 0) return 1;
  if (i == 1) return uint64_t{2} << 20;
  if (i % 50 == 0) return (static_cast<uint64_t>(i) * 40503u) % (uint64_t{2} << 20) + 1;
  return (static_cast<uint64_t>(i) * 7919u) % 65536u + 1;
}

std::vector<uint8_t> FileBytes(int i) {
  std::vector<uint8_t> bytes(FileSize(i));
  uint32_t x = 0x9E3779B9u * static_cast<uint32_t>(i + 1);
  for (uint8_t& b : bytes) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  return bytes;
}

uint32_t Crc(const void* data, uint64_t size) {
  return static_cast<uint32_t>(crc32(0, static_cast<const Bytef*>(data), static_cast<uInt>(size)));
}

TEST(AssetIntegrationTest, FiveHundredFilesPackedAndLooseWithFourJobs) {
  TestDisc disc;
  PackedArchive chunk;
  std::vector<uint32_t> crcs(kFiles);
  std::vector<std::string> paths(kFiles);
  for (int i = 0; i < kFiles; ++i) {
    paths[i] = (i % 2 == 0 ? "packed/" : "loose/") + std::to_string(i) + ".bin";
    const std::vector<uint8_t> bytes = FileBytes(i);
    crcs[i] = Crc(bytes.data(), bytes.size());
    if (i % 2 == 0) {
      chunk.Add(paths[i], bytes);
    } else {
      ASSERT_TRUE(disc.Write(paths[i], bytes));
    }
  }
  ASSERT_TRUE(disc.WriteChunk(0, chunk));

  FakeAddonSource addons;
  {
    FileSystemScope fs(disc.root());
    ASSERT_TRUE(fs.ok());
    zk::AssetManager assets(5, qor::memory::StaticAllocator(), &addons);
    zk::NewAssetManager& manager = *assets.manager();
    ASSERT_EQ(manager.job_count(), 4u);
    asset_test::Archives archives{manager};
    archives.Add(0, 0);
    ASSERT_TRUE(PumpUntil(manager, [&] { return archives.Ready(0, 0); }));

    std::vector<zk::AssetHandle> handles(kFiles);
    for (int i = 0; i < kFiles; ++i) assets.RequestAsset(&handles[i], paths[i].c_str(), nullptr, i % 5);
    ASSERT_TRUE(PumpUntil(manager, [&] {
      for (const zk::AssetHandle handle : handles) {
        if (assets.IsAssetLoading(handle)) return false;
      }
      return true;
    }));
    for (int i = 0; i < kFiles; ++i) {
      uint64_t size = 0;
      const void* data = assets.GetAssetDataAndExtra(&size, handles[i], false);
      ASSERT_NE(data, nullptr) << paths[i];
      ASSERT_EQ(size, FileSize(i)) << paths[i];
      EXPECT_EQ(Crc(data, size), crcs[i]) << paths[i];
    }
    EXPECT_EQ(manager.files_started(), uint64_t{kFiles} + 1);  // and the archive table
    for (const zk::AssetHandle handle : handles) EXPECT_TRUE(assets.ReleaseAsset(handle));
    assets.Update();
    manager.StopArchives();
    EXPECT_EQ(host::kit::fs::testing::OpenCounts().binds, 0u);
    EXPECT_EQ(host::kit::fs::testing::OpenCounts().loading, 0u);
  }
}

}  // namespace
