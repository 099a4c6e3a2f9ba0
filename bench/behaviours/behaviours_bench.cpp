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

// The same arithmetic per character, written plainly behind one virtual call: the
// behaviour's own work (attack: the target point and the homing's aim; approach: the move
// settings, the folded turn toward the target and the yaw's quaternion; avoid: the timers),
// the leave step's tests, then the move step's integration (acceleration model 3 with its
// fade and steering for the approach, model 1 without limits otherwise; brake models 3
// and 1; gravity off; the displacement and the placement).
constexpr float kPi = 3.14159265f, kTwoPi = 6.2831853f, kTiny = 1.1920929e-7f;
float PlainWrap(float a) {
  float r = std::fmod(a, kTwoPi);
  if (r < 0.0f) r += kTwoPi;
  return r >= kTwoPi ? 0.0f : r;
}
float PlainFade(float strength, float along, float limit) {
  if (along <= kTiny) return strength;
  const float r = along / limit;
  if (!(r < 1.0f)) return 0.0f;
  return strength - strength * r * r * r * r * r;
}
float PlainHorizontal(const float v[3]) { return std::sqrt(v[0] * v[0] + v[2] * v[2]); }
void PlainRotate(float out[3], const float r[9], const float v[3]) {
  for (int i = 0; i < 3; ++i) out[i] = r[i * 3] * v[0] + r[i * 3 + 1] * v[1] + r[i * 3 + 2] * v[2];
}
void PlainRotateInverse(float out[3], const float r[9], const float v[3]) {
  for (int i = 0; i < 3; ++i) out[i] = r[i] * v[0] + r[3 + i] * v[1] + r[6 + i] * v[2];
}

struct PlainMove {
  float world[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};  // the node's world matrix
  float position[3] = {}, previous[3] = {}, displacement[3] = {};
  float world_velocity[3] = {}, local_velocity[3] = {}, movement_velocity[3] = {};
  float steer[3] = {}, max_speed[3] = {}, brake[3] = {};
  float speed = 0.0f, movement_speed = 0.0f, time_scale = 1.0f, horizontal_scale = 1.0f;
  float gravity = 0.0f;  // switched off, as for the fighters
  uint32_t model = 1, brake_model = 1, steer_mode = 0;
  bool dirty = false;

  void Step(float dt) {
    float r[9];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r[i * 3 + j] = world[i * 4 + j];
    float a[3] = {}, limit[3] = {}, b[3] = {};
    if (model == 3) {
      float m[3];
      PlainRotateInverse(m, r, movement_velocity);
      const float ax = std::fabs(m[0]), az = std::fabs(m[2]);
      const float wx = ax + az > kTiny ? ax / (ax + az) : 0.0f, wz = ax + az > kTiny ? az / (ax + az) : 0.0f;
      const float top = wx * max_speed[0] + wz * max_speed[2];
      const float h = PlainHorizontal(steer);
      if (h > kTiny) {
        const float e[3] = {steer[0] / h, 0.0f, steer[2] / h};
        const float strength = PlainFade(h, e[0] * m[0] + e[2] * m[2], top);
        for (int i = 0; i < 3; i += 2) a[i] = e[i] * strength * dt, limit[i] = e[i] * top;
      }
      float local[3];
      PlainRotateInverse(local, r, world_velocity);
      const float hl = PlainHorizontal(local);
      local[0] = steer[0] / h * hl;
      local[2] = steer[2] / h * hl;
      PlainRotate(world_velocity, r, local);
      std::memcpy(local_velocity, local, sizeof local);
    } else {
      PlainRotateInverse(local_velocity, r, world_velocity);
    }
    const float* v0 = local_velocity;
    if (brake_model == 3) {
      b[1] = dt * brake[1];
      const float ax = std::fabs(v0[0]), az = std::fabs(v0[2]), h = PlainHorizontal(v0);
      if (h > kTiny) {
        const float k = (ax / (ax + az) * brake[0] + az / (ax + az) * brake[2]) * dt / h;
        b[0] = std::fabs(v0[0] * k), b[2] = std::fabs(v0[2] * k);
      }
    } else if (speed > kTiny) {
      for (int i = 0; i < 3; ++i) b[i] = std::fabs(v0[i] * (dt * brake[0] / speed));
    }
    float v[3];
    for (int i = 0; i < 3; ++i) {
      v[i] = local_velocity[i] + a[i];
      const float l = std::fabs(limit[i]), mag = std::fabs(v[i]);
      if (mag > l) v[i] = std::copysign(std::fmax(mag - b[i], l), v[i]);
    }
    const float up[3] = {r[1], r[4], r[7]};  // R^T (0, 1, 0)
    float w = v[0] * up[0] + v[1] * up[1] + v[2] * up[2];
    for (int i = 0; i < 3; ++i) v[i] -= up[i] * w;
    w -= gravity * dt;
    for (int i = 0; i < 3; ++i) v[i] += up[i] * w;
    std::memcpy(local_velocity, v, sizeof v);
    float old[3];
    std::memcpy(old, world_velocity, sizeof old);
    PlainRotate(world_velocity, r, v);
    speed = std::sqrt(world_velocity[0] * world_velocity[0] + world_velocity[1] * world_velocity[1] +
                      world_velocity[2] * world_velocity[2]);
    float d[3];
    for (int i = 0; i < 3; ++i) d[i] = (old[i] + (world_velocity[i] - old[i]) * 0.5f) * dt;
    std::memcpy(movement_velocity, world_velocity, sizeof old);
    const float along = d[1];
    for (int i = 0; i < 3; ++i) d[i] = (i == 1 ? along : 0.0f) + (d[i] - (i == 1 ? along : 0.0f)) * horizontal_scale;
    std::memcpy(displacement, d, sizeof d);
    movement_speed = speed;
    std::memcpy(previous, position, sizeof d);
    for (int i = 0; i < 3; ++i) {
      const float next = previous[i] + d[i];
      if (next != position[i]) dirty = true;
      position[i] = next;
    }
  }
};

