// One tick of the enemy manager (600 groups, 20 of them active around the player) and of
// the mob manager (300 groups, 20 active) against plain loops written here that do the
// same cylinder, flag and member work over a std::vector.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "characters/character_status.h"
#include "characters/enemy_character.h"
#include "characters/mob_character.h"
#include "world/enemies/enemy_manager.h"
#include "world/enemies/mob_manager.h"
#include "world/enemy_placement_builder.h"

namespace {

using namespace app::game::action;

constexpr int kActive = 20;
constexpr int kMembers = 3;

class Enemies : public EnemyCharacterFactory {
 public:
  app::actor::Character* Create(std::string_view name, uint32_t hash, uint32_t id, int32_t index, uint32_t group,
                                uint8_t byte, uint32_t flag) override {
    auto* c = new app::actor::EnemyCharacter(name, hash, id, static_cast<uint32_t>(index), group, byte, flag);
    c->character_status()->hit_points.current = 100;
    return c;
  }
  bool IsLoaded(const app::actor::Character*) const override { return true; }
  void Discard(app::actor::Character* c) override { delete c; }
};

class Mobs : public MobCharacterFactory {
 public:
  app::actor::Character* Create(std::string_view name, uint32_t hash, uint32_t id, uint8_t byte,
                                uint32_t index) override {
    auto* c = new app::actor::MobCharacter(name, hash, id, byte, index);
    c->character_status()->hit_points.current = 100;
    return c;
  }
  bool IsLoaded(const app::actor::Character*) const override { return true; }
  void Discard(app::actor::Character* c) override { delete c; }
};

// Group i stands at x = 100 i; the first kActive share the player's spot at the origin.
float GroupX(int i) { return i < kActive ? 0.0f : 100.0f * static_cast<float>(i); }

// The plain peer: the same tests over a vector of groups and their members' positions.
struct PlainGroup {
  float centre[3];
  float activation[2], deactivation[2];
  uint32_t flags[6];
  bool active;
  std::vector<app::actor::Character*> members;
};

bool Inside(const float p[3], const float c[3], float radius, float height) {
  if (std::fabs(p[1] - c[1]) > height) return false;
  const float dx = p[0] - c[0], dz = p[2] - c[2];
  return dx * dx + dz * dz <= radius * radius;
}

uint32_t PlainTick(std::vector<PlainGroup>& groups, const float player[3]) {
  uint32_t present = 0;
  for (PlainGroup& g : groups) {
    bool flags = true;
    for (uint32_t f : g.flags) flags = flags && f == 0;
    if (!g.active) {
      if (flags && Inside(player, g.centre, g.activation[0], g.activation[1])) g.active = true;
      continue;
    }
    for (app::actor::Character* c : g.members) {
      const bool gone = !Inside(c->position(), g.centre, g.deactivation[0], g.deactivation[1]) ||
                        c->character_status()->IsDead();
      present += gone ? 0u : 1u;
      benchmark::DoNotOptimize(c->IsNpcControlled());
    }
    if (!Inside(player, g.centre, g.deactivation[0], g.deactivation[1])) g.active = false;
  }
  return present;
}

std::vector<PlainGroup> PlainGroups(int count, std::vector<std::unique_ptr<app::actor::EnemyCharacter>>& owned) {
  std::vector<PlainGroup> groups(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    PlainGroup& g = groups[static_cast<size_t>(i)];
    g = PlainGroup{{GroupX(i), 0, 0}, {10, 2}, {20, 4}, {}, i < kActive, {}};
    if (i >= kActive) continue;
    for (int m = 0; m < kMembers; ++m) {
      owned.push_back(std::make_unique<app::actor::EnemyCharacter>("EnemyCharacter", 0, 7, 0, 1, 0, 0));
      owned.back()->character_status()->hit_points.current = 100;
      g.members.push_back(owned.back().get());
    }
  }
  return groups;
}

void BM_EnemyManagerTick(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Enemies factory;
  EnemyManagerServices services;
  services.factory = &factory;
  EnemyManager manager(services);
  std::vector<testing::GroupSpec> specs;
  for (int i = 0; i < count; ++i) {
    testing::GroupSpec g;
    g.id = static_cast<uint32_t>(i + 1);
    g.centre[0] = GroupX(i);
    g.members.assign(kMembers, testing::MemberSpec{});
    for (auto& m : g.members) m.position[0] = GroupX(i);
    specs.push_back(g);
  }
  const std::vector<uint8_t> image = testing::BuildEnlc(specs);
  const float zero[3] = {0, 0, 0};
  manager.AddLocatedGroups(image.data(), image.size(), zero);
  for (int t = 0; t < 64; ++t) manager.Update(1.0f / 60);
  if (manager.CountPresentMembers() != kActive * kMembers) state.SkipWithError("the groups did not spawn");
  for (auto _ : state) manager.Update(1.0f / 60);
}
BENCHMARK(BM_EnemyManagerTick)->Arg(600)->Unit(benchmark::kMicrosecond);

void BM_EnemyManagerTickPlainLoop(benchmark::State& state) {
  std::vector<std::unique_ptr<app::actor::EnemyCharacter>> owned;
  std::vector<PlainGroup> groups = PlainGroups(static_cast<int>(state.range(0)), owned);
  const float player[3] = {0, 0, 0};
  for (auto _ : state) benchmark::DoNotOptimize(PlainTick(groups, player));
}
BENCHMARK(BM_EnemyManagerTickPlainLoop)->Arg(600)->Unit(benchmark::kMicrosecond);

void BM_MobTick(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Mobs factory;
  MobManagerServices services;
  services.factory = &factory;
  MobManager manager(services);
  std::vector<testing::MobGroupSpec> specs;
  for (int i = 0; i < count; ++i) {
    testing::MobGroupSpec g;
    g.id = static_cast<uint32_t>(i + 1);
    g.centre[0] = GroupX(i);
    g.mobs.assign(kMembers, testing::MobSpec{});
    for (auto& m : g.mobs) m.position[0] = GroupX(i);
    specs.push_back(g);
  }
  const std::vector<uint8_t> image = testing::BuildMblc(specs);
  const float zero[3] = {0, 0, 0};
  manager.AddLocatedMobs(image.data(), image.size(), zero);
  for (int t = 0; t < 2 * kActive * kMembers + 16; ++t) manager.Update(1.0f / 60);
  for (auto _ : state) manager.Update(1.0f / 60);
}
BENCHMARK(BM_MobTick)->Arg(300)->Unit(benchmark::kMicrosecond);

void BM_MobTickPlainLoop(benchmark::State& state) {
  std::vector<std::unique_ptr<app::actor::EnemyCharacter>> owned;
  std::vector<PlainGroup> groups = PlainGroups(static_cast<int>(state.range(0)), owned);
  const float player[3] = {0, 0, 0};
  for (auto _ : state) benchmark::DoNotOptimize(PlainTick(groups, player));
}
BENCHMARK(BM_MobTickPlainLoop)->Arg(300)->Unit(benchmark::kMicrosecond);

}  // namespace
