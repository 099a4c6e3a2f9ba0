// Feldor's ice wall raising 40 pieces among 200 characters (each piece's box against every
// character's circle, the list read under the actor list's lock) against the same
// rectangle-circle tests over plain vectors in a loop written here.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "actors/actor_component.h"
#include "actors/actor_world_hooks.h"
#include "behaviours/bosses/feldor_ice_wall.h"
#include "characters/character.h"
#include "entity/core/entity.h"
#include "entity/core/entity_operations.h"
#include "entity/core/entity_system.h"
#include "entity/move/entity_move.h"
#include "entity/move/entity_move_collision.h"

namespace {

using app::actor::Actor;
using app::actor::Character;
using IceWall = app::actor::CharacterFeldorComponentForIceWall;
constexpr int kPieces = 40;
constexpr int kCharacters = 200;
constexpr float kStep = 0.016666666f;

class ActorList : public app::actor::ActorWorldHooks {
 public:
  void PostWorldNotification(uint32_t, const void*) override {}
  app::actor::ActorIdList LockWorldActorList() override {
    return {ids.data(), static_cast<uint32_t>(ids.size()), this};
  }
  void UnlockWorldActorList() override {}
  void PushGameEvent(uint32_t, const void*, uint32_t) override {}
  std::vector<uint32_t> ids;
};

// Pieces on a ring of radius 20, characters in a field around it, none in a piece's way.
float PieceX(int i) { return 20.0f * std::sin(0.157f * static_cast<float>(i)); }
float PieceZ(int i) { return 20.0f * std::cos(0.157f * static_cast<float>(i)); }
float WalkerX(int i) { return -45.0f + 4.5f * static_cast<float>(i % 20); }
float WalkerZ(int i) { return 60.0f + 4.0f * static_cast<float>(i / 20); }

void BM_IceWallFrame(benchmark::State& state) {
  core::EntitySystem system(nullptr);
  system.ReserveEntities(512);
  core::EntitySystem::SetInstance(&system);
  ActorList list;
  app::actor::SetActorWorldHooks(&list);
  std::vector<std::unique_ptr<Actor>> pieces;
  std::vector<std::unique_ptr<Character>> walkers;
  for (int i = 0; i < kCharacters; ++i) {
    auto c = std::make_unique<Character>("walker", 1);
    c->AttachMove();
    static_cast<core::EntityMove*>(c->move)->CreateMoveCollision()->worker.radius = 1.0f;
    const float at[3] = {WalkerX(i), 0.0f, WalkerZ(i)};
    core::SetActorPosition(c.get(), at);
    c->RemoveDisableFlags(core::kReasonNotActivated);
    list.ids.push_back(core::AcquireActorId(c.get()));
    walkers.push_back(std::move(c));
  }
  auto boss = std::make_unique<Character>("feldor", 1);
  {
    IceWall wall(boss.get());
    for (int i = 0; i < kPieces; ++i) {
      auto p = std::make_unique<Actor>("piece", false);
      const float at[3] = {PieceX(i), 0.0f, PieceZ(i)};
      core::SetActorPosition(p.get(), at);
      app::actor::SetActorYaw(p.get(), 0.157f * static_cast<float>(i));
      p->AddComponent(new app::actor::ActorComponentForStandardAction());
      p->RemoveDisableFlags(core::kReasonNotActivated);
      wall.pieces[i / IceWall::kGroupSize][i % IceWall::kGroupSize].pieceActorId = core::AcquireActorId(p.get());
      pieces.push_back(std::move(p));
    }
    wall.enabled = wall.gathered = wall.ready = 1;
    for (auto _ : state) {
      for (auto& g : wall.pieces) {
        for (auto& r : g) r.pieceState = IceWall::kRaiseRequested;
      }
      wall.UpdateIceWall(kStep);
      benchmark::DoNotOptimize(wall.pieces[0][0].pieceState);
    }
  }
  state.SetItemsProcessed(state.iterations() * kPieces * kCharacters);
  pieces.clear();
  walkers.clear();
  boss.reset();
  app::actor::SetActorWorldHooks(nullptr);
  core::EntitySystem::SetInstance(nullptr);
}
BENCHMARK(BM_IceWallFrame);

// The peer: the same rectangles (3 w by 2 w, w = 0.6, turned by the piece's yaw) against
// the same circles, over vectors.
void BM_PlainBoxCircle(benchmark::State& state) {
  struct Piece {
    float x, z, yaw;
    uint32_t state;
  };
  struct Circle {
    float x, z, r;
  };
  std::vector<Piece> pieces;
  std::vector<Circle> circles;
  for (int i = 0; i < kPieces; ++i) pieces.push_back({PieceX(i), PieceZ(i), 0.157f * static_cast<float>(i), 2});
  for (int i = 0; i < kCharacters; ++i) circles.push_back({WalkerX(i), WalkerZ(i), 0.5f});
  const float hx = 1.5f * 0.6f, hz = 0.6f;
  for (auto _ : state) {
    for (Piece& p : pieces) {
      const float s = std::sin(p.yaw), c = std::cos(p.yaw);
      bool blocked = false;
      for (const Circle& k : circles) {
        const float dx = k.x - p.x, dz = k.z - p.z;
        const float lx = std::clamp(dx * c - dz * s, -hx, hx), lz = std::clamp(dx * s + dz * c, -hz, hz);
        const float ox = dx * c - dz * s - lx, oz = dx * s + dz * c - lz;
        if (ox * ox + oz * oz <= k.r * k.r) {
          blocked = true;
          break;
        }
      }
      p.state = blocked ? 4 : 1;
    }
    benchmark::DoNotOptimize(pieces.data());
  }
  state.SetItemsProcessed(state.iterations() * kPieces * kCharacters);
}
BENCHMARK(BM_PlainBoxCircle);

}  // namespace
