// An options script compiled by asbc changes a volume and a key binding; the System
// section is saved, and a fresh Database over the same folder reads both back.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game_data/database.h"
#include "runtime/async/thread.h"
#include "runtime/io/file_system.h"
#include "support/scratch_folder.h"
#include "system_api_fixture.h"

namespace {

using namespace app::system;

class OptionsRoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    ASSERT_TRUE(qor::io::InitializeFileSystem(dir_.path().c_str(), false, nullptr));
  }
  void TearDown() override {
    db_.reset();
    qor::io::FinalizeFileSystem();
  }
  void Restart() {
    runner_.Use(nullptr);
    db_.reset();
    db_ = std::make_unique<Database>(qor::memory::StaticAllocator());
    ASSERT_TRUE(db_->save_data().Open((dir_.path() + "/").c_str()));
    runner_.Use(db_.get());
  }
  // Steps the save machine until it is idle.
  void Run() {
    for (int i = 0; i < 20000 && (db_->save_data().Update(), db_->IsBusy()); ++i) qor::async::Sleep(1);
    EXPECT_FALSE(db_->IsBusy());
  }

  test_support::ScratchFolder dir_;
  script_test::ScriptRunner runner_;
  std::unique_ptr<Database> db_;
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
