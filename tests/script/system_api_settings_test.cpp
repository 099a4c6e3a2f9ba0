// The display, graphics and option functions from scripts: quality presets, gamma and
// HDR marks, option bits, volumes, key assignment and the bounds of the System tables.
#include <cstring>
#include <string>

#include "system_api_fixture.h"

namespace {

using script_test::SystemApiTest;

TEST_F(SystemApiTest, QualityPresetFollowsTheValues) {
  RunVoid("set_graphics_quality(0);");
  EXPECT_EQ(RunUint("return get_graphics_quality();"), 0u);
  // Preset 2's row, one value at a time: only the last step completes the row.
  const char* const steps[] = {"set_anti_aliasing_type(2);",           "set_motion_blur_enable(true);",
                               "set_ambient_occlusion_enable(true);",   "set_shadow_quality(2);",
                               "set_texture_quality(2);",               "set_anisotropic_filtering_quality(3);",
                               "set_screen_space_reflection_quality(2);", "set_volumetric_fog_quality(2);"};
  for (const char* step : steps) {
    EXPECT_EQ(RunUint("return get_graphics_quality();"), 4u - 4u * (step == steps[0])) << step;
    RunVoid(step);
  }
  EXPECT_EQ(RunUint("return get_graphics_quality();"), 2u);
  // No preset has anti-aliasing 1.
  RunVoid("set_anti_aliasing_type(1);");
  EXPECT_EQ(RunUint("return get_graphics_quality();"), 4u);
  // 4 keeps the individual values.
  RunVoid("set_graphics_quality(4);");
  EXPECT_EQ(RunUint("return get_graphics_quality() * 10 + get_anti_aliasing_type();"), 41u);
  RunVoid("set_graphics_quality(3);");
  EXPECT_EQ(RunUint("return get_screen_space_reflection_quality() * 10 + get_anisotropic_filtering_quality();"), 44u);
}

TEST_F(SystemApiTest, DisplayValuesAndEditedTest) {
  settings_.MarkApplied();
  EXPECT_FALSE(RunBool("return is_graphic_quality_config_edited();"));
  RunVoid("set_resolution(0x10780, 1080);");  // cut to 16 bits
  EXPECT_EQ(RunUint("uint w, h; get_resolution(w, h); return w * 10000 + h;"), 0x780u * 10000 + 1080);
  EXPECT_TRUE(RunBool("return is_graphic_quality_config_edited();"));
  // Setters store unchecked values: the settings reader is the one that refuses them.
  RunVoid("set_window_mode(7); set_frame_rate_type(9);");
  EXPECT_EQ(RunUint("return get_window_mode() * 10 + get_frame_rate_type();"), 79u);
  // An index past the selectable list gives 0 x 0.
  EXPECT_EQ(RunUint("uint w = 5, h = 5; get_selectable_resolution(get_selectable_resolution_count(), w, h);"
                    " return w + h;"),
            0u);
}

TEST_F(SystemApiTest, GammaAndHdrMarks) {
  EXPECT_EQ(RunUint("return get_gamma_adjust_level_max();"), 20u);
  RunVoid("set_gamma_adjust_level(get_gamma_adjust_level());");
  EXPECT_FALSE(system_.gamma_changed || system_.edited);
  RunVoid("set_hdr_enable(true);");  // already on
  EXPECT_EQ(system_.changed_options, 0u);
  EXPECT_FALSE(system_.edited);
  RunVoid("set_gamma_adjust_level(13); set_hdr_enable(false);");
  EXPECT_TRUE(system_.gamma_changed && system_.edited);
  EXPECT_EQ(system_.changed_options, 8u);
  EXPECT_FALSE(RunBool("return is_hdr_enable();"));
  EXPECT_EQ(RunUint("return get_gamma_adjust_level();"), 13u);
}

TEST_F(SystemApiTest, OptionBits) {
  RunVoid("set_camera_reverse_mode(3);");
  EXPECT_EQ(RunUint("return get_camera_reverse_mode();"), 3u);
  RunVoid("set_camera_reverse_mode(7);");
  EXPECT_EQ(RunUint("return get_camera_reverse_mode();"), 0u);
  system_.edited = false;
  RunVoid("set_pad_vibration_enable(true); set_subtitles_enable(true);");  // both already so
  EXPECT_FALSE(system_.edited);
  RunVoid("set_subtitles_enable(false); set_pad_vibration_enable(false);");
  EXPECT_EQ(system_.changed_options, 4u);  // vibration has no changed-options bit
  EXPECT_TRUE(RunBool("return !is_subtitles_enable() && !is_pad_vibration_enable() && is_config_edited();"));
  // The title screen (no scenario) always shows type 2.
  RunVoid("set_minimap_display_type(1);");
  EXPECT_EQ(RunUint("return get_minimap_display_type();"), 2u);
  db_->save_data().scenario_id = 5;
  EXPECT_EQ(RunUint("return get_minimap_display_type();"), 1u);
  RunVoid("set_playing_game_difficulty(3);");
  EXPECT_EQ(RunUint("return get_playing_game_difficulty();"), 3u);
}

TEST_F(SystemApiTest, VolumesTakeTheLowByteCappedAtTen) {
  struct Case {
    uint32_t value, stored;
  } cases[] = {{7, 7}, {256, 0}, {300, 10}, {11, 10}};
  for (const Case& c : cases) {
    RunVoid("set_sound_volume(2, " + std::to_string(c.value) + ");");
    EXPECT_EQ(RunUint("return get_sound_volume(2);"), c.stored) << c.value;
  }
  EXPECT_TRUE(system_.volume_changed && system_.edited);
}

TEST_F(SystemApiTest, KeyAssignmentSwapsWithinTheRow) {
  const uint32_t a = system_.action_keys[2][0], b = system_.action_keys[2][1];
  ASSERT_NE(a, b);
  system_.edited = false;
  RunVoid("assign_action_input_key(2, 0, get_action_input_key(2, 0));");
  EXPECT_FALSE(system_.edited);
  RunVoid("assign_action_input_key(2, 0, " + std::to_string(b) + ");");
  EXPECT_EQ(system_.action_keys[2][0], b);
  EXPECT_EQ(system_.action_keys[2][1], a);
  EXPECT_TRUE(system_.edited);
  RunVoid("assign_menu_input_key(2, 3, 0);");
  EXPECT_EQ(system_.menu_keys[2][3], 0u);
  RunVoid("reset_action_input_key(); reset_menu_input_key();");
  EXPECT_EQ(system_.action_keys[2][0], a);
  EXPECT_NE(system_.menu_keys[2][3], 0u);
}

// Channels, devices and slots outside the System tables read 0 or false and write nothing.
TEST_F(SystemApiTest, OutsideTheTablesNothingChanges) {
  const app::system::UserDataForSystem before = system_;
  const char* const writes[] = {
      "set_sound_volume(4, 5);",         "set_sound_volume(-1, 5);",        "assign_action_input_key(3, 0, 1);",
      "assign_action_input_key(-1, 0, 1);", "assign_action_input_key(0, 24, 1);", "assign_menu_input_key(0, 16, 1);",
      "assign_photo_input_key(0, 20, 1);", "assign_photo_input_key(0, -1, 1);",
  };
  for (const char* w : writes) RunVoid(w);
  EXPECT_EQ(std::memcmp(before.volumes, system_.volumes, sizeof before.volumes), 0);
  EXPECT_EQ(std::memcmp(before.action_keys, system_.action_keys, sizeof before.action_keys), 0);
  EXPECT_EQ(std::memcmp(before.menu_keys, system_.menu_keys, sizeof before.menu_keys), 0);
  EXPECT_EQ(std::memcmp(before.photo_keys, system_.photo_keys, sizeof before.photo_keys), 0);
  EXPECT_FALSE(system_.edited || system_.volume_changed);
  const char* const zeros[] = {"get_sound_volume(4)",      "get_sound_volume(-1)",     "get_action_input_key(3, 0)",
                               "get_action_input_key(0, 24)", "get_menu_input_key(0, 16)", "get_photo_input_key(0, 20)",
                               "get_photo_input_key(-1, 0)", "get_assign_action_input_key(3)"};
  for (const char* z : zeros) EXPECT_EQ(RunUint(std::string("return ") + z + ";"), 0u) << z;
  const char* const falses[] = {"is_configurable_action_key_type(3, 0)", "is_configurable_action_key_type(0, 24)",
                                "is_configurable_menu_key_type(2, 16)",   "is_configurable_photo_key_type(2, 20)",
                                "is_configurable_menu_key_type(1, 5)",    "is_configurable_photo_key_type(-1, 9)"};
  for (const char* f : falses) EXPECT_FALSE(RunBool(std::string("return ") + f + ";")) << f;
  EXPECT_TRUE(RunBool("return is_configurable_menu_key_type(0, 4) && is_configurable_photo_key_type(2, 19)"
                      " && !is_configurable_photo_key_type(0, 7);"));
}

}  // namespace
