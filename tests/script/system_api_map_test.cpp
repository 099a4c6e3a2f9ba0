// The map, fast-travel and marker functions from scripts on the title screen (no world).
#include <limits>

#include "system_api_fixture.h"

namespace {

using script_test::SystemApiTest;

TEST_F(SystemApiTest, FastTravelTargetsOutsideTheList) {
  EXPECT_EQ(RunUint("return uint(get_fast_travel_target_count());"), 0u);
  // At the count (and for a negative index): the largest float three times. (The native
  // leaves the direction alone; the script engine copies its out temporary back.)
  for (const char* i : {"0", "-1"}) {
    EXPECT_TRUE(RunBool(std::string("float x, y, z, d; get_fast_travel_target_position(") + i +
                        ", x, y, z, d); return x == y && y == z && x > 1e30;"))
        << i;
    EXPECT_FALSE(RunBool(std::string("vptr t; return get_fast_travel_target_name(") + i +
                         ", t) || is_fast_travel_target_opened(" + i + ");"));
    EXPECT_EQ(RunUint(std::string("return get_fast_travel_target_area(") + i + ");"), 0u);
  }
  EXPECT_EQ(RunFloat("float x, y, z, d; get_fast_travel_target_position(0, x, y, z, d); return z;"),
            std::numeric_limits<float>::max());
  EXPECT_EQ(RunUint("uint f = 5, a = 5; find_map_area_treasure_count(0x1234, f, a); return f + a;"), 0u);
  EXPECT_FALSE(RunBool("return is_map_area_opened(0x1234);"));
  // The main maps need one of two game flags; other maps are always usable.
  EXPECT_FALSE(RunBool("return is_usable_map(0x61044A7A);"));
  EXPECT_TRUE(RunBool("return is_usable_map(0x1234);"));
}

TEST_F(SystemApiTest, WorldMapFunctionsWithoutAWorld) {
  EXPECT_EQ(RunUint("return get_minimap_gimmick_count();"), 0u);
  EXPECT_FALSE(RunBool("uint id; float x, y, d; return get_minimap_gimmick_info(0, id, x, y, d);"));
  RunVoid("request_fast_travel(1, 2, 3, 4, 5);");  // dropped
}

TEST_F(SystemApiTest, UserMarker) {
  RunVoid("set_user_marker_position(0x77, 10.5, -3);");
  EXPECT_TRUE(RunBool("uint a; float x, y; return is_user_marker_valid() && get_user_marker_position(a, x, y)"
                      " && a == 0x77 && x == 10.5 && y == -3;"));
  RunVoid("set_user_marker_invalid();");
  EXPECT_TRUE(RunBool("uint a = 1; float x = 1, y = 1; return !is_user_marker_valid() && get_user_marker_position(a, x, y)"
                      " && a == 0 && x == 0 && y == 0;"));
}

}  // namespace
