#pragma once
// A parameter folder with small item, recipe and reward tables, and a database over it.
#include "param_disc.h"

namespace game_data_test {

// Items: {name, description, category, attributes} u32, max count u16, group and
// variant bytes.
inline constexpr uint32_t kHerb = 0x10, kOre = 0x11, kBlueprint = 0x12, kRing = 0x13, kPotion = 0x14,
                          kMap = 0x15, kPlan = 0x16, kMissionKey = 0x17;
inline constexpr const char* kItemTable =
    "record 0x10\nu32 0x100 0x101 0x2 0\nu16 99\nu8 2 0\n"
    "record 0x11\nu32 0x110 0x111 0x2 0\nu16 5\nu8 1 3\n"
    "record 0x12\nu32 0x120 0x121 0x200000 0\nu16 1\nu8 0 1\n"
    "record 0x13\nu32 0x130 0x131 0x1000000 0\nu16 10\nu8 0 2\n"
    "record 0x14\nu32 0x140 0x141 0x4 0\nu16 3\nu8 0 0\n"
    "record 0x15\nu32 0x150 0x151 0x8 0\nu16 9\nu8 0 0\n"
    "record 0x16\nu32 0x160 0x161 0x200000 0\nu16 1\nu8 5 0\n"
    "record 0x17\nu32 0x170 0x171 0x4 0x4000000\nu16 1\nu8 0 0\n";
// Exchange recipes: four products {item, amount}, four materials {item, u16 amount},
// four u16 weights. The blueprint makes a potion from three herbs; the plan makes a
// potion from an ore; the ring comes apart into two ore.
inline constexpr const char* kExchangeTable =
    "record 0x12\nu32 0x14 1\nat 32\nu32 0x10\nu16 3\nat 64\nu16 1\n"
    "record 0x13\nu32 0x11 2\nat 32\nu32 0x13\nu16 1\nat 64\nu16 1\n"
    "record 0x16\nu32 0x14 1\nat 32\nu32 0x11\nu16 1\nat 64\nu16 1\n";
// Exploration recipe of the map: two herbs; base 3, level A 4, level B 2; bonuses of
// members 0-3: 0, 1, 2, 3.
inline constexpr const char* kExplorationTable =
    "record 0x15\nu32 0x1500 0x1501 0x10\nu16 2\nat 56\nu16 3\nu8 4 2\nu8 0 1 2 3\n";
// Rewards: label, count, entries {kind, id, count, weight}.
inline constexpr const char* kRewardTable =
    "record 7\nu32 0x77 3\nu32 0 0 0 2\nu32 1 0x10 2 1\nu32 2 0 500 1\n"
    "record 8\nu32 0x88 2\nu32 1 0x10 1 0\nu32 2 0 5 0\n"
    "record 9\nu32 0x99 1000\nu32 1 0x10 1 1\n"
    "record 0x15\nu32 0x15 2\nu32 1 0x11 1 1\nu32 2 0 40 1\n";

class GameRecordsTest : public ParamDiscTest {
 protected:
  // Tables a derived fixture writes over the defaults.
  virtual void WriteExtraTables() {}
  void SetUp() override {
    WriteResidentTables();
    WriteTable("item_param", kItemTable);
    WriteTable("exchange_item_recipe_param", kExchangeTable);
    WriteTable("exploration_recipe_param", kExplorationTable);
    WriteTable("reward_param", kRewardTable);
    WriteTable("accessory_performance_param", "record 0x13\nu32 1 5 2 3 0 0 0 0 0 0\n");
    WriteExtraTables();
    StartDatabase();
    ASSERT_TRUE(FrameUntil([&] { return db_->loaded(); }));
    db_->LoadParamTable(app::system::kRewardParam);
    ASSERT_TRUE(WaitTables({app::system::kRewardParam}));
  }
};

}  // namespace game_data_test
