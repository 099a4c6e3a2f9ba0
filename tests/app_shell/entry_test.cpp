#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app_shell/engine_scheme.h"
#include "app_shell/engine_scheme_extension.h"
#include "game_data/game_settings.h"
#include "host/ui/testing.h"
#include "support/scratch_folder.h"

namespace app {
namespace {

namespace fs = std::filesystem;

TEST(DataRoot, IsTheDiscFolderBesideTheExecutableOrInTheWorkingDirectory) {
  char root[kPathCapacity];
  ASSERT_TRUE(BuildDataRoot("/opt/game/bin/veldrake", root));
  EXPECT_STREQ(root, "/opt/game/bin/disc");
  ASSERT_TRUE(BuildDataRoot("/opt/game/../game/veldrake", root));
  EXPECT_STREQ(root, "/opt/game/disc") << "the folder is made absolute and folded";
  ASSERT_TRUE(BuildDataRoot(nullptr, root));
  EXPECT_EQ(std::string(root), (fs::current_path() / "disc").string());
  const std::string deep = "/" + std::string(300, 'x') + "/veldrake";
  EXPECT_FALSE(BuildDataRoot(deep.c_str(), root));
  EXPECT_STREQ(root, "");
  // The running test program's own extension answers its folder's "disc".
  EngineSchemeExtension extension(kProductTitle, nullptr);
  EXPECT_EQ(fs::path(extension.data_root()).filename(), "disc");
  EXPECT_TRUE(fs::path(extension.data_root()).is_absolute());
  EXPECT_EQ(extension.window_title, kProductTitle);
}

uint32_t g_account = 0;
uint32_t TestAccount() { return g_account; }

class SaveFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    base_ = scratch_.path() + "/SaveGames/";
    extension_.set_save_base(base_.c_str());
    extension_.set_account_id_source(&TestAccount);
  }
  void PutOldFile(const char* name) {
    fs::create_directories(base_ + "0");
    ASSERT_TRUE(test_support::ScratchFolder::Write(base_ + "0/" + name, {1, 2, 3}));
  }
  test_support::ScratchFolder scratch_;
  std::string base_;
  EngineSchemeExtension extension_{kProductTitle, nullptr};
};

TEST_F(SaveFolderTest, ANewAccountFolderTakesOverTheAccountlessSavesOnce) {
  g_account = 4711;
  PutOldFile("dba80bb2.bin");
  PutOldFile("setting.ini");
  const char* folder = extension_.PrepareSaveDirectory();
  EXPECT_EQ(std::string(folder), base_ + "4711/");
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(fs::exists(base_ + "4711/dba80bb2.bin"));
  EXPECT_TRUE(fs::exists(base_ + "4711/setting.ini"));
  EXPECT_FALSE(fs::exists(base_ + "0")) << "the emptied account-less folder is removed";
  // Prepared once: a second call neither expands nor creates again.
  fs::remove_all(base_ + "4711");
  EXPECT_EQ(extension_.PrepareSaveDirectory(), folder);
  EXPECT_FALSE(fs::exists(base_ + "4711"));
}

TEST_F(SaveFolderTest, AnExistingFolderOrAccountZeroMigratesNothing) {
  g_account = 12;
  fs::create_directories(base_ + "12");
  PutOldFile("setting.ini");
  EXPECT_EQ(std::string(extension_.PrepareSaveDirectory()), base_ + "12/");
  EXPECT_TRUE(fs::exists(base_ + "0/setting.ini"));
  EXPECT_FALSE(fs::exists(base_ + "12/setting.ini"));

  // Account 0's new folder is the account-less one: it is made and stays.
  EngineSchemeExtension zero(kProductTitle, nullptr);
  const std::string other_base = scratch_.path() + "/Other/";
  zero.set_save_base(other_base.c_str());
  g_account = 0;
  zero.set_account_id_source(&TestAccount);
  EXPECT_EQ(std::string(zero.PrepareSaveDirectory()), other_base + "0/");
  EXPECT_TRUE(fs::is_directory(other_base + "0"));
}

