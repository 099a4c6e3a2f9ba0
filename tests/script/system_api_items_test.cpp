// The item, crafting and exploration functions from scripts, over a disc with small item
// and recipe tables.
#include <string>

#include "system_api_records_fixture.h"

namespace {

using namespace game_data_test;
using script_test::SystemApiItemsTest;

TEST_F(SystemApiItemsTest, InventoryEntriesAndMaskZero) {
  db_->GiveItem(kHerb, 4, false);
  db_->GiveItem(kOre, 2, false);
  EXPECT_EQ(runner_.RunUint("return uint(get_inventory_item_kind_count(0));"), 0u);
  EXPECT_FALSE(runner_.RunBool("uint c, i; vptr n, d; get_inventory_item_kind_count(2);"
                               " return get_inventory_item_info(0, 0, c, i, n, d);"));
  EXPECT_EQ(runner_.RunUint("return uint(get_inventory_item_kind_count(2));"), 2u);
  // Entry 1 in item order is the ore: two held, icon of category bit 1 and variant 3.
  EXPECT_EQ(runner_.RunUint("uint c = 0, i = 0; vptr n, d; if (!get_inventory_item_info(2, 1, c, i, n, d)) return 0;"
                            " return c * 100 + i;"),
            2u * 100 + app::system::Database::GetItemIconIndex(2, 3));
  EXPECT_FALSE(runner_.RunBool("uint c, i; vptr n, d; return get_inventory_item_info(2, 2, c, i, n, d);"));
  // The find functions are bounded by the list too.
  EXPECT_FALSE(runner_.RunBool("uint i, a, h; vptr n, d; return get_find_exchange_item_recipe_param(9, 0, i, n, d, a, h);"));
}

TEST_F(SystemApiItemsTest, CreationFromScripts) {
  db_->GiveItem(kPlan, 1, false);
  db_->GiveItem(kOre, 1, false);
  ASSERT_EQ(runner_.RunUint("return uint(get_creation_num());"), 1u);
  EXPECT_EQ(runner_.RunUint("uint id, icon; vptr n, d; bool blocked = true;"
                            " if (!get_creation_item_info(0, id, icon, n, d, blocked) || blocked) return 0; return id;"),
            kPotion);
  EXPECT_EQ(runner_.RunUint("uint i, a = 0, h = 0; vptr n, d; if (!get_creation_material_info(0, 0, i, n, d, a, h))"
                            " return 0; return a * 10 + h;"),
            11u);
  // Slot 4 and empty slots give false; so does an entry past the list.
  for (const char* call : {"get_creation_material_info(0, 4, i, n, d, a, h)", "get_creation_material_info(0, 1, i, n, d, a, h)",
                           "get_creation_material_info(1, 0, i, n, d, a, h)"})
    EXPECT_FALSE(runner_.RunBool(std::string("uint i, a, h; vptr n, d; return ") + call + ";")) << call;
  EXPECT_TRUE(runner_.RunBool("bool e = false; return is_enough_creation_material(0, e) && e;"));
  EXPECT_EQ(runner_.RunUint("uint icon, amount = 0; vptr n, d; if (!start_creation(0, icon, n, amount, d)) return 0;"
                            " return amount;"),
            1u);
  EXPECT_EQ(db_->GetItemCount(kPotion), 1u);
  EXPECT_EQ(db_->GetItemCount(kOre), 0u);
  EXPECT_FALSE(runner_.RunBool("uint icon, amount; vptr n, d; return start_creation(5, icon, n, amount, d);"));
}

TEST_F(SystemApiItemsTest, DisassemblyAndPerformance) {
  db_->GiveItem(kRing, 1, false);
  ASSERT_EQ(runner_.RunUint("return uint(get_disassembly_num());"), 1u);
  EXPECT_EQ(runner_.RunUint("uint i, h = 0; vptr n, d; if (!get_disassembly_item_info(0, i, n, d, h)) return 0; return h;"),
            1u);
  EXPECT_EQ(runner_.RunUint("uint i, a = 0; vptr n, d; if (!get_disassembly_material_info(0, 0, i, n, d, a)) return 0;"
                            " return a;"),
            2u);
  // The ring's performance record: (condition 1, value 5), (2, 3); rank 0 sums conditions with bit 0.
  EXPECT_EQ(runner_.RunUint("int v = -1; if (!get_disassembly_performance_value(0, 0, v)) return 99; return uint(v);"),
            static_cast<uint32_t>(app::system::Database::SumValuesForRank(db_->GetAccessoryPerformanceParam(kRing), 0)));
  EXPECT_FALSE(runner_.RunBool("bool e = true; is_enough_disassembly_material(3, e); return e;"));
}

TEST_F(SystemApiItemsTest, ExplorationMemberBonusAndBounds) {
  db_->GiveItem(kMap, 1, false);
  ASSERT_EQ(runner_.RunUint("return uint(get_recipe_num());"), 1u);
  // Level A 4 and B 2; member 3's bonus raises both, but A is at 4 already.
  struct Case {
    int member;
    uint32_t result;  // a * 1000 + b * 100 + a_raised * 10 + b_raised
  } cases[] = {{3, 4301}, {2, 4301}, {1, 4200}, {-1, 4200}, {9, 4200}, {100000, 4200}};
  for (const Case& c : cases) {
    const uint32_t r = runner_.RunUint(
        "uint base, a, b; bool ar = true, br = false; if (!get_recipe_exploration_info(0, " + std::to_string(c.member) +
        ", base, a, b, ar, br)) return 1; return a * 1000 + b * 100 + (ar ? 10 : 0) + (br ? 1 : 0);");
    EXPECT_EQ(r, c.result) << c.member;
  }
  EXPECT_FALSE(runner_.RunBool("uint base, a, b; bool ar, br; return get_recipe_exploration_info(1, 1, base, a, b, ar, br);"));
  EXPECT_FALSE(runner_.RunBool("bool e = true; is_enough_recipe_material(0, e); return e;"));  // two herbs short
  EXPECT_FALSE(runner_.RunBool("return start_exploration(0, 1);"));
  for (int m : {0, 9, -3}) EXPECT_FALSE(runner_.RunBool("return is_usable_exploration_member(" + std::to_string(m) + ");"));
}

}  // namespace
