// Selecting a character's talk from the conditions archive against a hash map of the same
// keys scanned alike (with and without a read lock per query, as the manager takes), and
// inserting talk results against a B-tree map.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <random>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "formats/talk_writer.h"
#include "runtime/memory/allocator.h"
#include "story/talk/talk_manager.h"
#ifdef VELDRAKE_HAVE_ABSL
#include <absl/container/btree_map.h>
#endif

namespace {

using app::game::action::TalkCondition;
using app::game::action::TalkManager;
using app::game::action::TalkResultEntry;

constexpr uint32_t kKeys = 2000, kPerKey = 8, kQueries = 200;

std::map<uint32_t, std::vector<formats::TalkConditionValues>> Conditions() {
  std::map<uint32_t, std::vector<formats::TalkConditionValues>> entries;
  for (uint32_t k = 0; k < kKeys; ++k)
    for (uint32_t i = 0; i < kPerKey; ++i)
      // Only the last record of a key is of kind 1: each query scans all eight.
      entries[k * 7919 + 1].push_back({k * 16 + i, 0, 0, static_cast<uint8_t>(i == kPerKey - 1), 1});
  return entries;
}

std::vector<uint32_t> Queries() {
  std::mt19937 random(5);
  std::vector<uint32_t> keys;
  for (uint32_t q = 0; q < kQueries; ++q) keys.push_back((random() % kKeys) * 7919 + 1);
  return keys;
}

void BM_SelectTalk(benchmark::State& state) {
  std::vector<uint8_t> image = formats::BuildTalkConditions(Conditions());
  TalkManager talks(1, nullptr);
  talks.AttachConditions(image.data(), image.size());
  const std::vector<uint32_t> queries = Queries();
  for (auto _ : state) {
    for (uint32_t key : queries) benchmark::DoNotOptimize(talks.SelectTalk(key, 0, 1));
  }
  state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_SelectTalk);

// A read lock that takes nothing, for the peer without one.
struct NoLock {
  void lock_shared() {}
  void unlock_shared() {}
};

// The peers: the same keys in a hash map, scanned alike, with a read hold of `Lock` per
// query.
template <typename Lock>
void SelectFromHashMap(benchmark::State& state) {
  std::unordered_map<uint32_t, std::vector<TalkCondition>> map;
  for (const auto& [key, list] : Conditions())
    for (const auto& c : list) map[key].push_back(TalkCondition{c.talk_id, c.required_flag, c.forbidden_flag, c.kind, c.repeatable, {0, 0}});
  Lock lock;
  const std::vector<uint32_t> queries = Queries();
  for (auto _ : state) {
    for (uint32_t key : queries) {
      std::shared_lock hold(lock);
      const TalkCondition* found = nullptr;
      auto it = map.find(key);
      if (it != map.end())
        for (const TalkCondition& c : it->second)
          if (c.kind == 1 && (c.required_flag == 0) && (c.forbidden_flag == 0) && c.repeatable != 0) {
            found = &c;
            break;
          }
      benchmark::DoNotOptimize(found);
    }
  }
  state.SetItemsProcessed(state.iterations() * kQueries);
}

void BM_SelectTalkHashMap(benchmark::State& state) { SelectFromHashMap<NoLock>(state); }
BENCHMARK(BM_SelectTalkHashMap);

// The fair peer of BM_SelectTalk: the talk manager's selection holds its reader-writer
// lock for each query, which BM_SelectTalkHashMap does not; here the map is read under
// a std::shared_mutex read hold per query.
void BM_SelectTalkHashMapSharedMutex(benchmark::State& state) { SelectFromHashMap<std::shared_mutex>(state); }
BENCHMARK(BM_SelectTalkHashMapSharedMutex);

std::vector<uint32_t> RandomIds(uint32_t n) {
  std::mt19937 random(11);
  std::vector<uint32_t> ids(n);
  for (uint32_t& id : ids) id = random();
  return ids;
}

void BM_TalkResultInsert(benchmark::State& state) {
  const std::vector<uint32_t> ids = RandomIds(static_cast<uint32_t>(state.range(0)));
  for (auto _ : state) {
    app::game::action::TalkResultTable table(app::game::action::kTalkResultReserve);
    for (uint32_t id : ids) benchmark::DoNotOptimize(table.FindOrInsert(id, TalkResultEntry{id, id, 0, -1}));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TalkResultInsert)->Arg(16384);

#ifdef VELDRAKE_HAVE_ABSL
void BM_TalkResultInsertBtree(benchmark::State& state) {
  const std::vector<uint32_t> ids = RandomIds(static_cast<uint32_t>(state.range(0)));
  struct Value {
    uint32_t talk_id;
    uint16_t result;
    int8_t choice;
  };
  for (auto _ : state) {
    absl::btree_map<uint32_t, Value> table;
    for (uint32_t id : ids) benchmark::DoNotOptimize(&table.try_emplace(id, Value{id, 0, -1}).first->second);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TalkResultInsertBtree)->Arg(16384);
#endif

}  // namespace
