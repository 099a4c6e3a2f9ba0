// Entity task groups against oneTBB's parallel_for over the same items, and the
// data-driven state machine against a hand-coded machine making the same condition calls.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "entity/core/entity.h"
#include "entity/core/entity_state_machine.h"
#include "entity/core/entity_system.h"
#include "entity/core/task_foundation.h"
#include "formats/estm_writer.h"
#include "runtime/async/thread.h"
#include "runtime/async/task_scheduler.h"

#ifdef VELDRAKE_HAVE_TBB
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#endif

namespace {

using namespace core;

constexpr int kGroups = 8;

qor::async::TaskScheduler& Scheduler() {
  static auto* scheduler = new qor::async::TaskScheduler(qor::async::GetProcessorCount());
  return *scheduler;
}

struct Item {
  float a = 1.0f, b = 0.5f, c = 0.25f;
};

class MultiplyAdd : public TaskFoundation {
 public:
  explicit MultiplyAdd(Item* item) : TaskFoundation(0, "madd"), item_(item) {}
  void Run(uint64_t) override { item_->a = item_->a * item_->b + item_->c; }

 private:
  Item* item_;
};

void BM_GroupPass(benchmark::State& state) {
  Scheduler();
  const int n = static_cast<int>(state.range(0));
  std::vector<Item> items(static_cast<size_t>(kGroups * n));
  std::vector<std::unique_ptr<MultiplyAdd>> tasks;
  std::vector<std::unique_ptr<ParallelGroupTask>> groups;
  TaskManagerFoundation root;
  for (int g = 0; g < kGroups; ++g) {
    groups.push_back(std::make_unique<ParallelGroupTask>(0x81000000u + g, "group"));
    for (int i = 0; i < n; ++i) {
      tasks.push_back(std::make_unique<MultiplyAdd>(&items[static_cast<size_t>(g * n + i)]));
      groups.back()->AddTask(tasks.back().get(), false);
    }
    root.AddTask(groups.back().get(), false);
  }
  for (auto _ : state) root.Execute(0);
  benchmark::DoNotOptimize(items.data());
  for (auto& t : tasks) t->parent->RemoveTask(t.get());
  for (auto& g : groups) root.RemoveTask(g.get());
  state.SetItemsProcessed(state.iterations() * kGroups * n);
}
BENCHMARK(BM_GroupPass)->Arg(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);

#ifdef VELDRAKE_HAVE_TBB
void BM_TbbGroupPass(benchmark::State& state) {
  static tbb::global_control limit(tbb::global_control::max_allowed_parallelism, Scheduler().slot_count() - 1);
  const int n = static_cast<int>(state.range(0));
  std::vector<Item> items(static_cast<size_t>(kGroups * n));
  for (auto _ : state) {
    for (int g = 0; g < kGroups; ++g) {
      Item* group = &items[static_cast<size_t>(g * n)];
      tbb::parallel_for(0, n, [group](int i) { group[i].a = group[i].a * group[i].b + group[i].c; });
    }
  }
  benchmark::DoNotOptimize(items.data());
  state.SetItemsProcessed(state.iterations() * kGroups * n);
}
BENCHMARK(BM_TbbGroupPass)->Arg(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The fair peer of BM_GroupPass: oneTBB runs the same task objects with the same work per
// task that a group pass does (its markers, the mask test, the task's virtual Run), where
// BM_TbbGroupPass touches only the items.
void BM_TbbGroupPassTasks(benchmark::State& state) {
  static tbb::global_control limit(tbb::global_control::max_allowed_parallelism, Scheduler().slot_count() - 1);
  const int n = static_cast<int>(state.range(0));
  std::vector<Item> items(static_cast<size_t>(kGroups * n));
  std::vector<std::unique_ptr<MultiplyAdd>> tasks;
  for (int i = 0; i < kGroups * n; ++i) tasks.push_back(std::make_unique<MultiplyAdd>(&items[static_cast<size_t>(i)]));
  constexpr uint64_t kMask = TaskFoundation::kAllClasses;
  for (auto _ : state) {
    for (int g = 0; g < kGroups; ++g) {
      std::unique_ptr<MultiplyAdd>* group = &tasks[static_cast<size_t>(g * n)];
      const uint32_t marker = 0x81000000u + static_cast<uint32_t>(g);
      tbb::parallel_for(0, n, [group, marker](int i) {
        TaskFoundation* task = group[i].get();
        task->parallel_marker = task->parallel_parent = marker;
        if (task->Runnable(kMask)) {
          task->run_mask = kMask;
          task->Run(kMask);
          task->run_mask = TaskFoundation::kAllClasses;
        }
        task->parallel_marker = task->parallel_parent = 0;
      });
    }
  }
  benchmark::DoNotOptimize(items.data());
  state.SetItemsProcessed(state.iterations() * kGroups * n);
}
BENCHMARK(BM_TbbGroupPassTasks)->Arg(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);
#endif

// 50 states; state s has 5 transitions to s + 1 ... s + 5 (mod 50) of 3 conditions each.
// The first two conditions of a transition hold, the third rarely.
constexpr uint32_t kStates = 50;
constexpr uint32_t kMachines = 1000;
uint32_t g_calls = 0;

// Out of line, as the machine's callback is.
__attribute__((noinline)) bool Cond(uint32_t hash) {
  ++g_calls;
  return hash % 3 != 2 || g_calls % 211 == 0;
}
bool MachineCondition(Entity*, uint32_t, uint32_t hash, const void*, uint32_t) { return Cond(hash); }
void MachineAction(Entity*, uint32_t, uint32_t hash, const void*) { benchmark::DoNotOptimize(hash); }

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

void BM_StateMachineStep(benchmark::State& state) {
  EntitySystem system(nullptr);
  EntitySystem::SetInstance(&system);
  const std::vector<uint8_t> image = BenchImage();
  std::vector<std::unique_ptr<Entity>> entities;
  std::vector<std::unique_ptr<EntityStateMachine>> machines;
  for (uint32_t i = 0; i < kMachines; ++i) {
    entities.push_back(std::make_unique<Entity>("bench", false));
    machines.push_back(
        std::make_unique<EntityStateMachine>(&system.state_machine_manager, &MachineCondition, &MachineAction));
    machines.back()->owner = entities.back().get();
    machines.back()->AddState(1, image.data(), image.size());
    machines.back()->RequestState(1, 0);
  }
  for (auto _ : state) {
    for (auto& m : machines) m->Update(~uint64_t{0});
  }
  state.SetItemsProcessed(state.iterations() * kMachines);
  machines.clear();
  entities.clear();
  EntitySystem::SetInstance(nullptr);
}
BENCHMARK(BM_StateMachineStep)->Unit(benchmark::kMicrosecond);

// The same machine written as code: a switch over the transition slot.
struct PlainFsm {
  uint32_t state = 0;
  void Step() {
    for (uint32_t k = 0; k < 5; ++k) {
      bool pass = false;
      switch (k) {
        case 0: pass = Cond(300) && Cond(301) && Cond(302); break;
        case 1: pass = Cond(303) && Cond(304) && Cond(305); break;
        case 2: pass = Cond(306) && Cond(307) && Cond(308); break;
        case 3: pass = Cond(309) && Cond(310) && Cond(311); break;
        default: pass = Cond(312) && Cond(313) && Cond(314); break;
      }
      if (pass) {
        MachineAction(nullptr, 0, 0x2000 + state, nullptr);
        state = (state + k + 1) % kStates;
        MachineAction(nullptr, 0, 0x1000 + state, nullptr);
        return;
      }
    }
  }
};

void BM_PlainFsmStep(benchmark::State& state) {
  std::vector<PlainFsm> machines(kMachines);
  for (auto _ : state) {
    for (PlainFsm& m : machines) m.Step();
  }
  state.SetItemsProcessed(state.iterations() * kMachines);
}
BENCHMARK(BM_PlainFsmStep)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
