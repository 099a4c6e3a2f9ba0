// The actor's component look-up against absl::flat_hash_map over the same role keys, and
// 1000 actors running the 50-state machine through the actor binding against the same
// machines with plain callbacks (the entity benchmark's BM_StateMachineStep set-up), each
// frame's update and behaviour step.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "actors/actor.h"
#include "entity/core/entity.h"
#include "entity/core/entity_state_machine.h"
#include "entity/core/entity_system.h"
#include "formats/estm_writer.h"

#ifdef VELDRAKE_HAVE_ABSL
#include <absl/container/flat_hash_map.h>
#endif

namespace {

using app::actor::Actor;
using app::actor::ActorComponent;

const char* const kRoles[8] = {"MoveInput", "ActionTarget", "StandardAction", "AttackAction",
                               "BindCamera", "ActionLimiter", "TargetingReticle", "PlayableControl"};

std::vector<uint32_t> RoleKeys(int n) {
  std::vector<uint32_t> keys;
  for (int i = 0; i < n; ++i) keys.push_back(qor::util::NameHash(kRoles[i]));
  return keys;
}

void BM_GetComponent(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<uint32_t> keys = RoleKeys(n);
  auto actor = std::make_unique<Actor>("bench", false);
  for (uint32_t k : keys) actor->AddComponent(new ActorComponent(k));
  const Actor* a = actor.get();
  benchmark::DoNotOptimize(a);
  for (auto _ : state) {
    for (uint32_t k : keys) benchmark::DoNotOptimize(a->GetComponent(k));
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_GetComponent)->Arg(8);

#ifdef VELDRAKE_HAVE_ABSL
void BM_FlatHashMapFind(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<uint32_t> keys = RoleKeys(n);
  std::vector<std::unique_ptr<ActorComponent>> owned;
  absl::flat_hash_map<uint32_t, ActorComponent*> map;
  for (uint32_t k : keys) {
    owned.push_back(std::make_unique<ActorComponent>(k));
    map.emplace(k, owned.back().get());
  }
  for (auto _ : state) {
    for (uint32_t k : keys) {
      auto it = map.find(k);
      benchmark::DoNotOptimize(it != map.end() ? it->second : nullptr);
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FlatHashMapFind)->Arg(8);
#endif

// 50 states; state s has 5 transitions to s + 1 ... s + 5 (mod 50) of 3 conditions each.
// The first two conditions of a transition hold, the third rarely.
constexpr uint32_t kStates = 50;
constexpr uint32_t kMachines = 1000;
uint32_t g_calls = 0;

__attribute__((noinline)) bool Cond(uint32_t hash) {
  ++g_calls;
  return hash % 3 != 2 || g_calls % 211 == 0;
}
bool MachineCondition(core::Entity*, uint32_t, uint32_t hash, const void*, uint32_t) { return Cond(hash); }
void MachineAction(core::Entity*, uint32_t, uint32_t hash, const void*) { benchmark::DoNotOptimize(hash); }

std::vector<uint8_t> BenchImage() {
  formats::EstmMachine m;
  m.initial = 1;
  m.arguments = {0};
  for (uint32_t s = 0; s < kStates; ++s) {
    formats::EstmState state;
    state.id = s + 1;
    state.enter = {{0x1000 + s, 0, {}}};
    state.exit = {{0x2000 + s, 0, {}}};
    for (uint32_t k = 0; k < 5; ++k) {
      formats::EstmTransition t{static_cast<uint16_t>((s + k + 1) % kStates), 1, 0, {}};
      for (uint32_t c = 0; c < 3; ++c) t.conditions.push_back({300 + 3 * k + c, 0, 0, {}, {}});
      state.transitions.push_back(t);
    }
    m.states.push_back(state);
  }
  return formats::BuildEstm(m);
}

// Answers the machine's conditions and takes its commands as the plain callbacks do.
class BenchActor : public Actor {
 public:
  BenchActor() : Actor("bench", false) {}
  bool TestCondition(uint32_t, uint32_t name, const void*, uint32_t) override { return Cond(name); }
  bool ExecuteCommand(uint32_t category, uint32_t name, const void* data) override {
    benchmark::DoNotOptimize(name);
    return Actor::ExecuteCommand(category, name, data);
  }
};

void BM_ActorStateStep(benchmark::State& state) {
  core::EntitySystem system(nullptr);
  core::EntitySystem::SetInstance(&system);
  const std::vector<uint8_t> image = BenchImage();
  std::vector<std::unique_ptr<BenchActor>> actors;
  for (uint32_t i = 0; i < kMachines; ++i) {
    actors.push_back(std::make_unique<BenchActor>());
    actors.back()->AddComponent(new app::actor::ActorComponentForMoveInput);
    actors.back()->CreateStateMachine();
    actors.back()->BindStateHooks();
    actors.back()->state_machine->AddState(1, image.data(), image.size());
    actors.back()->state_machine->RequestState(1, 0);
  }
  const uint32_t calls_before = g_calls;
  for (auto _ : state) {
    for (auto& a : actors) {
      a->state_machine->Update(~uint64_t{0});
      a->state_machine->BehaviorStep();
    }
  }
  state.SetItemsProcessed(state.iterations() * kMachines);
  state.counters["conditions"] = static_cast<double>(g_calls - calls_before) / (state.iterations() * kMachines);
  actors.clear();
  core::EntitySystem::SetInstance(nullptr);
}
BENCHMARK(BM_ActorStateStep)->Unit(benchmark::kMicrosecond);

// The entity benchmark's machines with plain callbacks, stepped the same way.
void BM_StateMachineStep(benchmark::State& state) {
  core::EntitySystem system(nullptr);
  core::EntitySystem::SetInstance(&system);
  const std::vector<uint8_t> image = BenchImage();
  std::vector<std::unique_ptr<core::Entity>> entities;
  std::vector<std::unique_ptr<core::EntityStateMachine>> machines;
  for (uint32_t i = 0; i < kMachines; ++i) {
    entities.push_back(std::make_unique<core::Entity>("bench", false));
    machines.push_back(
        std::make_unique<core::EntityStateMachine>(&system.state_machine_manager, &MachineCondition, &MachineAction));
    machines.back()->owner = entities.back().get();
    machines.back()->AddState(1, image.data(), image.size());
    machines.back()->RequestState(1, 0);
  }
  const uint32_t calls_before = g_calls;
  for (auto _ : state) {
    for (auto& m : machines) {
      m->Update(~uint64_t{0});
      m->BehaviorStep();
    }
  }
  state.SetItemsProcessed(state.iterations() * kMachines);
  state.counters["conditions"] = static_cast<double>(g_calls - calls_before) / (state.iterations() * kMachines);
  machines.clear();
  entities.clear();
  core::EntitySystem::SetInstance(nullptr);
}
BENCHMARK(BM_StateMachineStep)->Unit(benchmark::kMicrosecond);

// The same plain machines made by the factory, as CreateStateMachine makes the actor's:
// separates the binding's cost from where the machines are allocated.
void BM_FactoryStateMachineStep(benchmark::State& state) {
  core::EntitySystem system(nullptr);
  core::EntitySystem::SetInstance(&system);
  const std::vector<uint8_t> image = BenchImage();
  std::vector<std::unique_ptr<core::Entity>> entities;
  std::vector<core::EntityStateMachine*> machines;
  core::EntityStateMachineFactory& factory = core::EntityStateMachineFactory::Instance();
  for (uint32_t i = 0; i < kMachines; ++i) {
    entities.push_back(std::make_unique<core::Entity>("bench", false));
    machines.push_back(factory.Create(&system.state_machine_manager, &MachineCondition, &MachineAction));
    machines.back()->owner = entities.back().get();
    machines.back()->AddState(1, image.data(), image.size());
    machines.back()->RequestState(1, 0);
  }
  const uint32_t calls_before = g_calls;
  for (auto _ : state) {
    for (core::EntityStateMachine* m : machines) {
      m->Update(~uint64_t{0});
      m->BehaviorStep();
    }
  }
  state.SetItemsProcessed(state.iterations() * kMachines);
  state.counters["conditions"] = static_cast<double>(g_calls - calls_before) / (state.iterations() * kMachines);
  for (core::EntityStateMachine* m : machines) factory.Destroy(m);
  machines.clear();
  entities.clear();
  core::EntitySystem::SetInstance(nullptr);
}
BENCHMARK(BM_FactoryStateMachineStep)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