struct Body {
  virtual ~Body() = default;
  virtual bool Step(float dt) = 0;
  PlainMove move;
  float target[3] = {}, aim[3] = {}, yaw = 0.0f, quaternion[4] = {0, 0, 0, 1};
  float turn_time_left = 0.0f;
  bool needs_reset = false;
  // The leave step: a turn left to run, works to reset.
  void Leave(float dt) {
    if (turn_time_left > 0.0f) turn_time_left -= dt;
    if (needs_reset) needs_reset = false;
  }
  void RefreshTarget() { std::memcpy(aim, target, sizeof aim); }
};
struct Attacker final : Body {
  bool Step(float dt) override {
    RefreshTarget();
    Leave(dt);
    move.Step(dt * move.time_scale);
    return false;
  }
};
struct Approacher final : Body {
  Approacher() { move.world_velocity[2] = move.speed = 1.0f; }  // the start speed
  float frames = 0.0f, turn_per_frame = 2.0f / 60.0f, radius2 = 0.25f;
  bool Step(float dt) override {
    RefreshTarget();
    move.steer[0] = 0.0f, move.steer[1] = 0.0f, move.steer[2] = 20.0f;
    move.max_speed[0] = move.max_speed[1] = move.max_speed[2] = 6.0f;
    move.model = 3, move.steer_mode = 1, move.brake_model = 3;
    move.brake[0] = move.brake[2] = 3.0f, move.brake[1] = 0.0f;
    const float dx = aim[0] - move.position[0], dy = aim[1] - move.position[1], dz = aim[2] - move.position[2];
    const bool near = dx * dx + dy * dy + dz * dz <= radius2;
    float diff = PlainWrap(std::atan2(dx, dz)) - PlainWrap(yaw);
    if (diff > kPi) diff -= kTwoPi;
    if (diff < -kPi) diff += kTwoPi;
    const float limit = dt * 60.0f * turn_per_frame;
    yaw = PlainWrap(yaw + (diff > limit ? limit : (diff < -limit ? -limit : diff)));
    quaternion[1] = std::sin(yaw * 0.5f), quaternion[3] = std::cos(yaw * 0.5f);
    frames += dt * 60.0f;
    Leave(dt);
    move.Step(dt * move.time_scale);
    return near;
  }
};
struct Avoider final : Body {
  float elapsed = 0.0f, duration = 1e9f, sphere_time = 0.0f;
  bool Step(float dt) override {
    if (sphere_time > 0.0f) sphere_time = dt > sphere_time ? 0.0f : sphere_time - dt;
    elapsed += dt;
    Leave(dt);
    move.Step(dt * move.time_scale);
    return elapsed >= duration;
  }
};

void BM_VirtualFrameBaseline(benchmark::State& state) {
  std::vector<std::unique_ptr<Body>> bodies;
  for (int i = 0; i < state.range(0); ++i) {
    std::unique_ptr<Body> b;
    if (i % 3 == 0) b = std::make_unique<Attacker>();
    else if (i % 3 == 1) b = std::make_unique<Approacher>();
    else b = std::make_unique<Avoider>();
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
