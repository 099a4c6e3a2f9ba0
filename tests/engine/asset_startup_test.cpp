#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "asset_test_disc.h"
#include "engine/assets/asset_services.h"
#include "engine/assets/data_path.h"
#include "fake_engine.h"
#include "host/gpu/shader_reflection.h"
#include "mkdisc/disc_builder.h"
#include "runtime/archive/archive_reader.h"
#include "runtime/memory/allocator.h"
#include "runtime/message/message_manager.h"

namespace {

// The sample data sources beside the tests.
std::string SampleManifest() {
  return (std::filesystem::path(VELDRAKE_SOURCE_DIR) / "data/sample/disc.txt").string();
}

// The application's side of the asset step: the first start-up assets that exist so
// far (the sound configuration comes with a later subsystem).
class StartupEngine : public zk::testing::TestEngine {
 public:
  struct Startup {
    uint32_t folder;
    const char* name;
    zk::AssetHandle handle;
  };
  using TestEngine::TestEngine;
  bool PollStartupAssets() override {
    zk::AssetManager* assets = zk::AssetManager::Instance();
    if (!requested) {
      requested = true;
      for (Startup& s : startup) {
        char path[256];
        if (zk::BuildDataPath(path, sizeof(path), s.folder, s.name)) assets->RequestAsset(&s.handle, path, nullptr, 2);
      }
    }
    for (const Startup& s : startup) {
      if (assets->IsAssetLoading(s.handle)) return true;
    }
    return false;
  }
  void ReleaseStartupAssets() override {
    for (Startup& s : startup) released += zk::AssetManager::Instance()->ReleaseAsset(s.handle) ? 1 : 0;
  }
  Startup startup[7] = {
      {0, "mirra_resource.qarc", 0},  // loose
      {10, "c94d118b.qmsg", 0},       // first-set messages, packed
      {10, "e5ec7051.qmsg", 0},       // system messages
      {9, "c59b3fd3.qmsg", 0},        // shared messages
      {1, "gfxShaders.qarc", 0},      // shader archives, loose
      {1, "gfxUserShaders.qarc", 0},
      {1, "gfxComputeShaders.qarc", 0},
  };
  bool requested = false;
  int released = 0;
};

class DiscScheme : public zk::testing::TestScheme {
 public:
  explicit DiscScheme(std::string root) : root_(std::move(root)) {}
  const char* GetDataRoot() override { return root_.c_str(); }
  void GetLoaderCounts(uint32_t* asset_loaders, uint32_t* fs_loaders, uint32_t* fs_extra_binds) override {
    *asset_loaders = 4;
    *fs_loaders = 4;
    *fs_extra_binds = 8;
  }

 private:
  std::string root_;
};

TEST(AssetStartupTest, EngineAssetStepLoadsTheSampleDiscsStartupAssets) {
  test_support::ScratchFolder disc;
  std::vector<mkdisc::DiscFile> files;
  std::string error;
  ASSERT_TRUE(mkdisc::ReadManifest(SampleManifest(), &files, &error)) << error;
  ASSERT_TRUE(mkdisc::WriteDisc(files, disc.path(), &error)) << error;

  asset_test::FakeAddonSource addons{{{2001, "sample add-on"}}};
  zk::AssetServices services(qor::memory::StaticAllocator(), &addons);
  DiscScheme scheme(disc.path());
  StartupEngine engine(&scheme);
  engine.set_services(&services);
  engine.InitAssets();  // returns once the archive table and the start-up assets are in
  ASSERT_TRUE(services.file_system_ready());
  EXPECT_TRUE(services.IsStartupArchiveReady());
  zk::AssetManager& assets = *services.asset_manager();

  uint64_t size = 0;
  const void* resource = assets.GetAssetDataAndExtra(&size, engine.startup[0].handle, false);
  ASSERT_NE(resource, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(resource), 4), "qARC");
  qor::util::MessageManager tables[3] = {{1, nullptr}, {1, nullptr}, {1, nullptr}};
  for (int i = 0; i < 3; ++i) {
    const void* data = assets.GetAssetDataAndExtra(&size, engine.startup[i + 1].handle, false);
    ASSERT_NE(data, nullptr) << engine.startup[i + 1].name;
    EXPECT_TRUE(tables[i].AddTable(data, size)) << engine.startup[i + 1].name;
  }
  const zk::MessageTables messages{&tables[1], &tables[0], &tables[2]};
  EXPECT_EQ(std::u16string(zk::FindMessageText(messages, 1)), u"Now loading");
  EXPECT_EQ(std::u16string(zk::FindMessageText(messages, 2)), u"Press any key");
  EXPECT_EQ(std::u16string(zk::FindMessageText(messages, 0x21)), u"No");
  EXPECT_EQ(std::u16string(zk::FindMessageText(messages, 0x99)), u"Not Found");
  for (auto& table : tables) table.Clear();

