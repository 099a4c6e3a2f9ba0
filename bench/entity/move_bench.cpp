// The contact pass of the move groups against a plain all-pairs soft-disc loop, and the
// dispatcher's pair recording against a mutex-guarded vector append of the same records.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "collision/collision_shape_sphere.h"
#include "entity/core/entity.h"
#include "entity/core/entity_system.h"
#include "entity/dispatch/entity_collision_dispatcher.h"
#include "entity/move/entity_move.h"
#include "entity/move/entity_move_contact.h"
#include "runtime/memory/allocator.h"

namespace {

using namespace core;

float Coordinate(int i, int salt) { return static_cast<float>((i * 7919 + salt * 104729) % 1000) * 0.02f; }

struct ContactWorld {
  explicit ContactWorld(int n) {
    system = new EntitySystem(nullptr);
    EntitySystem::SetInstance(system);
    system->SetTimeScale(1.0f);
    root.AddTask(&system->move_contact_manager.group, false);
    for (int i = 0; i < n; ++i) {
      entities.push_back(std::make_unique<Entity>("disc", false));
      Entity* e = entities.back().get();
      EntityMove* move = EntityMoveFactory::Instance().CreateMove();
      e->move = move;
      e->flags.fetch_or(Entity::kMoveOwned);
      move->OnAttach(e);
      move->CreateMoveContact()->radius = 0.5f;
      e->RemoveDisableFlags(kReasonNotActivated);
      const float p[3] = {Coordinate(i, 1), 0.0f, Coordinate(i, 2)};
      move->SetPosition(p, true);
    }
    root.Execute(0);  // the group takes the new contacts in
  }
  ~ContactWorld() {
    for (auto& e : entities) e->Detach();
    entities.clear();
    root.RemoveTask(&system->move_contact_manager.group);
    EntitySystem::SetInstance(nullptr);
    delete system;
  }
  EntitySystem* system;
  TaskManagerFoundation root;
  std::vector<std::unique_ptr<Entity>> entities;
};

void BM_ContactPass(benchmark::State& state) {
  ContactWorld world(static_cast<int>(state.range(0)));
  for (auto _ : state) world.root.Execute(0);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ContactPass)->Arg(100)->Arg(500)->Arg(2000)->UseRealTime();

void BM_PlainDiscPush(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  struct Disc {
    float p[3], v[3], push[3];
  };
  std::vector<Disc> discs(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) discs[static_cast<size_t>(i)] = {{Coordinate(i, 1), 0.0f, Coordinate(i, 2)}, {}, {}};
  const float dt = kMoveFrameSeconds;
  for (auto _ : state) {
    for (Disc& a : discs) {
      float s[3] = {};
      const float speed = std::sqrt(a.v[0] * a.v[0] + a.v[1] * a.v[1] + a.v[2] * a.v[2]) * 0.4f;
      for (const Disc& b : discs) {
        if (&a == &b) continue;
        float d[3] = {b.p[0] - a.p[0], b.p[1] - a.p[1], b.p[2] - a.p[2]};
        const float squared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        if (!(squared < 1.0f)) continue;
        const float l = std::sqrt(squared);
        const float h = std::sqrt(d[0] * d[0] + d[2] * d[2]);
        if (h <= 1e-7f) continue;
        const float f = (speed - (1.0f - l) * 1380.0f) * 0.5f;
        s[0] += d[0] / h * f;
        s[2] += d[2] / h * f;
      }
      for (int i = 0; i < 3; ++i) {
        a.v[i] = (a.v[i] + s[i] * dt) * 0.75f;
        a.push[i] = a.v[i] * dt;
      }
    }
    benchmark::DoNotOptimize(discs.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainDiscPush)->Arg(100)->Arg(500)->Arg(2000)->UseRealTime();

class NullWorker : public EntityCollisionWorker {
 public:
  void OnCollision(CollisionPairRecord*, uint32_t, EntityCollisionWorker*, CollisionNode*, CollisionNode*,
                   const float*, uint32_t) override {}
  void ProcessContacts() override {}
  void ClearContacts() override {}
};

class AcceptAll : public EntityCollisionDispatcher {
 public:
  using EntityCollisionDispatcher::EntityCollisionDispatcher;
  bool FilterPair(uint32_t, Worker*, Node*, Worker*, Node*, uint32_t) override { return true; }
};

constexpr int kPairsPerThread = 256;

struct PairWorld {
  PairWorld() : dispatcher(5, 8 * kPairsPerThread, nullptr) {
    for (int i = 0; i < 2; ++i) {
      shapes[i] = std::make_unique<zk::CollisionShapeSphere>(1);
      nodes[i] = qor::memory::New<EntityCollisionWorker::CollisionShape>(qor::memory::GlobalAllocator(), &workers[i],
                                                                         shapes[i].get(), nullptr);
      workers[i].AppendNode(nodes[i]);
    }
  }
  ~PairWorld() {
    for (int i = 0; i < 2; ++i) workers[i].RemoveCollisionNode(nodes[i]);
  }
  AcceptAll dispatcher;
  std::unique_ptr<zk::CollisionShapeSphere> shapes[2];
  NullWorker workers[2];
  EntityCollisionWorker::CollisionShape* nodes[2];
};

PairWorld* g_pairs = nullptr;

void BM_TestNodePair(benchmark::State& state) {
  if (state.thread_index() == 0) g_pairs = new PairWorld();
  const float point[3] = {1.0f, 2.0f, 3.0f};
  for (auto _ : state) {
    for (int i = 0; i < kPairsPerThread; ++i) {
      benchmark::DoNotOptimize(
          g_pairs->dispatcher.TestNodePair(g_pairs->shapes[0].get(), g_pairs->shapes[1].get(), point, 0));
    }
    state.PauseTiming();
    if (state.thread_index() == 0) g_pairs->dispatcher.Dispatch();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kPairsPerThread);
  if (state.thread_index() == 0) {
    delete g_pairs;
    g_pairs = nullptr;
  }
}
BENCHMARK(BM_TestNodePair)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

struct PlainRecord {
  void* worker_a;
  void* node_a;
  void* worker_b;
  void* node_b;
  float point[3];
  uint32_t phase;
};
std::mutex g_record_mutex;
std::vector<PlainRecord>* g_records = nullptr;

void BM_MutexVectorAppend(benchmark::State& state) {
  if (state.thread_index() == 0) {
    g_records = new std::vector<PlainRecord>();
    g_records->reserve(8 * kPairsPerThread);
  }
  int a = 0, b = 0;
  for (auto _ : state) {
    for (int i = 0; i < kPairsPerThread; ++i) {
      std::lock_guard<std::mutex> hold(g_record_mutex);
      g_records->push_back({&a, &a, &b, &b, {1.0f, 2.0f, 3.0f}, 0});
    }
    state.PauseTiming();
    if (state.thread_index() == 0) g_records->clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kPairsPerThread);
  if (state.thread_index() == 0) {
    delete g_records;
    g_records = nullptr;
  }
}
BENCHMARK(BM_MutexVectorAppend)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

}  // namespace
