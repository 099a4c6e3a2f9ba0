// The gravity areas' catch step: 500 characters of the world's actor list, looked up in
// the id table under the actor-list lock, tested against 8 areas, caught, kept or released
// (half stand inside an area; the areas' radius alternates so that a tenth of the
// characters are caught and released in turn),
// against the same inside tests and factor writes over a std::vector of positions without
// locks or look-ups. The catch step also reports how long it held the actor-list lock.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "actors/actor_world_hooks.h"
#include "behaviours/action_world_link.h"
#include "behaviours/bosses/braddan_gravity_area.h"
#include "behaviours/register_state_behavior_types.h"
#include "characters/character.h"
#include "characters/character_status.h"
#include "characters/state_behavior_registry.h"
#include "entity/core/entity_operations.h"
#include "entity/core/entity_system.h"
#include "entity/move/entity_move.h"

namespace {

using app::actor::Character;
using Gravity = app::actor::CharacterBraddanComponentForGravityArea;
constexpr int kAreas = 8;
constexpr float kAreaRadius = 3.0f, kAreaHalfHeight = 2.0f;
// The radius of odd frames: the characters standing 2.75 from a centre fall outside.
constexpr float kShrunkRadius = 2.5f;

class PresentWorld : public app::actor::ActionWorldLink {
 public:
  Character* GetPlayer() override { return nullptr; }
  void SetTimeScaleRequest(uint32_t, float, float, float) override {}
  void ClearTimeScaleRequest(uint32_t) override {}
  void SetActorLock(app::actor::Actor*) override {}
  void ClearActorLock(app::actor::Actor*) override {}
  void ResetWorldStateSlot() override {}
  uint32_t GetExtraModeIndicator() const override { return 0; }
  void SetExtraModeIndicator(uint32_t) override {}
  bool FindMoveRoute(uint32_t, app::actor::MoveRouteView*) override { return false; }
  app::actor::GimmickFinder* GetGimmickFinder() override { return nullptr; }
  bool GetViewCameraForward(float[3]) override { return false; }
};

// The actor list under a lock that times how long each hold lasts.
class TimedListHooks : public app::actor::ActorWorldHooks {
 public:
  void PostWorldNotification(uint32_t, const void*) override {}
  app::actor::ActorIdList LockWorldActorList() override {
    lock_.lock();
    entered_ = std::chrono::steady_clock::now();
    return {ids.data(), static_cast<uint32_t>(ids.size()), this};
  }
  void UnlockWorldActorList() override {
    held += std::chrono::steady_clock::now() - entered_;
    ++holds;
    lock_.unlock();
  }
  void PushGameEvent(uint32_t, const void*, uint32_t) override {}
  std::vector<uint32_t> ids;
  std::chrono::steady_clock::duration held{};
  int64_t holds = 0;

 private:
  std::mutex lock_;
  std::chrono::steady_clock::time_point entered_;
};

// Area k's centre; characters stand on a ring through the areas and beside them.
void AreaCentre(int k, float out[3]) {
  out[0] = 10.0f * static_cast<float>(k);
  out[1] = 0.0f;
  out[2] = 0.0f;
}
void StandPoint(int i, float out[3]) {
  AreaCentre(i % kAreas, out);
  // Half stand well inside their area, a tenth at its edge, the rest outside.
  out[2] += (i & 1) != 0 ? 2.0f : (i % 10 == 0 ? 2.75f : 5.0f);
}
float FrameRadius(int frame) { return (frame & 1) != 0 ? kShrunkRadius : kAreaRadius; }

struct Crowd {
  explicit Crowd(int n) {
    app::actor::ClearStateBehaviorRegistry();
    app::actor::RegisterStateBehaviorTypes();
    system = std::make_unique<core::EntitySystem>(nullptr);
    system->ReserveEntities(static_cast<uint32_t>(n) + 8);
    core::EntitySystem::SetInstance(system.get());
    boss = std::make_unique<Character>("braddan", 1);
    areas = new Gravity(boss.get());
    boss->AddCharacterComponent(areas);
    boss->character_status()->SetCollisionSides(0x1, 0x2);
    boss->character_status()->hit_points = {100, 100, 0, 0, 0};
    areas->caughtGravityFactor = 2.0f;
    areas->caughtHorizontalFactor = 0.5f;
    hooks.ids.push_back(core::AcquireActorId(boss.get()));
    for (int k = 0; k < kAreas; ++k) {
      float c[3];
      AreaCentre(k, c);
      areas->AddGravityArea(c, 1000.0f, kAreaRadius, kAreaHalfHeight, kAreaRadius);
      areas->lastArea->started = 1;  // no effect service: the areas stay as they are
    }
    for (int i = 0; i < n; ++i) {
      auto c = std::make_unique<Character>("bench", 1);
      c->AttachMove();
      c->character_status()->SetCollisionSides(0x2, 0x1);
      c->character_status()->hit_points = {100, 100, 0, 0, 0};
      float p[3];
      StandPoint(i, p);
      core::SetActorPosition(c.get(), p);
      hooks.ids.push_back(core::AcquireActorId(c.get()));
      crowd.push_back(std::move(c));
    }
    app::actor::SetActionWorldLink(&world);
    app::actor::SetActorWorldHooks(&hooks);
  }
  ~Crowd() {
    app::actor::SetActorWorldHooks(nullptr);
    app::actor::SetActionWorldLink(nullptr);
    crowd.clear();
    boss.reset();
    core::EntitySystem::SetInstance(nullptr);
    system.reset();
    app::actor::ClearStateBehaviorRegistry();
  }

