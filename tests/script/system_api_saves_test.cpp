// The save-data and scenario functions from scripts: slot lists, slot details, the
// requested slot word and the save and delete requests.
#include <string>

#include "system_api_fixture.h"

namespace {

using script_test::SystemApiTest;

class SystemApiSavesTest : public SystemApiTest {
 protected:
  app::system::SaveData& save() { return db_->save_data(); }
  app::system::SlotDescriptor& slot(uint32_t s) { return save().system_data.header.slot(0, s); }
};

TEST_F(SystemApiSavesTest, FullManualSlotsLeaveNoEmptySlot) {
  for (uint32_t s = 0; s < 20; ++s) slot(s).save_time = 1000 + s;
  RunVoid("set_game_scenario_of_tobren();");
  EXPECT_NE(RunUint("return get_continue_scenario_id();"), 0u);
  EXPECT_FALSE(RunBool("return has_empty_user_data();"));
  RunVoid("set_user_data_slot(3); set_user_data_slot_to_empty();");
  EXPECT_EQ(save().requested_slot, 0x80000000u);
  EXPECT_EQ(RunUint("return get_selectable_user_data_slot_count_for_save();"), 20u);
  // Newest first; entries past the count give 0.
  EXPECT_EQ(RunUint("return get_selectable_user_data_slot_index_for_load(0);"), 19u);
  EXPECT_EQ(RunUint("return get_selectable_user_data_slot_index_for_load(20);"), 0u);
  EXPECT_EQ(RunUint("return get_selectable_user_data_slot_index_for_save(0xFFFFFFFF);"), 0u);
  // Free battle: no scenario, empty lists.
  RunVoid("set_game_scenario_of_freebattle();");
  EXPECT_EQ(RunUint("return get_continue_scenario_id() + get_selectable_user_data_slot_count_for_load()"
                    " + get_selectable_user_data_slot_count_for_save();"),
            0u);
}

TEST_F(SystemApiSavesTest, SlotDetails) {
  slot(4).save_time = 1000;
  slot(4).play_time_ms = 3599999;
  RunVoid("set_game_scenario_of_tobren();");
  EXPECT_EQ(RunUint("int h = 9, m = 9; get_user_data_play_time(4, h, m); return uint(h * 100 + m);"), 59u);
  // No mission name: false.
  EXPECT_FALSE(RunBool("vptr t; return get_user_data_mission_name(4, t);"));
  slot(4).format_version = 0x10101;
  EXPECT_TRUE(RunBool("return is_unavailable_user_data_by_downgrade(4);"));
  EXPECT_TRUE(RunBool("vptr t; return get_user_data_mission_name(4, t);"));  // the newer-format text
  slot(4).required_addon_mask = 2;
  EXPECT_TRUE(RunBool("return is_unavailable_user_data_by_required_addon(4);"));
  EXPECT_EQ(RunUint("bool manual = false; uint r = 0; if (is_manually_user_data_slot_index(19, manual) && manual) r += 1;"
                    " if (is_manually_user_data_slot_index(0x10003, manual) && !manual) r += 2; return r;"),
            3u);
}

// The save worker acts on the requested slot word: only codes it knows are stored.
TEST_F(SystemApiSavesTest, RequestedSlotTakesOnlyKnownCodes) {
  struct Case {
    uint32_t code;
    bool stored;
  } cases[] = {{0, true},           {29, true},          {0x3001D, true},     {0x80000000u, true}, {0x80000001u, true},
               {0x80000002u, true}, {0x90000000u, true}, {30, false},         {0x4001D, false},    {0x1000000, false},
               {0x80000003u, false}, {0xFFFFFFFFu, false}};
  for (const Case& c : cases) {
    save().requested_slot = 12345;
    RunVoid("set_user_data_slot(" + std::to_string(c.code) + ");");
    EXPECT_EQ(save().requested_slot, c.stored ? c.code : 12345u) << std::hex << c.code;
  }
  RunVoid("set_user_data_slot_for_header();");
  EXPECT_EQ(save().requested_slot, 0x80000002u);
  RunVoid("set_user_data_slot_for_new_game();");
  EXPECT_EQ(save().requested_slot, 0x80000000u);
}

TEST_F(SystemApiSavesTest, RemoveDuringSaveIsDropped) {
  RunVoid("set_game_scenario_of_tobren(); set_user_data_slot(2); save_user_data();");
  EXPECT_TRUE(RunBool("return is_busy_user_data();"));
  const uint32_t state = save().save_state();
  RunVoid("remove_user_data();");
  EXPECT_EQ(save().save_state(), state);
}

}  // namespace
