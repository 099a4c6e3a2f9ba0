#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine_over_disc.h"
#include "mkdisc/disc_builder.h"
#include "platform/game_window.h"
#include "platform/input_devices.h"
#include "runtime/name_hash.h"
#include "support/scratch_folder.h"

namespace game_data_test {
namespace {

class DatabaseInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<mkdisc::DiscFile> files;
    std::string error;
    ASSERT_TRUE(mkdisc::ReadManifest(std::string(VELDRAKE_SOURCE_DIR) + "/data/sample/disc.txt", &files, &error));
    ASSERT_TRUE(mkdisc::WriteDisc(files, disc_.path(), &error)) << error;
    engine_ = std::make_unique<EngineOverDisc>(disc_.path());
    Database& db = engine_->database();
    ASSERT_TRUE(engine_->FrameUntil([&] { return db.loaded() || db.failed_resident_table() != nullptr; }));
    ASSERT_TRUE(db.loaded());
  }
  void TearDown() override { engine_.reset(); }

  test_support::ScratchFolder disc_;
  std::unique_ptr<EngineOverDisc> engine_;
};

TEST_F(DatabaseInputTest, InputKindAndKeyLayout) {
  Database& db = engine_->database();
  const uint32_t layouts[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 5}, {4, 3}, {5, 4}, {9, 8}, {11, 6}, {13, 7}, {99, 1}};
  for (const auto& l : layouts) {
    db.SetInputKind(2, l[0]);
    EXPECT_EQ(db.key_layout(), l[1]) << l[0];
  }
  EXPECT_EQ(db.GetMenuState(), 2u);
  db.SetInputKind(0, 0);
  EXPECT_EQ(db.GetInputDeviceType(), 0u);
}

