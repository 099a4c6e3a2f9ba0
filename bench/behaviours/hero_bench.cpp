// The hero's per-frame room probe over a large terrain world against the same box tested
// against every mesh in a plain loop, and the snipe's collection and cone test over the
// world's actors against the bare cone arithmetic over a vector of positions.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "actors/actor_world_hooks.h"
#include "actors/collision_world/collision_mesh_item.h"
#include "actors/collision_world/collision_mesh_worlds.h"
#include "behaviours/hero/extra_mode_control.h"
#include "behaviours/hero/hero_behaviors.h"
#include "behaviours/hero/tobren_state_behavior_component.h"
#include "behaviours/register_state_behavior_types.h"
#include "characters/character.h"
#include "characters/state_behavior_registry.h"
#include "collision/collision_records.h"
#include "collision/collision_shape_mesh.h"
#include "entity/core/entity_operations.h"
#include "entity/core/entity_system.h"
#include "entity/move/collision_mesh_world.h"
#include "formats/collision_mesh_writer.h"
#include "runtime/math/quaternion.h"
#include "runtime/name_hash.h"
#include "support/allocation_counter.h"

namespace {

using app::actor::Character;
constexpr uint64_t kWall = 4;

// 5,000 wall pieces, 1 m squares standing on a 100 x 50 grid 4 m apart.
struct WallField {
  WallField() {
    app::actor::CreateCollisionMeshWorlds();
    for (int i = 0; i < 100; ++i) {
      for (int j = 0; j < 50; ++j) {
        const float x = 4.0f * static_cast<float>(i), z = 4.0f * static_cast<float>(j);
        formats::CollisionMeshSource src;
        src.vertices = {x, 0, z, x + 1, 0, z, x + 1, 1, z, x, 1, z};
        src.indices = {0, 1, 2, 0, 2, 3};
        images.push_back(formats::BuildCollisionMeshImage(src));
        auto mesh = std::make_unique<zk::CollisionShapeMesh>(kWall, images.back().data(), images.back().size());
        mesh->SetEnabled(true);
        mesh->RefreshTransform();
        items.push_back(std::make_unique<app::actor::CollisionMeshItem>(mesh.get()));
        app::actor::GetTerrainCollisionWorld()->InsertTerrain(items.back().get());
        meshes.push_back(std::move(mesh));
      }
    }
  }
  ~WallField() {
    {
      auto* world = app::actor::GetTerrainCollisionWorld();
      zk::ReaderWriterLock::WriteScope write(world->lock());
      for (auto& item : items) world->RemoveTerrain(item.get());
    }
    app::actor::DestroyCollisionMeshWorlds();
  }
  std::vector<std::vector<uint8_t>> images;
  std::vector<std::unique_ptr<zk::CollisionShapeMesh>> meshes;
  std::vector<std::unique_ptr<app::actor::CollisionMeshItem>> items;
};

struct Entities {
  explicit Entities(uint32_t n) {
    system = std::make_unique<core::EntitySystem>(nullptr);
    system->ReserveEntities(n + 8);
    core::EntitySystem::SetInstance(system.get());
  }
  ~Entities() {
    characters.clear();
    core::EntitySystem::SetInstance(nullptr);
  }
  Character* Add(float x, float y, float z) {
    characters.push_back(std::make_unique<Character>("bench", 0));
    Character* c = characters.back().get();
    const float p[3] = {x, y, z};
    core::SetActorPosition(c, p);
    c->control_node.UpdateSelf();
    c->character_status()->hit_points = {100, 100, 0, 0, 0};
    core::AcquireActorId(c);
    return c;
  }
  std::unique_ptr<core::EntitySystem> system;
  std::vector<std::unique_ptr<Character>> characters;
};

// Hero positions between and beside the walls, visited in turn.
constexpr float kSpots[4][3] = {{101.5f, 0.0f, 101.0f}, {102.5f, 0.0f, 98.5f}, {50.5f, 0.0f, 40.5f}, {200.0f, 0.0f, 150.0f}};

void BM_ExtraModeRoomProbe(benchmark::State& state) {
  WallField field;
  Entities entities(4);
  Character* hero = entities.Add(0, 0, 0);
  hero->character_status()->special_gauge = 1000 * 1000;
  app::actor::CharacterTobrenComponentForExtraModeControl modes(hero);
  modes.probeHalfSize = 1.0f;
  uint32_t spot = 0;
  for (int warm = 0; warm < 8; ++warm) modes.UpdateExtraMode(0.016666666f);
  zk::testing::AllocationCounter allocations;
  int64_t blocked = 0;
  for (auto _ : state) {
    core::SetActorPosition(hero, kSpots[spot++ & 3]);
    modes.UpdateExtraMode(0.016666666f);
    blocked += modes.formBlocked;
  }
  state.counters["heap_allocations"] = static_cast<double>(allocations.count());
  state.counters["blocked"] = static_cast<double>(blocked) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ExtraModeRoomProbe);

void BM_BruteForceBoxProbe(benchmark::State& state) {
  WallField field;
  const float half[3] = {1.0f, 1.0f, 1.0f};
  qor::math::Quaternion q;
  qor::math::EulerToQuaternion(q, 0.0f, 0.0f, 0.0f);
  const float rotation[4] = {q.x, q.y, q.z, q.w};
  zk::CollisionQueryOption option;
  uint32_t spot = 0;
  int64_t blocked = 0;
  for (auto _ : state) {
    const float* p = kSpots[spot++ & 3];
    const float centre[3] = {p[0], p[1] + 1.0f, p[2]};
    bool hit = false;
    for (const auto& mesh : field.meshes) {
      if (!core::CollisionMeshMatches(*mesh, 4, 0x100)) continue;
      float min[3], max[3];
      mesh->CurrentWorldBounds(min, max);
      bool overlap = true;
      for (int k = 0; k < 3; ++k) overlap = overlap && min[k] <= centre[k] + half[k] && max[k] >= centre[k] - half[k];
      if (!overlap) continue;
      zk::CollisionHitRecord record;
      if (mesh->QueryBox(centre, half, rotation, option, &record)) {
        hit = true;
        break;
      }
    }
    blocked += hit ? 1 : 0;
  }
  state.counters["blocked"] = static_cast<double>(blocked) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BruteForceBoxProbe);

// The world's actor list over the bench's characters.
struct ActorList : app::actor::ActorWorldHooks {
  std::vector<uint32_t> ids;
  void PostWorldNotification(uint32_t, const void*) override {}
  app::actor::ActorIdList LockWorldActorList() override {
    return {ids.data(), static_cast<uint32_t>(ids.size()), this};
  }
  void UnlockWorldActorList() override {}
  void PushGameEvent(uint32_t, const void*, uint32_t) override {}
};

// n characters in a ring 20 m around the hero; a cone of 0.3 rad holds about a tenth.
void Ring(Entities& entities, ActorList& list, int n) {
  for (int i = 0; i < n; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
    list.ids.push_back(core::AcquireActorId(entities.Add(20.0f * std::sin(a), 0.0f, 20.0f * std::cos(a))));
  }
}

void BM_SnipeCollect(benchmark::State& state) {
  namespace hero = app::actor::behaviors::hero;
  const int n = static_cast<int>(state.range(0));
  app::actor::CreateCollisionMeshWorlds();
  {
    Entities entities(static_cast<uint32_t>(n) + 4);
    ActorList list;
    app::actor::SetActorWorldHooks(&list);
    Character* owner = entities.Add(0, 0, 0);
    app::actor::CharacterTobrenComponentForStateBehavior component(owner);
    list.ids.push_back(core::AcquireActorId(owner));
    Ring(entities, list, n);
    hero::SnipeWork work;
    work.coneCos = std::cos(0.3f);
    int64_t collected = 0;
    for (auto _ : state) {
      hero::CollectSnipeTargets(owner, &work);
      collected += work.targetCount;
      hero::StrikeSnipeTargets(&component, &work);
      hero::FreeSnipeTargets(&work);
    }
    state.counters["collected"] = static_cast<double>(collected) / static_cast<double>(state.iterations());
    app::actor::SetActorWorldHooks(nullptr);
  }
  app::actor::DestroyCollisionMeshWorlds();
}
BENCHMARK(BM_SnipeCollect)->Arg(500);

void BM_PlainConeScan(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<float> positions;
  for (int i = 0; i < n; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
    positions.insert(positions.end(), {20.0f * std::sin(a), 1.0f, 20.0f * std::cos(a)});
  }
  const float eye[3] = {0.0f, 1.0f, 0.0f};
  const float aim[3] = {0.0f, 0.0f, 1.0f};
  const float cone = std::cos(0.3f);
  for (auto _ : state) {
    int inside = 0;
    for (size_t i = 0; i < positions.size(); i += 3) {
      float d[3] = {positions[i] - eye[0], positions[i + 1] - eye[1], positions[i + 2] - eye[2]};
      const float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      if (l > 0.0f)
        for (float& c : d) c /= l;
      inside += d[0] * aim[0] + d[1] * aim[1] + d[2] * aim[2] > cone ? 1 : 0;
    }
    benchmark::DoNotOptimize(inside);
  }
}
BENCHMARK(BM_PlainConeScan)->Arg(500);

}  // namespace
