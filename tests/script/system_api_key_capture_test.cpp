// Key capture over the sample disc's key records: the first key pressed this frame, in
// increasing key order, that the table accepts (a key with display information).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "game_data/engine_over_disc.h"
#include "mkdisc/disc_builder.h"
#include "platform/game_window.h"
#include "platform/input_devices.h"
#include "support/scratch_folder.h"
#include "system_api_fixture.h"

namespace {

using app::system::Database;

TEST(SystemApiKeyCapture, FirstAcceptedKeyOfThisFrame) {
  test_support::ScratchFolder disc;
  std::vector<mkdisc::DiscFile> files;
  std::string error;
  ASSERT_TRUE(mkdisc::ReadManifest(std::string(VELDRAKE_SOURCE_DIR) + "/data/sample/disc.txt", &files, &error));
  ASSERT_TRUE(mkdisc::WriteDisc(files, disc.path(), &error)) << error;
  auto engine = std::make_unique<game_data_test::EngineOverDisc>(disc.path());
  Database& db = engine->database();
  ASSERT_TRUE(engine->FrameUntil([&] { return db.loaded() || db.failed_resident_table() != nullptr; }));
  ASSERT_TRUE(db.loaded());
  script_test::ScriptRunner runner;
  ASSERT_TRUE(runner.registered());
  runner.Use(&db);

  setenv("HOST_CLIENT", "off", 1);
  qor::system::CreateInputDevices();
  qor::system::WindowState& window = qor::system::GetWindowState();
  window.raw_keyboard_registered = true;
  const auto frame = [] {
    qor::system::UpdateInputDevices();
    qor::system::LatchInputDevices();
  };
  EXPECT_EQ(runner.RunUint("return get_assign_action_input_key(2);"), 0u);  // nothing pressed
  // Space (57), A (30) and W (17) pressed in one frame: W has no key record, so A, the
  // lowest accepted key, is offered.
  window.held_keys[0] = {0x39, ' '};
  window.held_keys[1] = {0x1E, 'A'};
  window.held_keys[2] = {0x11, 'W'};
  frame();
  ASSERT_TRUE(db.IsAssignableActionKey(2, 30) && db.IsAssignableActionKey(2, 57));
  ASSERT_FALSE(db.IsAssignableActionKey(2, 17));
  EXPECT_EQ(runner.RunUint("return get_assign_action_input_key(2);"), 30u);
  EXPECT_EQ(runner.RunUint("return get_assign_menu_input_key(2);"), 30u);
  EXPECT_EQ(runner.RunUint("return get_assign_photo_input_key(9);"), 0u);  // no such device
  frame();  // held, no longer pressed
  EXPECT_EQ(runner.RunUint("return get_assign_action_input_key(2);"), 0u);
  for (auto& key : window.held_keys) key = {0, 0};
  qor::system::ReleaseInputDevices();
  qor::system::ResetWindowState();
  runner.Use(nullptr);
}

}  // namespace
