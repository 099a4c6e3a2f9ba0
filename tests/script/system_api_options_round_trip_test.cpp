// An options script compiled by asbc changes a volume and a key binding on the sample
// disc's Database; the System section is saved, and a fresh Database over the disc and
// the same save folder reads both back.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game_data/database.h"
#include "game_data/engine_over_disc.h"
#include "mkdisc/disc_builder.h"
#include "support/scratch_folder.h"
#include "system_api_fixture.h"

namespace {

using namespace app::system;

class OptionsRoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<mkdisc::DiscFile> files;
    std::string error;
    ASSERT_TRUE(mkdisc::ReadManifest(std::string(VELDRAKE_SOURCE_DIR) + "/data/sample/disc.txt", &files, &error)) << error;
    ASSERT_TRUE(mkdisc::WriteDisc(files, disc_.path(), &error)) << error;
  }
  void TearDown() override {
    runner_.Use(nullptr);
    engine_.reset();
  }
  // The engine over the disc as the program starts it: its Database loads the disc's
  // tables, then opens the save folder.
  void Restart() {
    runner_.Use(nullptr);
    engine_.reset();
    engine_ = std::make_unique<game_data_test::EngineOverDisc>(disc_.path());
    ASSERT_TRUE(engine_->FrameUntil([&] { return engine_->database().loaded(); }));
    db_ = &engine_->database();
    ASSERT_TRUE(db_->save_data().Open((saves_.path() + "/").c_str()));
    runner_.Use(db_);
  }
  // Runs frames (the Database's ticker steps the save machine) until it is idle.
  void Run() { EXPECT_TRUE(engine_->FrameUntil([&] { return !db_->IsBusy(); })); }

  test_support::ScratchFolder disc_, saves_;
  script_test::ScriptRunner runner_;
  std::unique_ptr<game_data_test::EngineOverDisc> engine_;
  Database* db_ = nullptr;
};

TEST_F(OptionsRoundTripTest, VolumeAndKeyBindingSurviveASaveAndReload) {
  Restart();
  const UserDataForSystem& before = db_->save_data().system_data.system;
  const uint32_t old_first = before.action_keys[2][0], old_second = before.action_keys[2][1];
  ASSERT_NE(old_first, old_second);

  const std::vector<uint8_t> bytes = script_test::FixtureByteCode("OptionsRoundTrip");
  ASSERT_FALSE(bytes.empty());
  AngelScript::asIScriptModule* module = runner_.engine()->GetModule("options", AngelScript::asGM_ALWAYS_CREATE);
  ScriptManager::Reader reader(bytes.data(), bytes.size());
  ASSERT_GE(module->LoadByteCode(&reader), 0);
  AngelScript::asIScriptContext* context = runner_.engine()->CreateContext();
  ASSERT_GE(context->Prepare(module->GetFunctionByName("apply_options")), 0);
  EXPECT_EQ(context->Execute(), AngelScript::asEXECUTION_FINISHED);
  context->Release();
  EXPECT_TRUE(runner_.RunBool("return is_config_edited();"));

  // The options screen saves the header block, where the System section lives.
  runner_.RunVoid("set_user_data_slot_for_header(); save_user_data();");
  Run();

  Restart();
  db_->save_data().requested_slot = kSlotHeaderOnly;
  db_->RequestLoad();
  Run();
  const UserDataForSystem& after = db_->save_data().system_data.system;
  EXPECT_EQ(after.volumes[1], 7u);
  EXPECT_EQ(after.action_keys[2][0], old_second);
  EXPECT_EQ(after.action_keys[2][1], old_first);
}

}  // namespace