TEST_F(SaveFolderTest, APathThatDoesNotFitGivesNoSaveFolder) {
  g_account = 1;
  const std::string long_base = scratch_.path() + "/" + std::string(250, 'd') + "/";
  extension_.set_save_base(long_base.c_str());
  EXPECT_STREQ(extension_.PrepareSaveDirectory(), "");
  EXPECT_FALSE(fs::exists(scratch_.path() + "/" + std::string(250, 'd')));
  EngineScheme scheme(&extension_);
  EXPECT_STREQ(GetSaveDirectory(&scheme), "");
}

TEST(StartupError, EachKindPicksItsTextAndShowsAnOkBox) {
  const std::pair<uint32_t, uint32_t> cases[] = {
      {0, kStartupErrorOther}, {1, kStartupErrorWindow}, {2, kStartupErrorDevice}, {5, kStartupErrorOther}};
  for (const auto& [kind, id] : cases) EXPECT_EQ(StartupErrorTextId(kind), id) << "kind " << kind;
  // Without message tables both texts fall through to "Not Found". The box is recorded
  // and answered OK at once.
  ::setenv("HOST_MESSAGEBOX", "auto", 1);
  EngineSchemeExtension extension(kProductTitle, nullptr);
  const size_t before = host::ui::testing::MessageBoxes().size();
  EXPECT_EQ(extension.ShowStartupErrorBox(1), 1);
  const auto boxes = host::ui::testing::MessageBoxes();
  ASSERT_EQ(boxes.size(), before + 1);
  EXPECT_EQ(boxes.back().caption, u"Not Found");
  EXPECT_EQ(boxes.back().text, u"Not Found");
}

TEST(Scheme, AnswersFromTheUserSettings) {
  EngineSchemeExtension extension(kProductTitle, nullptr);
  EngineScheme scheme(&extension);
  EXPECT_TRUE(scheme.IsA(&EngineScheme::kTypeTag));
  EXPECT_TRUE(scheme.IsA(&zk::EngineScheme::kTypeTag));
  EXPECT_EQ(scheme.GetHeapCount(), 8u);
  EXPECT_STREQ(scheme.GetHeapTable()[2].name, "texture");
  EXPECT_EQ(scheme.GetViewCount(), 4u);
  EXPECT_EQ(scheme.GetViewTable()[1].flags, 0x02u);
  EXPECT_EQ(scheme.GetViewTable()[3].flags, 0x12u);
  EXPECT_EQ(scheme.GetMovieSlotCount(), 2u);
  EXPECT_STREQ(scheme.GetDataRoot(), extension.data_root());
  uint32_t w = 0, h = 0, x = 0;
  scheme.GetLoaderCounts(&w, &h, &x);
  EXPECT_EQ(w * 100 + h * 10 + x, 3248u);

  GameSettings settings(nullptr);
  SetGameSettings(&settings);
  struct Case {
    uint32_t frame_rate_type;
    float rate;
  };
  for (const Case& c : {Case{0, 30.0f}, Case{1, 60.0f}, Case{2, 30.0f}}) {
    settings.pending.frame_rate_type = c.frame_rate_type;
    EXPECT_EQ(scheme.GetFrameRateCap(), c.rate) << c.frame_rate_type;
    EXPECT_EQ(scheme.GetBaseFrameRate(), c.rate) << c.frame_rate_type;
  }
  settings.pending.width = 1600;
  settings.pending.height = 900;
  scheme.GetClientSize(&w, &h);
  EXPECT_EQ(w, 1600u);
  EXPECT_EQ(h, 900u);
  const std::pair<uint32_t, uint32_t> modes[] = {{0, 0}, {1, 2}, {2, 1}, {7, 3}};
  for (const auto& [setting, mode] : modes) {
    settings.pending.window_mode = setting;
    EXPECT_EQ(extension.GetDisplayMode(), mode) << setting;
  }
  SetGameSettings(nullptr);
  EXPECT_EQ(extension.GetDisplayMode(), 3u);
}

}  // namespace
}  // namespace app
