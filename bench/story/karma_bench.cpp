// The karma manager's item trigger (500 achievements in ten categories, 60 item events a
// round) against testing all 500 achievements per event. Of the 500, 40 wait on an item,
// 10 on the item count and 10 on the play-log summary; the rest wait on flags, times,
// distances and defeats. No event reaches an achievement, so every round does the same
// work: the steady state of a game where most items complete nothing.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "formats/param_table_writer.h"
#include "game_data/database.h"
#include "game_data/param_table_index.h"
#include "story/karma/pirate_karma_manager.h"
#include "support/bench_database.h"

namespace {

using app::game::action::PirateKarmaManager;

constexpr uint32_t kCategories = 10, kPerCategory = 50, kEvents = 60;
constexpr uint32_t kUnnamedItemBase = 0x9000;

// Trigger kind of achievement `i` of a category: four of each fifty wait on an item, one
// on the item count, one on the summary; the others cycle through the remaining kinds.
uint32_t KindOf(uint32_t i) {
  if (i < 4) return 8;
  if (i == 4) return 6;
  if (i == 5) return 7;
  constexpr uint32_t kOthers[] = {0, 1, 2, 3, 4, 5, 9, 10, 11, 12};
  return kOthers[i % 10];
}

std::string CategoryText() {
  std::string text;
  for (uint32_t c = 0; c < kCategories; ++c)
    text += "record " + std::to_string(0x100 + c) + "\nu32 " + std::to_string(0x1000 + c) +
            " 0 0  0 0 0 0 0 0  0 0 0 0 0 0  " + std::to_string(c) + "\n";
  return text;
}

// Item achievements name items 1..40; the thresholds are out of reach.
std::string AchievementText() {
  std::string text;
  for (uint32_t c = 0; c < kCategories; ++c) {
    text += "archive " + std::to_string(0x100 + c) + "\n";
    for (uint32_t i = 0; i < kPerCategory; ++i) {
      const uint32_t kind = KindOf(i);
      const uint32_t item = kind == 8 ? c * 4 + i + 1 : 0;
      const uint32_t flag = kind == 0 ? 0x50000 + c * kPerCategory + i : 0;
      text += "record " + std::to_string(0x10000 + c * kPerCategory + i) + "\nu32 " + std::to_string(i) + " 0x50 0 " +
              std::to_string(item) + " 0xFFFFFFFF " + std::to_string(flag) + " 0 0 " + std::to_string(i) +
              "\nu8 0 " + std::to_string(kind) + "\n";
    }
    text += "end\n";
  }
  return text;
}

std::vector<uint8_t> Compile(const std::string& text) {
  std::vector<uint8_t> out;
  std::string error;
  if (!formats::CompileParamTable(text, &out, &error)) out.clear();
  return out;
}

class KarmaDatabase : public bench_support::BenchDatabase {
 public:
  KarmaDatabase()
      : BenchDatabase({1}, 16, 0,
                      {{app::system::ResidentTableName(app::system::ResidentTable::kPirateKarmaCategoryParam),
                        Compile(CategoryText())},
                       {"pirate_karma_achievement_param", Compile(AchievementText())}},
                      app::system::kPirateKarmaAchievementParam) {}
};

std::vector<uint32_t> Events() {
  std::vector<uint32_t> items;
  for (uint32_t e = 0; e < kEvents; ++e) items.push_back(kUnnamedItemBase + e);
  return items;
}

// The manager's item trigger: only the lists of the three kinds an item event reaches.
void BM_KarmaItemEvent(benchmark::State& state) {
  KarmaDatabase loaded;
  app::system::Database* db = loaded.ready();
  if (db == nullptr) {
    state.SkipWithError("database did not load");
    return;
  }
  PirateKarmaManager karma(db, nullptr, 0, nullptr, 0);
  if (karma.achievement_count() != kCategories * kPerCategory) {
    state.SkipWithError("achievements did not load");
    return;
  }
  const std::vector<uint32_t> events = Events();
  for (auto _ : state) {
    for (uint32_t item : events) karma.OnItemRecorded(item);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kEvents);
}
BENCHMARK(BM_KarmaItemEvent);

// The peer: per event the same statistics, then every achievement tested for the three
// kinds an item reaches.
void BM_KarmaItemEventScanAll(benchmark::State& state) {
  KarmaDatabase loaded;
  app::system::Database* db = loaded.ready();
  if (db == nullptr) {
    state.SkipWithError("database did not load");
    return;
  }
  PirateKarmaManager karma(db, nullptr, 0, nullptr, 0);
  const uint32_t total = karma.achievement_count();
  if (total != kCategories * kPerCategory) {
    state.SkipWithError("achievements did not load");
    return;
  }
  const std::vector<uint32_t> events = Events();
  std::vector<uint8_t> satisfied(total, 0);
  for (auto _ : state) {
    for (uint32_t item : events) {
      const uint32_t items = db->GetPlayLogStat(10);
      const uint32_t summary = db->GetPlayLogSummaryValue();
      for (uint32_t i = 0; i < total; ++i) {
        if (satisfied[i] != 0) continue;
        const PirateKarmaManager::Achievement& a = karma.achievement(i);
        bool holds = false;
        switch (a.trigger()) {
          case 8: holds = a.item_key() == item; break;
          case 6: holds = items >= a.threshold(); break;
          case 7: holds = summary >= a.threshold(); break;
          default: break;
        }
        if (holds) satisfied[i] = 1;
      }
    }
    benchmark::DoNotOptimize(satisfied.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kEvents);
}
BENCHMARK(BM_KarmaItemEventScanAll);

}  // namespace
