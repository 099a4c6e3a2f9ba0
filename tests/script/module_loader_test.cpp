#include <gtest/gtest.h>

#include <string>

#include "script_disc.h"
#include "support/scratch_folder.h"

namespace {

using script_test::kMenuFolder;

class ModuleLoaderTest : public script_test::ScriptDiscFixture {
 protected:
  void StartWithYield() {
    const std::vector<uint8_t> bytes = script_test::FixtureByteCode("yield_twice");
    ASSERT_FALSE(bytes.empty());
    Place("yield", bytes, &bytes);
    Start();
  }
};

TEST_F(ModuleLoaderTest, MkdiscDiscLoadsOnTheLoaderThreadAndResumesTo42) {
  // The disc comes from a manifest through mkdisc, which takes asbc's byte code and catalogues it.
  test_support::ScratchFolder sources;
  ASSERT_TRUE(test_support::ScratchFolder::Write(sources / "disc.txt",
                                                 asset_test::Bytes("loose ui/script/yield.asb scripts/yield_twice.as\n")));
  std::vector<mkdisc::DiscFile> files;
  std::string error;
  ASSERT_TRUE(mkdisc::ReadManifest(sources / "disc.txt", &files, &error, SCRIPT_TEST_BYTE_CODE)) << error;
  ASSERT_TRUE(mkdisc::WriteDisc(files, disc_.root(), &error)) << error;
  Start();

  scripts_->AddModule(kMenuFolder, "yield.asb", "menu");
  EXPECT_FALSE(scripts_->IsModuleReady("menu"));
  EXPECT_TRUE(scripts_->IsModuleReady("never queued"));
  ASSERT_TRUE(AllLoaded());
  app::system::ScriptModuleRef ref{Module("menu")};
  ASSERT_NE(ref.module, nullptr);
  AngelScript::asIScriptContext* slot = nullptr;
  EXPECT_EQ(app::system::RunScriptFunction(&ref, &slot, "main"), 0u);
  EXPECT_EQ(app::system::ExecuteScriptContext(&slot), 0u);
  EXPECT_EQ(app::system::ExecuteScriptContext(&slot), 42u);
  EXPECT_EQ(slot, nullptr);
}

TEST_F(ModuleLoaderTest, MkdiscRefusesAScriptWithoutByteCode) {
  test_support::ScratchFolder sources;
  ASSERT_TRUE(test_support::ScratchFolder::Write(sources / "disc.txt",
                                                 asset_test::Bytes("loose ui/script/x.asb scripts/absent.as\n")));
  std::vector<mkdisc::DiscFile> files;
  std::string error;
  EXPECT_FALSE(mkdisc::ReadManifest(sources / "disc.txt", &files, &error, SCRIPT_TEST_BYTE_CODE));
  EXPECT_NE(error.find("absent.asb"), std::string::npos) << error;
}

TEST_F(ModuleLoaderTest, StatesRunInOrderAndARecordWithoutFileEndsAtOnce) {
  StartWithYield();
  scripts_->AddModule(kMenuFolder, std::string(300, 'x').c_str(), "no file");  // the path does not fit
  scripts_->AddModule(kMenuFolder, "absent.asb", "missing");
  scripts_->AddModule(kMenuFolder, "yield.asb", "menu");
  EXPECT_EQ(scripts_->LoadState("menu"), app::system::kWaitingForFiles);
  Frame();
  EXPECT_EQ(scripts_->LoadState("no file"), -1);
  EXPECT_TRUE(scripts_->IsModuleReady("no file"));
  // The states seen from frame to frame never go back (a fast loader may pass several
  // in one frame, so which ones are seen depends on timing); -1 means done.
  int previous = app::system::kWaitingForFiles;
  bool backwards = false;
  ASSERT_TRUE(FramesUntil([&] {
    const int state = scripts_->LoadState("menu");
    if (state != -1) {
      backwards = backwards || state < previous;
      previous = state;
    }
    return scripts_->pending_count() == 0;
  }));
  EXPECT_FALSE(backwards);
  EXPECT_EQ(scripts_->LoadState("menu"), -1);
  EXPECT_NE(Module("menu"), nullptr);
  EXPECT_EQ(Module("missing"), nullptr);
  EXPECT_EQ(Module("no file"), nullptr);
  // The loads that gave no module say so, with the file's data path; the one that loaded
  // does not, and a new load of a failed name starts clean.
  std::string path;
  bool missing = false;
  ASSERT_TRUE(scripts_->FailedModuleFile("missing", &path, &missing));
  EXPECT_TRUE(missing);
  EXPECT_NE(path.find("absent.asb"), std::string::npos) << path;
  EXPECT_TRUE(scripts_->FailedModuleFile("no file", nullptr));
  EXPECT_FALSE(scripts_->FailedModuleFile("menu", nullptr));
  scripts_->ReleaseModule("missing");
  scripts_->AddModule(kMenuFolder, "yield.asb", "missing");
  EXPECT_FALSE(scripts_->FailedModuleFile("missing", nullptr));
}

TEST_F(ModuleLoaderTest, ThreeQueuedDiscardsHoldTheLoadUntilTheThirdFrame) {
  StartWithYield();
  for (const char* name : {"a", "b", "c"}) scripts_->ReleaseModule(name);
  scripts_->AddModule(kMenuFolder, "yield.asb", "menu");
  ASSERT_TRUE(AssetSettles("ui/script/yield.asb"));
  ASSERT_TRUE(AssetSettles(app::system::kScriptCatalogueName));
  Frame();
  EXPECT_EQ(scripts_->LoadState("menu"), app::system::kReadyToLoad);
  scripts_->Update();
  EXPECT_EQ(scripts_->LoadState("menu"), app::system::kReadyToLoad);
  scripts_->Update();  // the last discard, then the load starts at once
  const int state = scripts_->LoadState("menu");
  EXPECT_TRUE(state == app::system::kLoading || state == -1) << state;
  ASSERT_TRUE(AllLoaded());
  EXPECT_NE(Module("menu"), nullptr);
}

TEST_F(ModuleLoaderTest, ReleaseWhilePendingDiscardsRightAfterTheLoad) {
  StartWithYield();
  scripts_->AddModule(kMenuFolder, "yield.asb", "menu");
  scripts_->ReleaseModule("menu");
  EXPECT_FALSE(scripts_->IsModuleReady("menu"));
  ASSERT_TRUE(AllLoaded());
  EXPECT_EQ(Module("menu"), nullptr);
  EXPECT_EQ(scripts_->ModuleUsers("menu"), 0u);
}

TEST_F(ModuleLoaderTest, TwoUsersShareOneLoadAndTheLastReleaseDiscards) {
  StartWithYield();
  scripts_->AddModule(kMenuFolder, "yield.asb", "menu");
  scripts_->AddModule(kMenuFolder, "yield.asb", "menu");
  EXPECT_EQ(scripts_->pending_count(), 1u);
  ASSERT_TRUE(AllLoaded());
  AngelScript::asIScriptModule* loaded = Module("menu");
  ASSERT_NE(loaded, nullptr);
  scripts_->AddModule(kMenuFolder, "yield.asb", "menu");  // a loaded name gains a user, no reload
  EXPECT_EQ(scripts_->pending_count(), 0u);
  EXPECT_EQ(scripts_->ModuleUsers("menu"), 3u);
  scripts_->ReleaseModule("menu");
  scripts_->ReleaseModule("menu");
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(Module("menu"), loaded);
  scripts_->ReleaseModule("menu");
  Frame();
  EXPECT_EQ(Module("menu"), nullptr);
}

TEST_F(ModuleLoaderTest, UnloadAllDiscardsLoadedAndPendingModulesAndStaysUsable) {
  StartWithYield();
  scripts_->AddModule(kMenuFolder, "yield.asb", "menu");
  ASSERT_TRUE(AllLoaded());
  ASSERT_NE(Module("menu"), nullptr);
  scripts_->AddModule(kMenuFolder, "yield.asb", "second");  // still pending
  scripts_->UnloadAllModules();
  EXPECT_EQ(Module("menu"), nullptr);
  EXPECT_EQ(scripts_->pending_count(), 0u);
  EXPECT_EQ(scripts_->ModuleUsers("menu"), 0u);
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(Module("second"), nullptr) << "a dropped load never arrives";
  scripts_->AddModule(kMenuFolder, "yield.asb", "menu");
  ASSERT_TRUE(AllLoaded());
  EXPECT_NE(Module("menu"), nullptr);
}

}  // namespace
