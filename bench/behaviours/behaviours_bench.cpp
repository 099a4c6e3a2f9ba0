// Behaviour frames of many fighting characters against the same arithmetic behind one
// virtual call each, and the battle key switch against a hash map look-up.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "behaviours/battle_state_behavior_component.h"
#include "behaviours/behavior_keys.h"
#include "characters/character.h"
#include "entity/core/entity_system.h"
#include "entity/move/entity_move.h"
#include "runtime/name_hash.h"
#include "support/allocation_counter.h"
#if VELDRAKE_HAVE_ABSL
#include "absl/container/flat_hash_map.h"
#endif

namespace {

using app::actor::Character;
using Battle = app::actor::CharacterComponentForBattleStateBehavior;
constexpr float kStep = 0.016666666f;

std::vector<uint8_t> Block(std::initializer_list<float> floats, std::initializer_list<uint8_t> bytes) {
  std::vector<uint8_t> b(floats.size() * 4);
  size_t at = 0;
  for (float f : floats) std::memcpy(b.data() + 4 * at++, &f, 4);
  b.insert(b.end(), bytes);
  return b;
}

// Fighters cycling through attack, approach and avoid; every behaviour keeps running.
struct Fighters {
  explicit Fighters(int n) {
    system = std::make_unique<core::EntitySystem>(nullptr);
    system->ReserveEntities(static_cast<uint32_t>(n) + 8);
    core::EntitySystem::SetInstance(system.get());
    const char* keys[] = {"COMMON_ATTACK", "COMMON_APPROACH_ATTACK", "COMMON_AVOID"};
    const auto approach = Block({1.0f, 6.0f, 20.0f, 3.0f, 2.0f, 0.5f, 3.2f, 0.0f}, {0, 0, 0, 0});
    const auto duration = Block({1e9f}, {});
    for (int i = 0; i < n; ++i) {
      auto c = std::make_unique<Character>("bench", 1);
      c->AttachMove();
      static_cast<core::EntityMove*>(c->move)->no_gravity = 1;
      auto* target = new app::actor::ActorComponentForActionTarget;
      target->has_target = 1;
      target->target_point[0] = 1e6f * std::sin(static_cast<float>(i));
      target->target_point[2] = 1e6f * std::cos(static_cast<float>(i));
      c->AddComponent(target);
      c->AddComponent(new app::actor::ActorComponentForAttackAction);
      c->AddComponent(new app::actor::CharacterComponentForAttackHoming);
      auto* b = new Battle(c.get());
      c->SetStateBehaviorComponent(b);
      const uint32_t key = qor::util::NameHash(keys[i % 3]);
      c->OnStateEnter(key);
      const uint32_t character = qor::util::NameHash("character");
      if (i % 3 == 1) {
        b->HandleBehaviorEventBlock(character, qor::util::NameHash("SET_APPROACH"),
                                    {approach.data(), static_cast<uint32_t>(approach.size())}, 0);
      } else if (i % 3 == 2) {
        b->HandleBehaviorEventBlock(character, qor::util::NameHash("SET_AVOID_DURATION"),
                                    {duration.data(), static_cast<uint32_t>(duration.size())}, 0);
      }
      behaviours.push_back(b);
      moves.push_back(static_cast<core::EntityMove*>(c->move));
      characters.push_back(std::move(c));
    }
  }
  ~Fighters() {
    characters.clear();
    core::EntitySystem::SetInstance(nullptr);
  }
  void Frame(bool with_move = true) {
    for (size_t i = 0; i < behaviours.size(); ++i) {
      benchmark::DoNotOptimize(behaviours[i]->UpdateBehavior(kStep));
      behaviours[i]->LeaveBehavior(kStep);
      if (with_move) moves[i]->Update(~uint64_t{0});
    }
  }
  std::unique_ptr<core::EntitySystem> system;
  std::vector<std::unique_ptr<Character>> characters;
  std::vector<Battle*> behaviours;
  std::vector<core::EntityMove*> moves;
};

void BM_BehaviourFrame(benchmark::State& state) {
  Fighters fighters(static_cast<int>(state.range(0)));
  for (int i = 0; i < 3; ++i) fighters.Frame();  // warm
  uint64_t allocations = 0;
  for (auto _ : state) {
    zk::testing::AllocationCounter counter;
    fighters.Frame();
    allocations += counter.count();
  }
  state.counters["allocations"] = static_cast<double>(allocations);
  if (allocations != 0) state.SkipWithError("a warm behaviour frame allocated");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BehaviourFrame)->Arg(1000);

// The behaviours' own share of the frame: update and leave, without the move's step.
void BM_BehaviourUpdateOnly(benchmark::State& state) {
  Fighters fighters(static_cast<int>(state.range(0)));
  for (int i = 0; i < 3; ++i) fighters.Frame(false);
  for (auto _ : state) fighters.Frame(false);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BehaviourUpdateOnly)->Arg(1000);

// The same arithmetic per character (target heading, folded turn, drive with a limit and
// a brake, the placement) behind one virtual call.
struct Body {
  virtual ~Body() = default;
  virtual bool Step(float dt) = 0;
};
struct Approacher final : Body {
  float position[3] = {}, velocity[3] = {}, target[3] = {}, yaw = 0.0f, frames = 0.0f, elapsed = 0.0f;
  bool Step(float dt) override {
    const float dx = target[0] - position[0], dz = target[2] - position[2];
    const float heading = std::atan2(dx, dz);
    float diff = std::fmod(heading - yaw + 3.0f * 3.14159265f, 2.0f * 3.14159265f) - 3.14159265f;
    const float limit = dt * 60.0f * 0.03f;
    yaw += diff > limit ? limit : (diff < -limit ? -limit : diff);
    const float s = std::sin(yaw), c = std::cos(yaw);
    for (int i = 0; i < 3; ++i) {
      const float a = (i == 0 ? s : (i == 2 ? c : 0.0f)) * 20.0f * dt;
      float v = velocity[i] + a;
      if (std::fabs(v) > 6.0f) v = std::copysign(std::fmax(std::fabs(v) - 3.0f * dt, 6.0f), v);
      position[i] += (velocity[i] + v) * 0.5f * dt;
      velocity[i] = v;
    }
    frames += dt * 60.0f;
    elapsed += dt;
    return dx * dx + dz * dz <= 0.25f;
  }
};

void BM_VirtualFrameBaseline(benchmark::State& state) {
  std::vector<std::unique_ptr<Body>> bodies;
  for (int i = 0; i < state.range(0); ++i) {
    auto b = std::make_unique<Approacher>();
    b->target[0] = 1e6f * std::sin(static_cast<float>(i));
    b->target[2] = 1e6f * std::cos(static_cast<float>(i));
    bodies.push_back(std::move(b));
  }
  for (auto _ : state) {
    for (auto& b : bodies) benchmark::DoNotOptimize(b->Step(kStep));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_VirtualFrameBaseline)->Arg(1000);

// Every behaviour key, known to the battle switch or not, looked up in turn.
std::vector<uint32_t> AllKeys() {
  std::vector<uint32_t> keys;
  for (auto name : app::actor::behavior_key::kPlainNames) keys.push_back(qor::util::NameHash(name));
  for (auto name : app::actor::behavior_key::kBattleNames) keys.push_back(qor::util::NameHash(name));
  return keys;
}

void BM_BeginBehavior(benchmark::State& state) {
  const std::vector<uint32_t> keys = AllKeys();
  for (auto _ : state) {
    for (uint32_t key : keys) benchmark::DoNotOptimize(Battle::FindBattleEnterStep(key));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}
BENCHMARK(BM_BeginBehavior);

#if VELDRAKE_HAVE_ABSL
void BM_BeginBehaviorFlatHashMap(benchmark::State& state) {
  const std::vector<uint32_t> keys = AllKeys();
  absl::flat_hash_map<uint32_t, Battle::EnterStep> table;
  for (uint32_t key : keys)
    if (Battle::EnterStep e = Battle::FindBattleEnterStep(key)) table[key] = e;
  for (auto _ : state) {
    for (uint32_t key : keys) {
      auto it = table.find(key);
      benchmark::DoNotOptimize(it != table.end() ? it->second : nullptr);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}
BENCHMARK(BM_BeginBehaviorFlatHashMap);
#endif

}  // namespace