  std::unique_ptr<core::EntitySystem> system;
  std::unique_ptr<Character> boss;
  Gravity* areas = nullptr;
  std::vector<std::unique_ptr<Character>> crowd;
  PresentWorld world;
  TimedListHooks hooks;
};

void BM_GravityCatch(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Crowd c(n);
  int frame = 0;
  for (auto _ : state) {
    const float r = FrameRadius(++frame);
    for (Gravity::GravityAreaData* a = c.areas->firstArea; a != nullptr; a = a->next()) a->radius = r;
    c.areas->CatchCharacters();
    benchmark::DoNotOptimize(c.areas->firstHit);
  }
  state.counters["caught"] = static_cast<double>(c.areas->hit_count());
  state.counters["lock_held_us"] =
      c.hooks.holds > 0 ? std::chrono::duration<double, std::micro>(c.hooks.held).count() / static_cast<double>(c.hooks.holds)
                        : 0.0;
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_GravityCatch)->Arg(500);

// The same tests and writes inline: positions in a vector, one area index per character
// (-1 free), the factors in vectors.
void BM_PlainCatchLoop(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  struct PlainArea {
    float centre[3];
    float radius, half_height;
  };
  std::vector<PlainArea> areas(kAreas);
  for (int k = 0; k < kAreas; ++k) {
    AreaCentre(k, areas[static_cast<size_t>(k)].centre);
    areas[static_cast<size_t>(k)].radius = kAreaRadius;
    areas[static_cast<size_t>(k)].half_height = kAreaHalfHeight;
  }
  std::vector<float> positions(static_cast<size_t>(n) * 3);
  for (int i = 0; i < n; ++i) StandPoint(i, &positions[static_cast<size_t>(i) * 3]);
  std::vector<int> caught(static_cast<size_t>(n), -1);
  std::vector<float> gravity(static_cast<size_t>(n), 1.0f), horizontal(static_cast<size_t>(n), 1.0f);
  auto inside = [&](int k, const float* q) {
    const PlainArea& a = areas[static_cast<size_t>(k)];
    if (std::fabs(a.centre[1] - q[1]) > a.half_height) return false;
    const float dx = a.centre[0] - q[0], dz = a.centre[2] - q[2];
    return dx * dx + dz * dz <= a.radius * a.radius;
  };
  int frame = 0;
  for (auto _ : state) {
    const float r = FrameRadius(++frame);
    for (PlainArea& a : areas) a.radius = r;
    for (int i = 0; i < n; ++i) {
      const float* q = &positions[static_cast<size_t>(i) * 3];
      int& area = caught[static_cast<size_t>(i)];
      if (area >= 0 && inside(area, q)) continue;
      int found = -1;
      for (int k = 0; k < kAreas && found < 0; ++k)
        if (k != area && inside(k, q)) found = k;
      area = found;
      gravity[static_cast<size_t>(i)] = found >= 0 ? 2.0f : 1.0f;
      horizontal[static_cast<size_t>(i)] = found >= 0 ? 0.5f : 1.0f;
    }
    benchmark::DoNotOptimize(gravity.data());
    benchmark::DoNotOptimize(horizontal.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PlainCatchLoop)->Arg(500);

}  // namespace
