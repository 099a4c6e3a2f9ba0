#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "game_data/inventory_list.h"
#include "game_data/reward_draw.h"
#include "runtime/util/thread_random.h"

namespace {

using namespace app::system;

// Item records {name, description, category, attributes, max, group, variant} for
// ids 1..n, and an inventory holding each once, in a shuffled order.
struct Items {
  explicit Items(uint32_t n) : records(n + 1), inventory(n) {
    std::mt19937 rng(7);
    for (uint32_t id = 1; id <= n; ++id) {
      uint8_t* r = records[id].bytes;
      const uint32_t words[4] = {id, id, 1u << (rng() % 4), 0};
      std::memcpy(r, words, 16);
      r[16] = 99, r[17] = 0, r[18] = static_cast<uint8_t>(rng() % 8), r[19] = static_cast<uint8_t>(rng() % 8);
      inventory[id - 1] = {id, static_cast<uint32_t>(1 + rng() % 9)};
    }
    std::shuffle(inventory.begin(), inventory.end(), rng);
  }
  static ItemParam Lookup(const void* context, uint32_t id) {
    const auto* self = static_cast<const Items*>(context);
    return id < self->records.size() ? ItemParam(ParamView(self->records[id].bytes, 20)) : ItemParam();
  }
  struct Record {
    uint8_t bytes[20];
  };
  std::vector<Record> records;
  std::vector<InventoryEntry> inventory;
};

void BM_BuildInventoryList(benchmark::State& state) {
  const Items items(static_cast<uint32_t>(state.range(0)));
  const auto order = static_cast<uint32_t>(state.range(1));
  InventoryList list;
  for (auto _ : state) {
    list.Invalidate();
    list.Build(items.inventory.data(), static_cast<uint32_t>(items.inventory.size()), 0xF, &Items::Lookup, &items);
    list.Sort(order);
    benchmark::DoNotOptimize(list.At(0));
  }
}
BENCHMARK(BM_BuildInventoryList)->ArgsProduct({{500, 5000}, {0, 1, 2}});

// The peer: the same entries, keys already gathered, through std::stable_sort.
void BM_StableSortInventory(benchmark::State& state) {
  const Items items(static_cast<uint32_t>(state.range(0)));
  const auto order = static_cast<uint32_t>(state.range(1));
  std::vector<InventoryListEntry> source;
  for (uint32_t i = 0; i < items.inventory.size(); ++i) {
    const ItemParam p = Items::Lookup(&items, items.inventory[i].item_id);
    source.push_back({items.inventory[i].item_id, items.inventory[i].count, p.variant(), p.group(),
                      static_cast<uint16_t>(i)});
  }
  std::vector<InventoryListEntry> work;
  for (auto _ : state) {
    work = source;
    std::stable_sort(work.begin(), work.end(), [order](const InventoryListEntry& a, const InventoryListEntry& b) {
      if (order == 1 && a.variant != b.variant) return a.variant > b.variant;
      if (order == 2 && a.group != b.group) return a.group < b.group;
      return a.item_id < b.item_id;
    });
    benchmark::DoNotOptimize(work.data());
  }
}
BENCHMARK(BM_StableSortInventory)->ArgsProduct({{500, 5000}, {0, 1, 2}});

const std::vector<RewardEntry>& RewardTable() {
  static const std::vector<RewardEntry> entries = {
      {kRewardEmpty, 0, 0, 30}, {kRewardItem, 1, 1, 10}, {kRewardItem, 2, 2, 5},  {kRewardItem, 3, 1, 20},
      {kRewardMoney, 0, 50, 15}, {kRewardItem, 4, 3, 8}, {kRewardItem, 5, 1, 2}, {kRewardItem, 6, 1, 10}};
  return entries;
}

void BM_DrawRewardEntries(benchmark::State& state) {
  const std::vector<RewardEntry>& entries = RewardTable();
  qor::util::ThreadRandom& random = qor::util::ThreadRandom::Get();
  random.Seed(3);
  RewardEntry out{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(DrawRewardEntry(entries.data(), static_cast<uint32_t>(entries.size()), 0.0f, random, &out));
  }
}
BENCHMARK(BM_DrawRewardEntries);

void BM_DiscreteDistribution(benchmark::State& state) {
  const std::vector<RewardEntry>& entries = RewardTable();
  std::vector<double> weights;
  for (const RewardEntry& e : entries) weights.push_back(e.weight);
  std::discrete_distribution<uint32_t> pick(weights.begin(), weights.end());
  std::mt19937 rng(3);
  for (auto _ : state) benchmark::DoNotOptimize(pick(rng));
}
BENCHMARK(BM_DiscreteDistribution);

}  // namespace