  // The base and material archives hold shader-set images named after their manifests,
  // with the set id at 0x08; the compute archive holds containers the device can reflect.
  struct ShaderArchive {
    int startup;
    bool sets;
    std::vector<std::pair<std::string, uint32_t>> entries;  // name, set or shader id
  };
  const ShaderArchive shader_archives[] = {
      {4, true, {{"ScreenQuadTexture.hset", 0xD2AEAFE9}, {"present_copy_ps.hset", 0xEA47CF7B},
                 {"fallback_rigid.hset", 0x5A28B3EE}, {"fallback_skinned.hset", 0xB1CD098D},
                 {"fallback_instanced.hset", 0x1988F1B2}, {"fallback_flat.hset", 0xF2BFD159},
                 {"screen_colour_quad.hset", 0x407A1CA9}}},
      {5, true, {{"sample_material.hset", 0x6C1D2A4F}}},
      {6, false, {{"luminance_reduce_cs.hshb", 0x3B7E9C15}}},
  };
  for (const ShaderArchive& archive : shader_archives) {
    const char* name = engine.startup[archive.startup].name;
    void* data = assets.GetAssetDataAndExtra(&size, engine.startup[archive.startup].handle, false);
    ASSERT_NE(data, nullptr) << name;
    qor::util::ArchiveReader reader;
    ASSERT_TRUE(reader.Attach(data, size)) << name;
    std::vector<std::pair<std::string, uint32_t>> entries;
    for (uint32_t i = 0; i < reader.GetEntryCount(); ++i) {
      uint32_t entry_size = 0;
      const auto* entry = static_cast<const uint8_t*>(reader.GetEntryData(i, &entry_size));
      uint32_t id = 0;
      if (archive.sets) {
        ASSERT_GE(entry_size, 0xB8u) << name << " entry " << i;
        std::memcpy(&id, entry + 8, 4);
      } else {
        host::gpu::ShaderReflection* reflection = nullptr;
        ASSERT_EQ(host::gpu::ReflectShader(entry, entry_size, &reflection), host::gpu::kOk) << name << " entry " << i;
        id = reflection->Desc().id;
        reflection->Release();
      }
      entries.emplace_back(reader.GetEntryName(i) ? reader.GetEntryName(i) : "", id);
    }
    // The renderer's families add their programs to these archives; the start-up
    // entries must be among them with their ids.
    for (const auto& expected : archive.entries) {
      EXPECT_NE(std::find(entries.begin(), entries.end(), expected), entries.end()) << name << ": " << expected.first;
    }
  }

  engine.ShutdownAssets();
  EXPECT_EQ(engine.released, 7);
  EXPECT_EQ(services.asset_manager(), nullptr);
  EXPECT_EQ(zk::AssetManager::Instance(), nullptr);
}

// A data folder whose main archive can never be ready ends the asset step with the
// start-up error instead of waiting for ever; the asset step's tear-down still runs.
TEST(AssetStartupTest, AMainArchiveThatCannotBeReadEndsTheAssetStep) {
  struct Case {
    const char* name;
    bool pack;
    std::vector<uint8_t> table;  // empty: no table file
  };
  const Case cases[] = {
      {"empty folder", false, {}},
      {"archive without its table", true, {}},
      {"malformed table", true, asset_test::Bytes("not a table")},
      {"table without its archive", false, mkdisc::ArchiveTableWriter().Build()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    asset_test::TestDisc disc;
    asset_test::PackedArchive archive;
    archive.Add("param/a.txt", asset_test::Bytes("a"));
    if (c.pack) {
      ASSERT_TRUE(disc.Write("chunk0000.cpk", archive.pack.Build()));
    }
    if (!c.table.empty()) {
      ASSERT_TRUE(disc.Write("chunk0000.bin", c.table));
    }
    zk::AssetServices services(qor::memory::StaticAllocator());
    DiscScheme scheme(disc.root());
    StartupEngine engine(&scheme);
    engine.set_services(&services);
    int32_t thrown = 0;
    try {
      engine.InitAssets();
    } catch (int32_t code) {
      thrown = code;
    }
    EXPECT_EQ(thrown, zk::EngineProxy::kStartupArchiveMissing);
    EXPECT_TRUE(services.IsStartupArchiveFailed());
    engine.ShutdownAssets();
    EXPECT_EQ(zk::AssetManager::Instance(), nullptr);
  }
}

}  // namespace

namespace {

// A shader archive whose manifest has a bad statement stops the disc build and names the
// manifest and line, instead of packing a container the device would reject.
TEST(AssetStartupTest, DiscBuildFailsOnABadShaderManifest) {
  test_support::ScratchFolder sources;
  const auto text = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  ASSERT_TRUE(test_support::ScratchFolder::Write(sources / "disc.txt", text("loose a/s.qarc s.qarc.list\n")));
  ASSERT_TRUE(test_support::ScratchFolder::Write(sources / "s.qarc.list", text("good.shd\nbad.shd\n")));
  ASSERT_TRUE(test_support::ScratchFolder::Write(sources / "good.shd", text("stage ps\nid 7\n")));
  ASSERT_TRUE(test_support::ScratchFolder::Write(sources / "bad.shd", text("stage ps\nthreads 1 2\n")));
  std::vector<mkdisc::DiscFile> files;
  std::string error;
  EXPECT_FALSE(mkdisc::ReadManifest(sources / "disc.txt", &files, &error));
  EXPECT_NE(error.find("bad.shd: line 2"), std::string::npos) << error;
  EXPECT_TRUE(files.empty());
}

// A source that is a folder, directly or in an archive list, is an unreadable source.
TEST(AssetStartupTest, DiscBuildRefusesFoldersAsSources) {
  test_support::ScratchFolder sources;
  const auto text = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  ASSERT_TRUE(std::filesystem::create_directories(sources / "sub"));
  ASSERT_TRUE(test_support::ScratchFolder::Write(sources / "s.qarc.list", text("sub\n")));
  for (const char* manifest : {"loose a/b.txt sub\n", "packed a/b.txt .\n", "loose a/s.qarc s.qarc.list\n"}) {
    SCOPED_TRACE(manifest);
    ASSERT_TRUE(test_support::ScratchFolder::Write(sources / "disc.txt", text(manifest)));
    std::vector<mkdisc::DiscFile> files;
    std::string error;
    EXPECT_FALSE(mkdisc::ReadManifest(sources / "disc.txt", &files, &error));
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
