// Clinging characters walking their edges (the cling walk with its detector probes over
// the cling world's tree and edge grids) against the same probes tested against every
// edge of the world in a plain loop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "actors/actor_component.h"
#include "actors/collision_world/actor_cling_collision.h"
#include "actors/collision_world/collision_mesh_worlds.h"
#include "actors/terrain/actor_terrain_detector.h"
#include "behaviours/battle_state_behavior_component.h"
#include "behaviours/locomotion/cling_movement.h"
#include "behaviours/register_state_behavior_types.h"
#include "characters/character.h"
#include "characters/state_behavior_registry.h"
#include "collision/collision_shape_mesh.h"
#include "entity/core/entity_operations.h"
#include "entity/core/entity_system.h"
#include "entity/move/entity_move.h"
#include "formats/collision_mesh_writer.h"
#include "runtime/name_hash.h"
#include "support/allocation_counter.h"

namespace {

using app::actor::ActorTerrainDetector;
using app::actor::Character;
using Battle = app::actor::CharacterComponentForBattleStateBehavior;
constexpr float kStep = 0.016666666f;
constexpr int kRows = 50;
constexpr int kEdgesPerRow = 100;  // 5,000 edges
constexpr float kRowSpacing = 4.0f;
constexpr float kReach = 0.51f;

// Rows of ledges at y = 2 along x, one cling surface each, facing -z.
struct ClingWorld {
  ClingWorld() {
    app::actor::CreateCollisionMeshWorlds();
    for (int row = 0; row < kRows; ++row) {
      formats::CollisionMeshSource src;
      src.magic[0] = 'Z', src.magic[1] = 'C', src.magic[2] = 'O', src.magic[3] = 'L';
      src.cell_size = 2;
      const float z = kRowSpacing * static_cast<float>(row);
      for (int e = 0; e < kEdgesPerRow; ++e) {
        const float x0 = static_cast<float>(e), x1 = x0 + 1.0f;
        src.edge_points.insert(src.edge_points.end(), {x0, 2.0f, z, x1, 2.0f, z});
        src.edge_normals.insert(src.edge_normals.end(), {0.0f, 0.0f, -1.0f});
        edges.push_back({x0, 2.0f, z, x1, 2.0f, z, 0.0f, 0.0f, -1.0f});
      }
      const float len = static_cast<float>(kEdgesPerRow);
      src.vertices = {0, 2, z, len, 2, z, len, 0, z, 0, 0, z};
      src.indices = {0, 1, 2, 0, 2, 3};
      images.push_back(std::make_unique<std::vector<uint8_t>>(formats::BuildCollisionMeshImage(src)));
      meshes.push_back(std::make_unique<zk::CollisionShapeMesh>(1, images.back()->data(), images.back()->size()));
      meshes.back()->SetEnabled(true);
      meshes.back()->RefreshTransform();
      surfaces.push_back(app::actor::CreateActorClingCollision(meshes.back().get(), app::actor::ActorClingData{}));
      app::actor::GetClingCollisionWorld()->InsertCling(surfaces.back());
    }
  }
  ~ClingWorld() {
    for (auto* s : surfaces) app::actor::DestroyActorClingCollision(s);
    app::actor::DestroyCollisionMeshWorlds();
  }
  std::vector<std::unique_ptr<std::vector<uint8_t>>> images;
  std::vector<std::unique_ptr<zk::CollisionShapeMesh>> meshes;
  std::vector<app::actor::ActorClingCollision*> surfaces;
  struct FlatEdge {
    float p[2][3];
    float n[3];
  };
  std::vector<FlatEdge> edges;
};

struct Climbers {
  explicit Climbers(int n) {
    app::actor::ClearStateBehaviorRegistry();
    app::actor::RegisterStateBehaviorTypes();
    system = std::make_unique<core::EntitySystem>(nullptr);
    system->ReserveEntities(static_cast<uint32_t>(n) + 8);
    core::EntitySystem::SetInstance(system.get());
    world = std::make_unique<ClingWorld>();
    for (int i = 0; i < n; ++i) {
      auto c = std::make_unique<Character>("bench", 1);
      c->AttachMove();
      c->body_radius = 0.4f;
      const int row = i % kRows;
      const float p[3] = {10.0f + 30.0f * static_cast<float>(i / kRows) + 0.3f, 2.0f,
                          kRowSpacing * static_cast<float>(row) - 0.3f};
      core::SetActorPosition(c.get(), p);
      auto* input = new app::actor::ActorComponentForMoveInput;
      input->Set(1.0f, 1.57f, 1.57f, 1.57f);
      c->AddComponent(input);
      auto* detector = new ActorTerrainDetector;
      c->AddComponent(detector);
      detector->ProbeCling(p, 0.0f, kReach);
      auto* b = new Battle(c.get());
      c->SetStateBehaviorComponent(b);
      c->OnStateEnter(qor::util::NameHash("CLING_MOVE_LOOP"));
      inputs.push_back(input);
      hands.push_back({p[0], p[1], p[2]});
      characters.push_back(std::move(c));
    }
  }
  ~Climbers() {
    characters.clear();
    world.reset();
    core::EntitySystem::SetInstance(nullptr);
    app::actor::ClearStateBehaviorRegistry();
  }
  void Frame() {
    for (size_t i = 0; i < characters.size(); ++i) {
      Character* c = characters[i].get();
      auto* w = static_cast<app::actor::BehaviorWorkForClingMove*>(c->state_behavior()->primary_work);
      if (w->clingPoint.lost != 0 || w->clingPoint.reachedPositive != 0 || w->clingPoint.reachedNegative != 0) {
        const float a = -inputs[i]->stick_angle;
        inputs[i]->Set(1.0f, a, a, a);  // turn back at an end
      }
      benchmark::DoNotOptimize(c->AcceptStateChange(0));
      c->OnBehaviorUpdate(kStep);
    }
  }
  // The same probes in a plain loop over every edge: the held edge found again, the
  // neighbours at both of its ends, and the hand walked along it.
  void BruteFrame() {
    const auto& edges = world->edges;
    for (size_t i = 0; i < hands.size(); ++i) {
      auto& h = hands[i];
      const float speed = 4.5f * kStep * (inputs[i]->stick_angle > 0 ? 1.0f : -1.0f);
      size_t held = 0;
      float best = 3.4e38f;
      for (size_t e = 0; e < edges.size(); ++e) {
        const auto& E = edges[e];
        float ab[3], ap[3];
        for (int k = 0; k < 3; ++k) ab[k] = E.p[1][k] - E.p[0][k], ap[k] = h[k] - E.p[0][k];
        const float l2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
        const float t = std::clamp((ap[0] * ab[0] + ap[1] * ab[1] + ap[2] * ab[2]) / l2, 0.0f, 1.0f);
        float d2 = 0.0f;
        for (int k = 0; k < 3; ++k) d2 += (E.p[0][k] + ab[k] * t - h[k]) * (E.p[0][k] + ab[k] * t - h[k]);
        if (d2 < best && E.n[0] * 0.0f + E.n[2] * 1.0f <= 0.0f) best = d2, held = e;
      }
      const auto& H = edges[held];
      size_t found[2] = {held, held};
      for (int end = 0; end < 2; ++end) {
        float nb = kReach * kReach;
        for (size_t e = 0; e < edges.size(); ++e) {
          if (e == held) continue;
          for (int k = 0; k < 2; ++k) {
            float d2 = 0.0f;
            for (int a = 0; a < 3; ++a) d2 += (edges[e].p[k][a] - H.p[end][a]) * (edges[e].p[k][a] - H.p[end][a]);
            if (d2 < nb) nb = d2, found[end] = e;
          }
        }
      }
      benchmark::DoNotOptimize(found);
      h[0] += speed;
      if (h[0] < 0.5f || h[0] > static_cast<float>(kEdgesPerRow) - 0.5f) {
        const float a = -inputs[i]->stick_angle;
        inputs[i]->Set(1.0f, a, a, a);
      }
    }
  }
  std::unique_ptr<core::EntitySystem> system;
  std::unique_ptr<ClingWorld> world;
  std::vector<std::unique_ptr<Character>> characters;
  std::vector<app::actor::ActorComponentForMoveInput*> inputs;
  std::vector<std::array<float, 3>> hands;
};

void BM_ClingWalk(benchmark::State& state) {
  Climbers climbers(static_cast<int>(state.range(0)));
  for (int i = 0; i < 5; ++i) climbers.Frame();  // warm
  uint64_t allocations = 0;
  for (auto _ : state) {
    zk::testing::AllocationCounter counter;
    climbers.Frame();
    allocations += counter.count();
  }
  state.counters["allocations"] = static_cast<double>(allocations);
  // The hands really walk: the mean way from where each started.
  double walked = 0.0;
  for (size_t i = 0; i < climbers.characters.size(); ++i)
    walked += std::fabs(climbers.characters[i]->cling_anchor_point[0] - climbers.hands[i][0]);
  state.counters["walked"] = walked / static_cast<double>(climbers.characters.size());
  if (allocations != 0) state.SkipWithError("a warm cling frame allocated");
  if (!(walked > 0.0)) state.SkipWithError("no hand moved along its edge");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ClingWalk)->Arg(200);

void BM_BruteForceClingProbe(benchmark::State& state) {
  Climbers climbers(static_cast<int>(state.range(0)));
  for (auto _ : state) climbers.BruteFrame();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BruteForceClingProbe)->Arg(200);

}  // namespace