TEST_F(DatabaseInputTest, AssignableCodesAndConfigurableSlots) {
  Database& db = engine_->database();
  struct Case {
    uint32_t device, code;
    bool action, menu, photo;
  };
  const Case cases[] = {
      {0, 0x1, true, true, true},       {0, 0x100, true, false, true}, {0, 0x8000, true, true, true},
      {0, 0x20000, false, false, false}, {0, 0x3, false, false, false}, {1, 0x40, true, false, true},
      {1, 0x10000000, false, false, false}, {2, 0x1e, true, true, true}, {2, 0x1f, false, false, false},
      {2, 9999, false, false, false},   {3, 0x1, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(db.IsAssignableActionKey(c.device, c.code), c.action) << c.device << " " << c.code;
    EXPECT_EQ(db.IsAssignableMenuKey(c.device, c.code), c.menu) << c.device << " " << c.code;
    EXPECT_EQ(db.IsAssignablePhotoKey(c.device, c.code), c.photo) << c.device << " " << c.code;
  }
  EXPECT_FALSE(db.IsActionKeySlotConfigurable(0, 7)) << "pad directions";
  EXPECT_TRUE(db.IsActionKeySlotConfigurable(0, 8));
  EXPECT_TRUE(db.IsActionKeySlotConfigurable(1, 0)) << "unassigned";
  EXPECT_FALSE(db.IsActionKeySlotConfigurable(1, 4)) << "mouse motion";
  EXPECT_TRUE(db.IsActionKeySlotConfigurable(1, 11));
  EXPECT_TRUE(db.IsActionKeySlotConfigurable(2, 0));
  EXPECT_FALSE(db.IsActionKeySlotConfigurable(3, 0));
  EXPECT_FALSE(db.IsActionKeySlotConfigurable(0, 24));
  EXPECT_FALSE(Database::IsMenuKeySlotConfigurable(0, 3));
  EXPECT_TRUE(Database::IsMenuKeySlotConfigurable(0, 4));
  EXPECT_FALSE(Database::IsMenuKeySlotConfigurable(1, 5));
  EXPECT_TRUE(Database::IsMenuKeySlotConfigurable(2, 0));
  EXPECT_FALSE(Database::IsPhotoKeySlotConfigurable(0, 7));
  EXPECT_TRUE(Database::IsPhotoKeySlotConfigurable(0, 8));
}

TEST_F(DatabaseInputTest, BindingProbeReadsThisFramesPresses) {
  setenv("HOST_CLIENT", "off", 1);
  Database& db = engine_->database();
  qor::system::CreateInputDevices();
  qor::system::WindowState& window = qor::system::GetWindowState();
  window.raw_keyboard_registered = true;
  const auto frame = [] {
    qor::system::UpdateInputDevices();
    qor::system::LatchInputDevices();
  };
  EXPECT_FALSE(db.HasAnyInputBinding(2));
  window.held_keys[0] = {0x11, 'W'};  // key 17: move forward
  frame();
  EXPECT_TRUE(db.HasAnyInputBinding(2));
  EXPECT_FALSE(db.HasAnyInputBinding(0));
  EXPECT_FALSE(db.HasAnyInputBinding(1));
  EXPECT_FALSE(db.HasAnyInputBinding(3));
  frame();
  EXPECT_FALSE(db.HasAnyInputBinding(2)) << "held, no longer pressed";
  window.held_keys[0] = {0, 0};
  frame();
  window.held_keys[0] = {0x2C, 'Z'};  // key 44 is in no table
  frame();
  EXPECT_FALSE(db.HasAnyInputBinding(2));
  window.held_keys[0] = {0, 0};
  qor::system::ReleaseInputDevices();
  qor::system::ResetWindowState();
}

// The database's per-frame update drives the save machine; a slot carries the game
// flags that are set.
TEST_F(DatabaseInputTest, SlotSaveAndLoadThroughTheDatabaseCarryGameFlags) {
  Database& db = engine_->database();
  test_support::ScratchFolder saves;
  ASSERT_TRUE(db.save_data().Open((saves.path() + "/").c_str()));
  const uint32_t prologue = qor::util::NameHash("flag_prologue_done");
  db.SetGameFlag(prologue);
  db.SetScenario(0);
  {
    qor::async::ScopedCriticalSection scope(db.lock());
    db.save_data().requested_slot = 3;
  }
  db.RequestSlotSave();
  ASSERT_TRUE(engine_->FrameUntil([&] { return !db.IsBusy(); }));
  EXPECT_EQ(db.save_data().save_state(), app::system::kSaveStateNone);
  EXPECT_TRUE(std::filesystem::exists(saves / app::system::kSaveFileName));

  db.ClearGameFlag(prologue);
  db.RequestLoad();
  ASSERT_TRUE(engine_->FrameUntil([&] { return !db.IsBusy(); }));
  EXPECT_EQ(db.save_data().save_state(), app::system::kSaveStateLoaded);
  EXPECT_TRUE(db.IsGameFlagSet(prologue));
}

TEST_F(DatabaseInputTest, DisplayValuesOfPadMouseAndKeyboardInputs) {
  Database& db = engine_->database();
  struct Case {
    uint32_t input_device, device, code, display;
  };
  const Case cases[] = {
      {2, 0, 0x1, Database::kPadIconBase},              {2, 0, 0x800, Database::kPadIconBase + 11},
      {2, 0, 0x10000000, Database::kPadIconBase + 28},  {2, 0, 0x10000, 0},  // bit 16: not in the table
      {2, 0, 0x3, 0},                                   {2, 0, 0, 0},
      {2, 1, 0x1, Database::kMouseLabelBase},           {2, 1, 0x40, Database::kMouseLabelBase + 6},
      {2, 1, 0x80000000u, Database::kMouseLabelBase + 31}, {2, 1, 0x80, 0},
      // The keyboard's column follows the input device in use.
      {2, 2, 0x1e, 0x6c000041u},                        {0, 2, 0x1e, 0x6b000041u},
      {1, 2, 0x1e, 0},                                  {2, 2, 0x1f, 0},
      {2, 2, 0x1e + 0x10000, 0},                        {2, 3, 0x1, 0},
  };
  for (const Case& c : cases) {
    db.SetInputKind(c.input_device, 0);
    EXPECT_EQ(db.FindKeyboardInformation(c.device, c.code), c.display)
        << "input " << c.input_device << " device " << c.device << " code " << std::hex << c.code;
  }
  // Every pad or mouse button that may go into a table can be shown, each its own way.
  db.SetInputKind(2, 0);
  for (uint32_t device : {0u, 1u}) {
    std::vector<uint32_t> shown;
    for (uint32_t bit = 0; bit < 32; ++bit) {
      const uint32_t code = 1u << bit;
      const uint32_t display = db.FindKeyboardInformation(device, code);
      if (db.IsAssignableActionKey(device, code) || db.IsAssignableMenuKey(device, code) ||
          db.IsAssignablePhotoKey(device, code)) {
        EXPECT_NE(display, 0u) << device << " bit " << bit;
      }
      if (display != 0) shown.push_back(display);
    }
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(std::adjacent_find(shown.begin(), shown.end()), shown.end()) << device;
  }
}

}  // namespace
}  // namespace game_data_test
