// Damage reaction frames of many characters on the test course (blows thrown at the
// wedge's walls or across open ground, knock-backs, lying down), each with its move and
// terrain sweep, against the same flight, wall and bounce arithmetic and the same sweeps
// written inline over the same characters and moves. Every character is hit again every
// 120 frames, so flights, wall hits, landings and lying all stay in the mix.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "actors/collision_world/collision_mesh_item.h"
#include "actors/collision_world/collision_mesh_worlds.h"
#include "behaviours/battle_state_behavior_component.h"
#include "behaviours/behavior_support.h"
#include "behaviours/damage/damage_reactions.h"
#include "behaviours/register_state_behavior_types.h"
#include "characters/character.h"
#include "characters/state_behavior_registry.h"
#include "entity/core/entity_operations.h"
#include "entity/core/entity_system.h"
#include "entity/move/entity_move.h"
#include "entity/move/entity_move_collision.h"
#include "runtime/name_hash.h"
#include "support/allocation_counter.h"
#include "support/terrain_course.h"

namespace {

using app::actor::Character;
namespace b = app::actor::behaviors;
constexpr float kStep = 0.016666666f;
constexpr int kRehit = 120;

// The thresholds both loops use (the reactions read zeros without a database; the plain
// loop reads the same).
constexpr float kMinWallSpeed = 0.0f, kMaxPitch = 0.0f, kIncidenceCos = 0.0f, kSteepTan2 = 0.0f,
                kBounceSpeed = 0.0f, kBounceCos = 0.0f;

struct Reactors {
  enum Kind { kBlow, kKnockback, kLieDown };
  struct Plain {
    float frames = 0.0f, hold = 0.0f;
    uint8_t wall = 0, bounced = 0, done = 0;
  };

  explicit Reactors(int n) {
    app::actor::ClearStateBehaviorRegistry();
    app::actor::RegisterStateBehaviorTypes();
    system = std::make_unique<core::EntitySystem>(nullptr);
    system->ReserveEntities(static_cast<uint32_t>(n) + 8);
    core::EntitySystem::SetInstance(system.get());
    app::actor::CreateCollisionMeshWorlds();
    for (const auto& mesh : course.meshes()) {
      items.push_back(std::make_unique<app::actor::CollisionMeshItem>(mesh.get()));
      app::actor::GetTerrainCollisionWorld()->InsertTerrain(items.back().get());
    }
    for (int i = 0; i < n; ++i) {
      auto c = std::make_unique<Character>("bench", 1);
      c->AttachMove();
      auto* m = static_cast<core::EntityMove*>(c->move);
      core::EntityMoveCollision* collision = m->CreateMoveCollision();
      collision->worker.ground_mask = course::kGround;
      collision->worker.wall_mask = course::kWall;
      c->character_status()->hit_points = {100, 100, 0, 0, 0};
      c->character_status()->lie_time_min_ms = c->character_status()->lie_time_max_ms = 1000.0f;
      c->SetStateBehaviorComponent(new app::actor::CharacterComponentForBattleStateBehavior(c.get()));
      kinds.push_back(static_cast<Kind>(i % 3));
      moves.push_back(m);
      plain.emplace_back();
      age.push_back(i % kRehit);
      characters.push_back(std::move(c));
      Rehit(static_cast<size_t>(i), true);
    }
  }
  ~Reactors() {
    characters.clear();
    {
      app::actor::TerrainCollisionWorld* world = app::actor::GetTerrainCollisionWorld();
      zk::ReaderWriterLock::WriteScope write(world->lock());
      for (auto& item : items) world->RemoveTerrain(item.get());
    }
    app::actor::DestroyCollisionMeshWorlds();
    core::EntitySystem::SetInstance(nullptr);
    app::actor::ClearStateBehaviorRegistry();
  }

  // Back to the start with a fresh hit: half the blows toward the wedge's walls, the rest
  // across open ground.
  void Rehit(size_t i, bool behaviours) {
    Character* c = characters[i].get();
    const float lane = static_cast<float>(i % 40) - 20.0f;
    const bool wedge = kinds[i] == kBlow && i % 2 == 0;
    const float at[3] = {wedge ? 4.0f : lane, 0.0f, wedge ? 103.0f + static_cast<float>(i % 5) : 72.0f + (i % 16)};
    moves[i]->SetPosition(at, true);
    app::actor::CharacterStatus::DamageRecord& d = c->character_status()->damage;
    d.reaction_kind = 3;
    d.knock_back[0] = wedge ? 10.0f : 3.0f + static_cast<float>(i % 9);
    d.knock_back[1] = 3.0f;
    d.knock_back[2] = 0.0f;
    d.hit_direction[0] = 1.0f, d.hit_direction[1] = 0.0f, d.hit_direction[2] = 0.0f;
    static const char* kKeys[] = {"DAMAGE_REACTION_BLOW", "DAMAGE_REACTION_KNOCKBACK", "DAMAGE_REACTION_LIE_DOWN"};
    if (behaviours) {
      c->OnStateExit(0);
      c->OnStateEnter(qor::util::NameHash(kKeys[kinds[i]]));
      return;
    }
    Plain& p = plain[i];
    p = Plain{};
    core::EntityMove* m = moves[i];
    if (kinds[i] == kLieDown) {
      const float zero[3] = {0.0f, 0.0f, 0.0f};
      m->SetVelocity(zero, true);
      return;
    }
    m->SetVelocity(d.knock_back, true);
    b::SetBrake(m, 1.0f, 1.0f, 1);
    if (kinds[i] == kBlow) {
      m->collision->no_ground |= b::kIgnoreGroundSwitch;
      p.hold = 4.0f;
    }
  }

