#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "game_data/inventory_list.h"

namespace game_data_test {
namespace {

using namespace app::system;

struct Records {
  uint8_t bytes[64][20] = {};
  static ItemParam Lookup(const void* context, uint32_t id) {
    const auto* self = static_cast<const Records*>(context);
    return ItemParam(ParamView(self->bytes[id & 63], 20));  // the low six bits pick the record
  }
};

// Every path between orders gives what a stable sort by (key, id) gives.
TEST(InventoryListOrders, EveryTransitionMatchesTheReferenceOrder) {
  for (const uint32_t shared : {0u, 0x7F120000u}) {
    Records records;
    std::mt19937 rng(5);
    std::vector<InventoryEntry> inventory;
    for (uint32_t id = 1; id < 64; ++id) {  // id 0 is left out: it has no record
      const uint32_t category = id % 5 == 0 ? 0x4 : 0x2;
      std::memcpy(records.bytes[id] + 8, &category, 4);
      records.bytes[id][18] = static_cast<uint8_t>(rng() % 4);
      records.bytes[id][19] = static_cast<uint8_t>(rng() % 4);
      // High bits fill every byte of the id, so the id order is not the record order; or
      // the two high bytes are one non-zero value shared by every id.
      const uint32_t high = shared != 0 ? shared | (rng() & 0x3FF) << 6 : static_cast<uint32_t>(rng() << 6);
      inventory.push_back({id | high, id % 7 == 0 ? 0u : id});
    }
    std::shuffle(inventory.begin(), inventory.end(), rng);
    auto reference = [&](uint32_t order) {
      std::vector<uint32_t> ids;
      for (const InventoryEntry& e : inventory)
        if (e.count != 0 && Records::Lookup(&records, e.item_id).category() == 0x2) ids.push_back(e.item_id);
      std::stable_sort(ids.begin(), ids.end(), [&](uint32_t a, uint32_t b) {
        const ItemParam pa = Records::Lookup(&records, a), pb = Records::Lookup(&records, b);
        if (order == 1 && pa.variant() != pb.variant()) return pa.variant() > pb.variant();
        if (order == 2 && pa.group() != pb.group()) return pa.group() < pb.group();
        return a < b;
      });
      return ids;
    };
    for (const std::vector<uint32_t>& path :
         {std::vector<uint32_t>{1, 2, 0}, {2, 1, 1, 0}, {0, 2}, {9, 1}, {1, 9, 2}}) {
      InventoryList list;
      list.Build(inventory.data(), static_cast<uint32_t>(inventory.size()), 0x2, &Records::Lookup, &records);
      uint32_t shown = 0;
      for (const uint32_t order : path) {
        list.Sort(order);
        if (order <= 2) shown = order;
        std::vector<uint32_t> ids;
        for (uint32_t i = 0; i < list.size(); ++i) ids.push_back(list.At(i)->item_id);
        EXPECT_EQ(ids, reference(shown)) << "order " << order << " after " << path[0] << ", shared " << shared;
      }
    }
  }
}

}  // namespace
}  // namespace game_data_test
