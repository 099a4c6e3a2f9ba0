// The game data manager's refresh with a player and 30 character rows against a plain
// loop that stores the same values into an array of slots with the same change rule.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

#include "world/action/game_data_manager.h"

namespace {

using app::system::GameDataCharacter;
using app::system::GameDataCharacterSlot;
using app::system::GameDataPlayer;

class BenchSource : public app::system::GameDataSource {
 public:
  BenchSource() : rows(30), locks(30), slots(30) {
    for (uint32_t i = 0; i < 30; ++i) {
      rows[i].enemy = i % 3 != 0;
      rows[i].actor_id = 100 + i;
      rows[i].has_status = 1;
      rows[i].shown = 1;
      rows[i].display_test = 1;
      rows[i].gauge_scale = 100;
      rows[i].max_hp = 100;
      slots[i] = {&locks[i], &rows[i]};
    }
  }
  void Advance() {
    ++frame;
    player.position[0] = static_cast<float>(frame);
    for (uint32_t i = 0; i < 30; ++i) {
      rows[i].position[0] = static_cast<float>(frame + i);
      rows[i].hp = static_cast<int32_t>((frame + i) % 100);
    }
  }
  bool MainCameraAxis(float axis[3]) override {
    axis[0] = 0.5f;
    axis[1] = 0.0f;
    axis[2] = 0.5f;
    return true;
  }
  bool TalkHidesHud() override { return false; }
  uint32_t StageId() override { return 3; }
  uint32_t PlaceNameId() override { return 0; }
  bool ReadPlayer(GameDataPlayer* out) override {
    *out = player;
    return true;
  }
  const GameDataCharacterSlot* CharacterSlots(uint32_t* count) override {
    *count = 30;
    return slots.data();
  }
  const char16_t* MessageText(uint32_t) override { return u"Not Found"; }

  uint32_t frame = 0;
  GameDataPlayer player;
  std::vector<GameDataCharacter> rows;
  std::vector<std::atomic<uint32_t>> locks;
  std::vector<GameDataCharacterSlot> slots;
};

void BM_GameDataRefresh(benchmark::State& state) {
  app::system::GameDataManager manager;
  BenchSource source;
  manager.set_source(&source);
  for (auto _ : state) {
    source.Advance();
    manager.Refresh(1.0f / 60.0f);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_GameDataRefresh);

// The peer: the same values through the same change rule into a plain array of slots
// holding the same fields as the manager's.
struct PlainSlot {
  uint8_t valid, changed, b;
  float f;
  int32_t i;
  uint32_t u;
  float v2[2];
  float v[3];
  const char16_t* text;
};

inline void Store(PlainSlot& s, float value) {
  s.changed = !(s.valid && s.f == value);
  s.valid = 1;
  s.f = value;
}
inline void Store(PlainSlot& s, int32_t value) {
  s.changed = !(s.valid && s.i == value);
  s.valid = 1;
  s.i = value;
}
inline void Store(PlainSlot& s, const float* v) {
  s.changed = !(s.valid && s.v[0] == v[0] && s.v[1] == v[1] && s.v[2] == v[2]);
  s.valid = 1;
  for (int k = 0; k < 3; ++k) s.v[k] = v[k];
}
inline void Drop(PlainSlot& s) {
  s.changed = s.valid;
  s.valid = 0;
}

void BM_GameDataRefreshPlainLoop(benchmark::State& state) {
  std::vector<PlainSlot> slots(app::system::kGameDataIdCount, PlainSlot{});
  BenchSource source;
  for (auto _ : state) {
    source.Advance();
    float axis[3];
    source.MainCameraAxis(axis);
    Store(slots[0], 1.0f);
    Store(slots[1], std::atan2(axis[0], axis[2]));
    Store(slots[602], 1);
    Store(slots[2], static_cast<int32_t>(source.StageId()));
    GameDataPlayer p;
    source.ReadPlayer(&p);
    Store(slots[3], p.position);
    Store(slots[4], p.second_position);
    Store(slots[5], p.form_slot < 4 ? p.form_kind : 0);
    Store(slots[6], p.hp);
    Store(slots[7], p.max_hp);
    Store(slots[8], static_cast<int32_t>(p.timer_ms[0] / 1000));
    Store(slots[9], static_cast<int32_t>(p.timer_ms[1] / 1000));
    Store(slots[10], 1);
    Drop(slots[11]);
    Store(slots[12], p.ratio[1] == 0 ? 1.0f : static_cast<float>(p.ratio[0]) / static_cast<float>(p.ratio[1]));
    Store(slots[13], static_cast<int32_t>((p.standard_action_flags >> 17) & 1));
    for (uint32_t id = 14; id <= 17; ++id) Drop(slots[id]);
    uint32_t rows = 0;
    uint32_t count = 0;
    const GameDataCharacterSlot* characters = source.CharacterSlots(&count);
    for (uint32_t i = 0; i < count; ++i) {
      const GameDataCharacterSlot& slot = characters[i];
      uint32_t expected = 0;
      while (!slot.lock->compare_exchange_weak(expected, 1, std::memory_order_acquire)) expected = 0;
      const GameDataCharacter c = *slot.character;
      slot.lock->store(0, std::memory_order_release);
      if (c.exclusion != 0 || c.has_status == 0 || c.dead != 0) continue;
      if (c.enemy != 0 && (c.hidden != 0 || (c.shown == 0 && c.display_test == 0))) continue;
      const uint32_t k = rows++;
      Store(slots[19 + k], static_cast<int32_t>(c.actor_id));
      Store(slots[49 + k], c.position);
      Store(slots[79 + k], c.first_float);
      Store(slots[109 + k], c.second_position);
      Store(slots[199 + k], c.hp);
      Store(slots[229 + k], c.max_hp);
      Store(slots[319 + k], c.enemy == 0 ? 1 : 0);
      if (c.enemy) {
        Store(slots[139 + k], c.display_test == 0 ? 0 : (c.record_usable != 0 ? 1 : 2));
        const float g = c.gauge / static_cast<float>(c.gauge_scale);
        Store(slots[169 + k], g < 0.0f ? 0.0f : (g > 1.0f ? 1.0f : g));
        Store(slots[259 + k], static_cast<int32_t>(c.targeted));
        Store(slots[289 + k], c.status_word != 0 ? 1 : 0);
        Store(slots[349 + k], static_cast<int32_t>(c.designated));
      } else {
        for (uint32_t base : {139u, 169u, 259u, 289u, 349u}) Drop(slots[base + k]);
      }
    }
    Store(slots[18], static_cast<int32_t>(rows));
    // No talk line: the line's slots are invalidated.
    Drop(slots[386]);
    for (uint32_t id = 388; id <= 394; ++id) Drop(slots[id]);
    Drop(slots[608]);
    benchmark::DoNotOptimize(slots.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_GameDataRefreshPlainLoop);

}  // namespace