  void Frame() {
    for (size_t i = 0; i < characters.size(); ++i) {
      if (++age[i] >= kRehit) age[i] = 0, Rehit(i, true);
      auto* behaviour = characters[i]->state_behavior();
      benchmark::DoNotOptimize(behaviour->UpdateBehavior(kStep));
      behaviour->LeaveBehavior(kStep);
      moves[i]->Update(~uint64_t{0});
      moves[i]->collision->Update(~uint64_t{0});
    }
  }

  // The blow's flight pitch, wall test, ground hold and bounce test, the knock-back's and
  // lying's frame count with the lying tilt and get-up test, inline.
  void PlainFrame() {
    for (size_t i = 0; i < characters.size(); ++i) {
      if (++age[i] >= kRehit) age[i] = 0, Rehit(i, false);
      Character* c = characters[i].get();
      core::EntityMove* m = moves[i];
      Plain& p = plain[i];
      p.frames += kStep * 60.0f;
      if (kinds[i] == kBlow && p.done == 0) {
        const float* v = m->world_velocity;
        float pitch;
        if (std::fabs(v[0]) <= b::kTiny && std::fabs(v[2]) <= b::kTiny) {
          pitch = v[1] >= 0.0f ? -1.5707964f : 1.5707964f;
        } else {
          const float y = std::atan2(v[0], v[2]);
          pitch = std::atan2(v[1], v[2] * std::cos(y) + v[0] * std::sin(y));
        }
        const float* n = m->collision->worker.wall_normal;
        if ((m->move_flags & core::EntityMove::kMotionStopped) != 0) {
          const float nh = n[0] * n[0] + n[2] * n[2], vh = std::sqrt(v[0] * v[0] + v[2] * v[2]);
          const float along = std::fabs(v[0] * n[0] + v[1] * n[1] + v[2] * n[2]);
          if (along >= kMinWallSpeed && std::fabs(pitch) <= kMaxPitch && nh > 0.0f && n[1] * n[1] / nh <= kSteepTan2 &&
              vh > 0.0f) {
            const float ln = std::sqrt(nh);
            const float d = (n[0] / ln) * (v[0] / vh) + (n[2] / ln) * (v[2] / vh);
            if (d < 0.0f && -d >= kIncidenceCos) p.wall = p.done = 1;
          }
        }
        if (p.done == 0 && p.hold > 0.0f) {
          p.hold -= kStep * 60.0f;
          if (p.hold <= 0.0f) p.hold = 0.0f, m->collision->no_ground &= ~b::kIgnoreGroundSwitch;
        }
        if (p.done == 0 && p.hold <= 0.0f && (m->move_flags & core::EntityMove::kGrounded) != 0) {
          if (m->speed > kBounceSpeed) {
            float w[3] = {-v[0], -v[1], -v[2]};
            const float l = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
            const float* g = m->collision->worker.ground.normal;
            if (l > 0.0f && (g[0] * w[0] + g[1] * w[1] + g[2] * w[2]) / l < kBounceCos) p.bounced = 1;
          }
          p.done = 1;
        }
      } else if (kinds[i] == kLieDown && (m->move_flags & core::EntityMove::kOnGround) != 0) {
        const float* n = m->collision->worker.ground.normal;
        const float rel = c->root_yaw() - std::atan2(n[0], n[2]);
        const float slope = std::acos(std::clamp(n[1], -1.0f, 1.0f));
        benchmark::DoNotOptimize(std::cos(rel) * slope + std::sin(rel) * slope);
        p.done = p.frames >= 60.0f;
      }
      benchmark::DoNotOptimize(p);
      m->Update(~uint64_t{0});
      m->collision->Update(~uint64_t{0});
    }
  }

  course::Course course;
  std::vector<std::unique_ptr<app::actor::CollisionMeshItem>> items;
  std::unique_ptr<core::EntitySystem> system;
  std::vector<std::unique_ptr<Character>> characters;
  std::vector<Kind> kinds;
  std::vector<core::EntityMove*> moves;
  std::vector<Plain> plain;
  std::vector<int> age;
};

void BM_ReactionFrame(benchmark::State& state) {
  Reactors reactors(static_cast<int>(state.range(0)));
  for (int i = 0; i < 2 * kRehit; ++i) reactors.Frame();  // warm: every character hit again
  uint64_t allocations = 0;
  for (auto _ : state) {
    zk::testing::AllocationCounter counter;
    reactors.Frame();
    allocations += counter.count();
  }
  state.counters["allocations"] = static_cast<double>(allocations);
  if (allocations != 0) state.SkipWithError("a warm reaction frame allocated");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReactionFrame)->Arg(500);

void BM_PlainReactionLoop(benchmark::State& state) {
  Reactors reactors(static_cast<int>(state.range(0)));
  for (int i = 0; i < 2 * kRehit; ++i) reactors.PlainFrame();
  for (auto _ : state) reactors.PlainFrame();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainReactionLoop)->Arg(500);

}  // namespace
