#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "asset_test_disc.h"
#include "engine/asset_services.h"
#include "engine/data_path.h"
#include "mkdisc/disc_builder.h"
#include "runtime/memory/allocator.h"
#include "runtime/message/message_manager.h"

namespace {

// The sample data sources beside the tests.
std::string SampleManifest() {
  return (std::filesystem::path(__FILE__).parent_path() / "../../data/sample/disc.txt").lexically_normal().string();
}

TEST(AssetStartupTest, SampleDiscServesTheStartupAssets) {
  test_support::ScratchFolder disc;
  std::vector<mkdisc::DiscFile> files;
  std::string error;
  ASSERT_TRUE(mkdisc::ReadManifest(SampleManifest(), &files, &error)) << error;
  ASSERT_TRUE(mkdisc::WriteDisc(files, disc.path(), &error)) << error;

  asset_test::FakeAddonSource addons{{{2001, "sample add-on"}}};
  zk::AssetServices services(qor::memory::StaticAllocator(), &addons);
  services.InitAssets(3, 8, 8, disc.path().c_str());
  ASSERT_TRUE(services.file_system_ready());
  zk::AssetManager& assets = *services.asset_manager();
  ASSERT_TRUE(asset_test::PumpUntil(*assets.manager(), [&] { return services.IsStartupArchiveReady(); }));

  struct Startup {
    uint32_t folder;
    const char* name;
    zk::AssetHandle handle;
  };
  Startup startup[] = {
      {0, "mirra_resource.qarc", 0},   // loose
      {10, "c94d118b.qmsg", 0},        // first-set messages, packed
      {10, "e5ec7051.qmsg", 0},        // system messages
      {9, "c59b3fd3.qmsg", 0},         // shared messages
  };
  for (Startup& s : startup) {
    char path[256];
    ASSERT_TRUE(zk::BuildDataPath(path, sizeof(path), s.folder, s.name));
    assets.RequestAsset(&s.handle, path, nullptr, 2);
  }
  ASSERT_TRUE(asset_test::PumpUntil(*assets.manager(), [&] {
    for (const Startup& s : startup) {
      if (assets.IsAssetLoading(s.handle)) return false;
    }
    return true;
  }));
  uint64_t size = 0;
  const void* resource = assets.GetAssetDataAndExtra(&size, startup[0].handle, false);
  ASSERT_NE(resource, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(resource), 4), "qARC");

  qor::util::MessageManager tables[3] = {{1, nullptr}, {1, nullptr}, {1, nullptr}};
  for (int i = 0; i < 3; ++i) {
    const void* data = assets.GetAssetDataAndExtra(&size, startup[i + 1].handle, false);
    ASSERT_NE(data, nullptr) << startup[i + 1].name;
    EXPECT_TRUE(tables[i].AddTable(data, size)) << startup[i + 1].name;
  }
  const zk::MessageTables engine{&tables[1], &tables[0], &tables[2]};
  EXPECT_EQ(std::u16string(zk::FindMessageText(engine, 1)), u"Now loading");
  EXPECT_EQ(std::u16string(zk::FindMessageText(engine, 2)), u"Press any key");
  EXPECT_EQ(std::u16string(zk::FindMessageText(engine, 0x21)), u"No");
  EXPECT_EQ(std::u16string(zk::FindMessageText(engine, 0x99)), u"Not Found");
  for (auto& table : tables) table.Clear();

  for (const Startup& s : startup) EXPECT_TRUE(assets.ReleaseAsset(s.handle));
  services.ShutdownAssets();
  EXPECT_EQ(services.asset_manager(), nullptr);
  EXPECT_EQ(zk::AssetManager::Instance(), nullptr);
}

}  // namespace
