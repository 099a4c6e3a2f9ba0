// The missions' per-frame update (300 records, 20 active, a game flag changing every
// frame) against the same two passes and game-flag re-check over a hash map of missions.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/bench_database.h"
#include "engine/assets/asset_manager.h"
#include "engine/assets/asset_new_manager.h"
#include "formats/mission_record_writer.h"
#include "formats/qarc_writer.h"
#include "game_data/database.h"
#include "runtime/async/thread.h"
#include "runtime/io/file_system.h"
#include "runtime/memory/allocator.h"
#include "story/mission/mission_manager.h"
#ifdef VELDRAKE_HAVE_ABSL
#include <absl/container/flat_hash_map.h>
#endif

namespace {

using app::game::action::Mission;
using app::game::action::MissionManager;

constexpr uint32_t kRecords = 300, kActive = 20, kFlagBase = 0x10000, kToggled = 0x1;

struct BenchWorld : app::game::action::MissionWorld {
  bool IsActionWorld() override { return true; }
  bool HasPlayer() override { return true; }
};

// A data folder whose flag table holds the records' flags; the database over it, loaded.
class LoadedDatabase : public bench_support::BenchDatabase {
 public:
  LoadedDatabase() : BenchDatabase(Flags(), 16, 0) {}

 private:
  static std::vector<uint32_t> Flags() {
    std::vector<uint32_t> flags = {kToggled};
    for (uint32_t i = 0; i < kRecords * 4; ++i) flags.push_back(kFlagBase + i);
    return flags;
  }
};

// 300 records; records 0, 15, 30, ... hold their missions active, waiting for nine flags.
struct Scene {
  LoadedDatabase loaded;
  std::vector<std::vector<uint8_t>> bytes;
  BenchWorld world;
  std::unique_ptr<MissionManager> missions;

  bool Build() {
    app::system::Database* db = loaded.ready();
    if (db == nullptr) return false;
    std::vector<app::system::ParamView> views;
    for (uint32_t i = 0; i < kRecords; ++i) {
      formats::MissionRecordValues r;
      r.code = 0x100 + i;
      r.sort_key = i;
      r.start_flag = kFlagBase + 4 * i;
      r.end_flag = kFlagBase + 4 * i + 1;
      r.done_flag = kFlagBase + 4 * i + 2;
      r.prerequisites = {kFlagBase + 4 * i + 3, 0, 0, 0};
      r.type = i == 0 ? 0 : 1;
      r.purposes = {formats::MissionPurposeValues{}, formats::MissionPurposeValues{}};
      r.purposes[0].purpose_id = 0x9000 + i;
      bytes.push_back(formats::BuildMissionRecord(r));
    }
    for (const auto& b : bytes) views.emplace_back(b.data(), static_cast<uint32_t>(b.size()));
    db->SetMissionRecords(views.data(), kRecords);
    missions = std::make_unique<MissionManager>(db, nullptr, &world);
    for (uint32_t k = 0; k < kActive; ++k) {
      const uint32_t index = k * (kRecords / kActive);
      Mission* m = missions->StartMission(index);
      m->state = app::game::action::kMissionActive;
      m->purpose_shown = m->purpose_started = 1;
      uint32_t flags[9];
      for (uint32_t f = 0; f < 9; ++f) flags[f] = kFlagBase + 4 * ((index + f + 1) % kRecords) + 2;
      missions->SetSuccessGameFlag(m->code(), 9, flags);
    }
    return true;
  }
};

void BM_MissionUpdate(benchmark::State& state) {
  Scene scene;
  if (!scene.Build()) {
    state.SkipWithError("database did not load");
    return;
  }
  app::system::Database* db = scene.loaded.ready();
  bool on = false;
  for (auto _ : state) {
    on = !on;
    if (on) db->SetGameFlag(kToggled);
    else db->ClearGameFlag(kToggled);
    db->Update();
    scene.missions->Update(1.0f / 60.0f, true);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_MissionUpdate);

#ifdef VELDRAKE_HAVE_ABSL
// The peer: the same missions in a flat hash map; per frame the flag re-check of the
// game-flag missions, the start-rule scan of the records, the active step's tests and the
// second pass's roles.
void BM_MissionUpdateFlatHashMap(benchmark::State& state) {
  Scene scene;
  if (!scene.Build()) {
    state.SkipWithError("database did not load");
    return;
  }
  app::system::Database* db = scene.loaded.ready();
  absl::flat_hash_map<uint32_t, Mission*> table;
  for (uint32_t i = 0; i < kRecords; ++i)
    if (Mission* m = scene.missions->FindMission(0x100 + i)) table[m->code()] = m;
  std::vector<app::game::action::MissionRecord> records;
  for (uint32_t i = 0; i < kRecords; ++i) records.push_back(scene.missions->record(i));
  uint32_t seen_counter = db->game_flag_change_count();
  bool on = false;
  int32_t current = -1;
  for (auto _ : state) {
    on = !on;
    if (on) db->SetGameFlag(kToggled);
    else db->ClearGameFlag(kToggled);
    db->Update();
    bool changed = false;
    if (db->game_flag_change_count() != seen_counter) {
      seen_counter = db->game_flag_change_count();
      changed = true;
      for (auto& [code, m] : table) {
        if (m->success_kind != app::game::action::kSuccessGameFlag) continue;
        uint32_t set = 0;
        for (uint32_t n = 0; n < 9; ++n)
          if (m->ids[n] != 0 && db->IsGameFlagSet(m->ids[n])) ++set, m->navigation[n].visible = 0;
        m->counters[0].current = set;
      }
    }
    (void)db->IsGameFlagSet(MissionManager::kProgressRestrictedFlag);
    if (changed) {
      for (uint32_t i = 0; i < records.size(); ++i) {
        const auto& r = records[i];
        if (table.contains(r.code())) continue;
        if (r.type() != 4 && r.done_flag() != 0 && db->IsGameFlagSet(r.done_flag())) continue;
        if (r.start_flag() != 0 && db->IsGameFlagSet(r.start_flag())) continue;
        bool ok = true;
        for (uint32_t k = 0; k < 4; ++k)
          if (r.prerequisite_flag(k) != 0 && !db->IsGameFlagSet(r.prerequisite_flag(k))) ok = false;
        benchmark::DoNotOptimize(ok);
      }
    }
    for (auto& [code, m] : table) {
      if (m->state != app::game::action::kMissionActive) continue;
      const auto purpose = m->purpose();
      if (m->purpose_index + 1 < m->record.purpose_count()) benchmark::DoNotOptimize(db->IsMissionCleared(purpose.purpose_id()));
      benchmark::DoNotOptimize(db->IsGameFlagSet(m->record.end_flag()));
      if (db->item_counter() != m->item_counter) m->item_counter = db->item_counter();
    }
    Mission* p = nullptr;
    Mission* m0 = nullptr;
    for (auto& [code, m] : table) {
      if (m->state != app::game::action::kMissionActive) continue;
      if (m->has_purpose() && m->purpose().mode() != 0) p = m;
      if (m->type() == 0) m0 = m;
    }
    current = p != nullptr ? static_cast<int32_t>(p->index) : m0 != nullptr ? static_cast<int32_t>(m0->index) : -1;
    benchmark::DoNotOptimize(current);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_MissionUpdateFlatHashMap);
#endif

}  // namespace
