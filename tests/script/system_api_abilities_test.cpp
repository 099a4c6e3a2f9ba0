// The ability, accessory and costume functions from scripts: the title-screen defaults of
// the world functions, learning in a world, and the bounds of the accessory and costume lists.
#include <string>

#include "support/bare_action_world.h"
#include "system_api_records_fixture.h"
#include "world/action/action_world.h"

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

// A root (learned from the start) and its child 0x51, costing 3 points.
class SystemApiLearningTest : public SystemApiItemsTest {
 protected:
  void WriteExtraTables() override {
    WriteTable("character_ability_param",
               "record 1\nu32 0x50 0 0\nat 56\nrecord 2\nu32 0x51 0x50 0\nat 40\nu16 3\nat 56\n");
  }
};

// Learning needs the player: while a respawn waits for the costume list the manager stays
// without one, and a call then learns nothing; with the player back it learns.
TEST_F(SystemApiLearningTest, LearningAnAbilityWaitsForThePlayer) {
  app::game::action::ActionWorldServices services;
  services.database = db_.get();
  test_support::BareActionWorld world{services};
  runner_.link.world = world.get();
  world->RequestRespawn(0);
  world->RespawnPlayer();  // the first player and its ability manager
  ASSERT_NE(world->playable(), nullptr);
  ASSERT_NE(world->ability_manager(), nullptr);
  db_->save_data().slot_data().ability.ability_points = 7;
  db_->save_data().slot_data().general.costume_id = 0x1234;  // the rebuild waits for the costume list
  world->RequestRespawn(0);
  world->RespawnPlayer();
  ASSERT_NE(world->respawn_state(), app::game::action::ActionWorld::kRespawnIdle);
  ASSERT_EQ(world->playable(), nullptr);
  ASSERT_NE(world->ability_manager(), nullptr);
  runner_.RunVoid("learn_ability(0x51);");
  EXPECT_FALSE(db_->IsAbilityLearned(0x51));
  // Nor is there a player's status to preview accessories against.
  EXPECT_FALSE(runner_.RunBool("return build_cache_data_for_equipped_accessory_preview();"));
  EXPECT_FALSE(runner_.RunBool("return is_ability_learned(0x51);"));
  EXPECT_EQ(runner_.RunUint("return uint(get_current_ability_point());"), 7u);
  for (int i = 0; i < 1000 && world->respawn_state() != app::game::action::ActionWorld::kRespawnIdle; ++i) {
    Frame();
    world->RespawnPlayer();
  }
  ASSERT_NE(world->playable(), nullptr);
  EXPECT_TRUE(runner_.RunBool("return build_cache_data_for_equipped_accessory_preview();"));
  runner_.RunVoid("cleanup_cache_data_for_equipped_accessory_preview();");
  runner_.RunVoid("learn_ability(0x51);");
  EXPECT_TRUE(db_->IsAbilityLearned(0x51));
  EXPECT_TRUE(runner_.RunBool("return is_ability_learned(0x51);"));
  EXPECT_EQ(runner_.RunUint("return uint(get_current_ability_point());"), 4u);
  runner_.link.world = nullptr;
}

TEST_F(SystemApiItemsTest, AccessoryEntriesAndThePreviewCache) {
  db_->GiveItem(kRing, 1, false);
  db_->GiveItem(kHerb, 1, false);
  ASSERT_EQ(runner_.RunUint("return uint(get_inventory_item_kind_count(0x1000000));"), 1u);
  EXPECT_FALSE(runner_.RunBool("return is_accessory_equipped(0);"));
  // The usable slots are the Database's word, which the ability manager keeps.
  EXPECT_EQ(runner_.RunUint("return get_accessory_slot_count();"), 1u);
  db_->SetAccessorySlotCount(2);
  EXPECT_EQ(runner_.RunUint("return get_accessory_slot_count();"), 2u);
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
