// The ability, accessory and costume functions from scripts: the title-screen defaults of
// the world functions and the bounds of the accessory and costume lists.
#include <string>

#include "system_api_records_fixture.h"

namespace {

using namespace game_data_test;
using script_test::SystemApiItemsTest;

// No world: every world function gives its default and learning changes nothing.
TEST_F(SystemApiItemsTest, AbilitiesWithoutAWorldGiveTheirDefaults) {
  db_->save_data().slot_data().ability.ability_points = 7;
  EXPECT_TRUE(runner_.RunBool("return is_ability_learned(0x8F0E1A59) && is_ability_unlocked(1)"
                              " && is_ability_parent_learned(2);"));
  EXPECT_EQ(runner_.RunUint("return uint(get_ability_type(0x8F0E1A59) + 10);"), 9u);
  EXPECT_EQ(runner_.RunUint("return uint(get_ability_point(0x8F0E1A59));"), 0u);
  EXPECT_FALSE(runner_.RunBool("vptr n; int c, t; bool l, u, p; return get_ability_info(1, n, c, l, u, p, t);"));
  EXPECT_FALSE(runner_.RunBool("uint a, b; return get_ability_image(1, a, b);"));
  EXPECT_FALSE(runner_.RunBool("vptr a, b; return get_ability_description(1, a, b);"));
  runner_.RunVoid("learn_ability(0x8F0E1A59);");
  EXPECT_EQ(runner_.RunUint("return uint(get_current_ability_point());"), 7u);
  // The accessory preview needs a world with a player.
  EXPECT_FALSE(runner_.RunBool("return build_cache_data_for_equipped_accessory_preview();"));
}

TEST_F(SystemApiItemsTest, AccessoryEntriesAndThePreviewCache) {
  db_->GiveItem(kRing, 1, false);
  db_->GiveItem(kHerb, 1, false);
  ASSERT_EQ(runner_.RunUint("return uint(get_inventory_item_kind_count(0x1000000));"), 1u);
  EXPECT_FALSE(runner_.RunBool("return is_accessory_equipped(0);"));
  EXPECT_EQ(runner_.RunUint("return get_accessory_equipped_slot_index(0);"), 0u);
  // Without a cache, equipping changes nothing and the values are 0.
  runner_.RunVoid("equip_accessory(0, 1); apply_equipped_accessory();");
  EXPECT_FALSE(db_->IsAccessoryEquipped(0));
  EXPECT_EQ(runner_.RunUint("return uint(get_equipped_accessory_preview_status_value(0));"), 0u);
  ASSERT_TRUE(db_->SetEquippedAccessory(0, 2));
  EXPECT_EQ(runner_.RunUint("if (!is_accessory_equipped(0)) return 9; return get_accessory_equipped_slot_index(0);"), 2u);
  EXPECT_EQ(runner_.RunUint("int v = -1; if (!get_accessory_performance_value(0, 0, v)) return 99; return uint(v);"),
            static_cast<uint32_t>(app::system::Database::SumValuesForRank(db_->GetAccessoryRecord(0), 0)));
  // Entries past the accessory list: 0, false and no change.
  EXPECT_FALSE(runner_.RunBool("int v; return is_accessory_equipped(1) || get_accessory_performance_value(5, 0, v);"));
  runner_.RunVoid("junk_accessory(1); junk_accessory(0xFFFFFFFF);");
  EXPECT_EQ(db_->GetItemCount(kRing), 1u);
  EXPECT_EQ(db_->GetItemCount(kHerb), 1u);
  // The last copy goes, taken out of its slot first.
  runner_.RunVoid("junk_accessory(0);");
  EXPECT_EQ(db_->GetItemCount(kRing), 0u);
}

TEST_F(SystemApiItemsTest, CostumesOutsideTheListAndTheChosenId) {
  EXPECT_EQ(runner_.RunUint("return get_costume_count() + get_costume_id(0) + get_costume_id(0xFFFFFFFF);"), 0u);
  runner_.RunVoid("set_user_costume_id(0x1234);");
  EXPECT_EQ(runner_.RunUint("return get_user_costume_id();"), 0x1234u);
}

}  // namespace
