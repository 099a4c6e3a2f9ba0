// The system script API's registration and its general family: screen projection,
// loading progress and menu availability, called from scripts.
#include <cmath>
#include <set>
#include <string>

#include "script/system/system_script_api.h"
#include "system_api_fixture.h"

namespace {

using script_test::SystemApiTest;

TEST_F(SystemApiTest, EveryDeclarationRegisters) {
  // Each family declares its whole set, once.
  EXPECT_EQ(app::system::GeneralScriptFunctions().size(), 20u);
  EXPECT_EQ(app::system::DisplayScriptFunctions().size(), 40u);
  EXPECT_EQ(app::system::OptionScriptFunctions().size(), 32u);
  EXPECT_EQ(app::system::SaveScriptFunctions().size(), 26u);
  EXPECT_EQ(app::system::ItemScriptFunctions().size(), 24u);
  EXPECT_EQ(app::system::AbilityScriptFunctions().size(), 34u);
  EXPECT_EQ(app::system::MapScriptFunctions().size(), 16u);
  EXPECT_EQ(app::system::MusicScriptFunctions().size(), 32u);
  EXPECT_EQ(app::system::SystemScriptFunctions().size(), 224u);
  std::set<std::string> names;
  for (const auto& f : app::system::SystemScriptFunctions()) {
    EXPECT_NE(engine_->GetGlobalFunctionByDecl(f.declaration), nullptr) << f.declaration;
    EXPECT_TRUE(names.insert(f.declaration).second) << f.declaration;
  }
  // A few declarations exactly as compiled scripts call them, parameter names included.
  for (const char* d : {"bool get_screen_pos(int &out,float &out,float &out,float,float,float)",
                        "void get_selectable_resolution(uint,uint &out,uint &out)",
                        "void get_key_display_info(int,uint,uint &out,vptr &out)", "void set_sound_volume(int,uint)"})
    EXPECT_NE(engine_->GetGlobalFunctionByDecl(d), nullptr) << d;
}

TEST(SystemScriptProjection, CodesBySide) {
  // Identity: clip coordinates are the point itself with w = 1.
  const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  struct Case {
    float x, y, z;
    int32_t code;
    bool front;
  } cases[] = {
      {0.5f, 0.5f, 0.5f, 0, true},  {-2.0f, 2.0f, 0.5f, 4, true},  {-2.0f, -2.0f, 0.5f, 6, true},
      {-2.0f, 0.0f, 0.5f, 4, true}, {2.0f, 2.0f, 0.5f, 3, true},   {2.0f, -2.0f, 0.5f, 8, true},
      {2.0f, 0.0f, 0.5f, 5, true},  {0.0f, 2.0f, 0.5f, 2, true},   {0.0f, -2.0f, 0.5f, 7, true},
      {0.5f, 0.5f, -0.5f, 9, false},
  };
  for (const Case& c : cases) {
    int32_t code = -1;
    float x = 0, y = 0;
    const float p[3] = {c.x, c.y, c.z};
    EXPECT_EQ(app::system::ProjectToMenu(identity, 1.0f, 1.0f, p, &code, &x, &y), c.front) << c.x << "," << c.y;
    EXPECT_EQ(code, c.code) << c.x << "," << c.y << "," << c.z;
    EXPECT_FLOAT_EQ(y, c.y * -540.0f);
    EXPECT_FLOAT_EQ(x, c.front ? c.x * 960.0f : -c.x * 960.0f);  // mirrored behind the camera
  }
  // Aspect factors scale the menu frame.
  int32_t code = -1;
  float x = 0, y = 0;
  const float p[3] = {0.5f, 0.5f, 0.5f};
  app::system::ProjectToMenu(identity, 0.75f, 1.0f, p, &code, &x, &y);
  EXPECT_FLOAT_EQ(x, 0.5f * 0.75f * 960.0f);
  // A point on the camera plane (w = 0) has no position: code 9, false, nothing divided.
  const float flat[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}};
  EXPECT_FALSE(app::system::ProjectToMenu(flat, 1.0f, 1.0f, p, &code, &x, &y));
  EXPECT_EQ(code, 9);
  EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
}

TEST(SystemScriptProjection, LoadingProgress) {
  using app::system::LoadingProgressValue;
  EXPECT_FLOAT_EQ(LoadingProgressValue(0, 500000), 0.0f);
  EXPECT_FLOAT_EQ(LoadingProgressValue(1000000, 0), 1.0f);
  EXPECT_FLOAT_EQ(LoadingProgressValue(250000, 1000000), 0.25f);
  EXPECT_NEAR(LoadingProgressValue(500000, 500000), (2.0 / (std::pow(2.7, -3.0) + 1.0) - 1.0) * 0.5, 1e-6);
}

