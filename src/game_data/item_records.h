#pragma once
// Record types of the item records: inventory list entries, reward entries and the
// notices the user interface takes from the reward queue.
#include <cstdint>

namespace app::system {

// Category bits of "item_param".
inline constexpr uint32_t kItemCategoryCraftable = 1u << 21;
inline constexpr uint32_t kItemCategoryAccessory = 1u << 24;
// Attribute bit of items that a mission hands out for its own run only.
inline constexpr uint32_t kItemAttributeVolatileMission = 0x4000000u;
// Attribute bit of the items a new game starts with.
inline constexpr uint32_t kItemAttributeInitial = 0x1u;
// Money and counters added through rewards and explorations stop here.
inline constexpr uint32_t kMoneyCap = 99999;
// Accessory copies the inventory can take in all.
inline constexpr uint32_t kAccessoryCapacity = 200;

// One entry of the inventory list with the sort keys copied from its item record, so
// that sorting compares plain integers.
struct InventoryListEntry {
  uint32_t item_id;
  uint32_t count;
  uint8_t variant;
  uint8_t group;
  uint16_t inventory_index;  // position in the ItemInventory section
};

// A reward entry as "reward_param" stores it and as draws hand it out: kind 0 empty,
// 1 an item, 2 money.
struct RewardEntry {
  uint32_t kind;
  uint32_t id;
  uint32_t count;
  uint32_t weight;
};
static_assert(sizeof(RewardEntry) == 16);

enum RewardKind : uint32_t { kRewardEmpty = 0, kRewardItem = 1, kRewardMoney = 2 };

// What GetRewardEntryInfo answers for an entry.
struct RewardEntryInfo {
  uint32_t item_id;
  uint32_t count;
  uint32_t name_id;
  uint32_t icon;
};

// Fixed text and icon of money entries.
inline constexpr uint32_t kMoneyNameId = 0x3d51a7e2u;
inline constexpr uint32_t kMoneyIcon = 255;

}  // namespace app::system
