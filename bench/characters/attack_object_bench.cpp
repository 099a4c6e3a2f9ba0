// Attack-object handle look-ups from 1 and 8 threads against a std::unordered_map of the
// same words under a std::shared_mutex, and spawning and releasing a full table against a
// std::vector free list under a std::mutex.
#include <benchmark/benchmark.h>

#include <future>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "characters/attack/attack_object_container.h"
#include "formats/estm_manifest.h"
#include "runtime/memory/allocator.h"

namespace {

using app::actor::AttackHandle;
using app::actor::AttackObjectContainer;
using app::actor::AttackSpawnRequest;

constexpr uint32_t kLive = 512;

std::vector<uint8_t> Machine() {
  std::vector<uint8_t> bytes;
  std::string error;
  formats::CompileEstmManifest("argument attack_object\nstate 1\n", &bytes, &error);
  return bytes;
}

struct LookupFixture {
  LookupFixture() : machine(Machine()), container(qor::memory::GlobalAllocator()) {
    container.UseStateMachine(machine.data(), machine.size());
    AttackSpawnRequest request;
    for (uint32_t i = 0; i < kLive; ++i) {
      request.owner_id = i + 1;
      handles.push_back(container.QueueAttack(request));
      map.emplace(handles.back().word(), 0.0f);
    }
  }
  std::vector<uint8_t> machine;
  AttackObjectContainer container;
  std::vector<AttackHandle> handles;
  std::unordered_map<uint64_t, float> map;
  std::shared_mutex map_lock;
};

LookupFixture& Lookups() {
  static LookupFixture fixture;
  return fixture;
}

void BM_AttackObjectLookup(benchmark::State& state) {
  LookupFixture& f = Lookups();
  uint32_t i = static_cast<uint32_t>(state.thread_index()) * 97;
  float sum = 0.0f;
  for (auto _ : state) {
    sum += f.container.ValueByHandle(f.handles[i++ % kLive]);
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AttackObjectLookup)->Threads(1)->Threads(8)->UseRealTime();

void BM_SharedMutexMapLookup(benchmark::State& state) {
  LookupFixture& f = Lookups();
  uint32_t i = static_cast<uint32_t>(state.thread_index()) * 97;
  float sum = 0.0f;
  for (auto _ : state) {
    const uint64_t key = f.handles[i++ % kLive].word();
    std::shared_lock hold(f.map_lock);
    auto it = f.map.find(key);
    sum += it != f.map.end() ? it->second : 3.4028235e38f;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SharedMutexMapLookup)->Threads(1)->Threads(8)->UseRealTime();

// Spawns a full table, discards every object and runs the two ticks that remove and
// free them (no actor is made for an object discarded before its first tick).
void BM_SpawnRelease(benchmark::State& state) {
  const std::vector<uint8_t> machine = Machine();
  AttackObjectContainer container(qor::memory::GlobalAllocator());
  container.UseStateMachine(machine.data(), machine.size());
  const auto count = static_cast<uint32_t>(state.range(0));
  std::vector<AttackHandle> handles(count);
  AttackSpawnRequest request;
  for (auto _ : state) {
    for (uint32_t i = 0; i < count; ++i) {
      request.owner_id = i;
      handles[i] = container.QueueAttack(request);
    }
    for (uint32_t i = 0; i < count; ++i) container.Discard(handles[i]);
    container.Step(0.0f);
    container.Step(0.0f);
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SpawnRelease)->Arg(1024);

// The peer: records in a fixed array, free indices in a vector, both under one mutex.
// Alone in its process, std::mutex takes glibc's single-thread path and pays no atomic
// instruction, where the container's write hold always pays one (the game never runs on
// one thread); BM_FreeListSpawnReleaseThreaded is the fair pair.
void FreeListSpawnRelease(benchmark::State& state) {
  const auto count = static_cast<uint32_t>(state.range(0));
  struct Record {
    uint32_t owner_id, serial;
    float age;
    AttackSpawnRequest request;
  };
  std::vector<Record> records(count);
  std::vector<uint32_t> free_list;
  for (uint32_t i = count; i-- > 0;) free_list.push_back(i);
  std::mutex lock;
  std::vector<uint32_t> taken(count);
  AttackSpawnRequest request;
  uint32_t serial = 0;
  for (auto _ : state) {
    for (uint32_t i = 0; i < count; ++i) {
      request.owner_id = i;
      std::lock_guard hold(lock);
      const uint32_t index = free_list.back();
      free_list.pop_back();
      records[index] = Record{request.owner_id, ++serial, 0.0f, request};
      taken[i] = index;
    }
    for (uint32_t i = 0; i < count; ++i) {
      std::lock_guard hold(lock);
      free_list.push_back(taken[i]);
    }
    benchmark::DoNotOptimize(records.data());
  }
  state.SetItemsProcessed(state.iterations() * count);
}
void BM_FreeListSpawnRelease(benchmark::State& state) { FreeListSpawnRelease(state); }
BENCHMARK(BM_FreeListSpawnRelease)->Arg(1024);

// The same with a second thread alive (idle, waiting for the end), as in the game: the
// mutex then takes and frees its word with atomic instructions. Registered last, as a
// process that once had a second thread keeps the threaded path.
void BM_FreeListSpawnReleaseThreaded(benchmark::State& state) {
  std::promise<void> done;
  std::thread idle([waiting = done.get_future()]() mutable { waiting.wait(); });
  FreeListSpawnRelease(state);
  done.set_value();
  idle.join();
}
BENCHMARK(BM_FreeListSpawnReleaseThreaded)->Arg(1024);

}  // namespace