TEST_F(SystemApiTest, GeneralFunctionsFromScripts) {
  EXPECT_EQ(RunUint("uint a, b, c; get_version_number(a, b, c); return a * 100 + b * 10 + c;"), 110u);
  EXPECT_FLOAT_EQ(RunFloat("return calc_length(3, 4, 12);"), 13.0f);
  EXPECT_NEAR(RunFloat("return atan2(1, 0);"), 1.5707963f, 1e-6);
  link_.frame = 0.5f;
  EXPECT_FLOAT_EQ(RunFloat("return get_delta_update_frames();"), 30.0f);
  // Without an engine there is no camera: behind, code 9.
  EXPECT_EQ(RunUint("int code = 0; float x, y; bool on = get_screen_pos(code, x, y, 0, 0, 0);"
                    " if (on) return 100; return uint(code);"),
            9u);
}

// Every option change raises the settings word; the Database's update takes it over.
TEST_F(SystemApiTest, OptionChangesRaiseTheSettingsWordUntilTheDatabaseUpdates) {
  for (const char* step : {"set_camera_sensitivity(3);", "set_pad_vibration_enable(false);"}) {
    ASSERT_TRUE(db_->IsSettingsWordApplied());
    RunVoid(step);
    EXPECT_FALSE(db_->IsSettingsWordApplied()) << step;
    db_->Update();
  }
  EXPECT_TRUE(db_->IsSettingsWordApplied());
}

TEST_F(SystemApiTest, MenuAvailability) {
  app::system::SaveData& s = db_->save_data();
  // Title screen: no scenario, no world, no continue slot.
  struct Case {
    int entry;
    bool usable;
  } title[] = {{-1, false}, {0, false}, {1, false}, {2, false}, {3, true},  {4, false}, {5, true},  {6, true},
               {7, true},   {8, true},  {9, true},  {10, false}, {11, false}, {12, false}, {13, false}, {99, false}};
  for (const Case& c : title)
    EXPECT_EQ(RunBool("return is_usable_menu_contents(" + std::to_string(c.entry) + ");"), c.usable) << c.entry;
  s.scenario_id = 7;
  for (int entry : {10, 11, 12})
    EXPECT_TRUE(RunBool("return is_usable_menu_contents(" + std::to_string(entry) + ");")) << entry;
  // Entry 1 wants a load slot and no blocking state bit; entry 0 wants the menu flag set.
  s.load_count = 1;
  EXPECT_FALSE(RunBool("return is_usable_menu_contents(1);"));  // game flag 0xBCAB7F0B is clear
  for (int e : {-1, 15}) EXPECT_FALSE(RunBool("return is_usable_extended_setting_contents(" + std::to_string(e) + ");"));
  EXPECT_TRUE(RunBool("return is_usable_extended_setting_contents(14);"));
  EXPECT_TRUE(RunBool("return is_usable_graphic_setting_contents(0);"));
  s.scenario_id = 0;
  EXPECT_FALSE(RunBool("return is_usable_graphic_setting_contents(0);"));
  EXPECT_FALSE(RunBool("return is_usable_graphic_setting_contents(3);"));
  // Start menu: entry 4 always shown, nothing usable while the base data is not ready.
  EXPECT_TRUE(RunBool("return is_visible_start_menu_contents(4);"));
  EXPECT_FALSE(RunBool("return is_visible_start_menu_contents(0);"));
  EXPECT_FALSE(RunBool("return is_usable_start_menu_contents(1);"));
  // The engine's facts arrive through its script link.
  link_.data_ready = true;
  EXPECT_TRUE(RunBool("return is_usable_start_menu_contents(1);"));
  EXPECT_FALSE(RunBool("return is_usable_start_menu_contents(0);"));  // no continue slot
  link_.loading_progress = 500000, link_.loading_weight = 500000;
  EXPECT_FLOAT_EQ(RunFloat("return get_loading_progress();"), app::system::LoadingProgressValue(500000, 500000));
  // Entry 9 follows the Database's fast-travel warning word: 2 turns it off.
  s.fast_travel_warning = 1;
  EXPECT_TRUE(RunBool("return is_usable_menu_contents(9);"));
  s.fast_travel_warning = 2;
  EXPECT_FALSE(RunBool("return is_usable_menu_contents(9);"));
}

}  // namespace
