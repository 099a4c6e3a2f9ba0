// Locomotion frames of many characters (running, dashing, strafing and steering in the
// air, each with its move step) against the same speed, gait, lean and drive formulas
// written inline over the same characters and moves.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "actors/actor_component.h"
#include "behaviours/battle_state_behavior_component.h"
#include "behaviours/behavior_support.h"
#include "behaviours/locomotion/jump_locomotion.h"
#include "behaviours/locomotion/locomotion_form.h"
#include "behaviours/register_state_behavior_types.h"
#include "characters/character.h"
#include "characters/state_behavior_registry.h"
#include "entity/core/entity_system.h"
#include "entity/move/entity_move.h"
#include "runtime/name_hash.h"
#include "support/allocation_counter.h"

namespace {

using app::actor::Character;
using Battle = app::actor::CharacterComponentForBattleStateBehavior;
namespace form = app::actor::form;
constexpr float kStep = 0.016666666f;

struct Runners {
  explicit Runners(int n) {
    app::actor::ClearStateBehaviorRegistry();
    app::actor::RegisterStateBehaviorTypes();
    system = std::make_unique<core::EntitySystem>(nullptr);
    system->ReserveEntities(static_cast<uint32_t>(n) + 8);
    core::EntitySystem::SetInstance(system.get());
    const char* keys[] = {"GROUND_LOCOMOTION_MOVE_LOOP", "GROUND_LOCOMOTION_DASH", "STRAFE_GROUND_LOCOMOTION_MOVE",
                          "GROUND_LOCOMOTION_JUMP"};
    for (int i = 0; i < n; ++i) {
      auto c = std::make_unique<Character>("bench", 1);
      c->AttachMove();
      static_cast<core::EntityMove*>(c->move)->no_gravity = 1;
      auto* input = new app::actor::ActorComponentForMoveInput;
      input->input_level = 0.5f + 0.5f * static_cast<float>(i % 7) / 6.0f;
      input->input_angle = 0.3f * std::sin(static_cast<float>(i));
      c->AddComponent(input);
      c->AddTag(app::actor::behaviors::kJumpAirControlTag);
      auto* b = new Battle(c.get());
      c->SetStateBehaviorComponent(b);
      c->OnStateEnter(qor::util::NameHash(keys[i % 4]));
      behaviours.push_back(b);
      inputs.push_back(input);
      moves.push_back(static_cast<core::EntityMove*>(c->move));
      characters.push_back(std::move(c));
    }
  }
  ~Runners() {
    characters.clear();
    core::EntitySystem::SetInstance(nullptr);
    app::actor::ClearStateBehaviorRegistry();
  }
  void Frame() {
    for (size_t i = 0; i < behaviours.size(); ++i) {
      benchmark::DoNotOptimize(behaviours[i]->UpdateBehavior(kStep));
      behaviours[i]->LeaveBehavior(kStep);
      moves[i]->Update(~uint64_t{0});
    }
  }
  // The ground move's formulas inline: speeds for the input, gait, turn rate and lean
  // from the form, the forward drive and brakes, the clamped steering, the move step.
  void PlainFrame() {
    for (size_t i = 0; i < characters.size(); ++i) {
      Character* c = characters[i].get();
      core::EntityMove* m = moves[i];
      const float level = inputs[i]->input_level, angle = inputs[i]->input_angle;
      const float t = level <= 0.4f ? 0.0f : (level >= 0.9f ? 1.0f : (level - 0.4f) / 0.49999997f);
      const float walk = form::WalkSpeed(c), jog = form::JogSpeed(c), run = form::RunSpeed(c),
                  dash = form::DashSpeed(c);
      const float u = t > 0.5f ? 2.0f * (t - 0.5f) : 2.0f * t;
      const float s = t > 0.5f ? jog + (run - jog) * u : walk + (jog - walk) * u;
      const float a = t > 0.5f ? form::JogAccel(c) + (form::RunAccel(c) - form::JogAccel(c)) * u
                               : form::WalkAccel(c) + (form::JogAccel(c) - form::WalkAccel(c)) * u;
      const float d = t > 0.5f ? form::JogBrake(c) + (form::RunBrake(c) - form::JogBrake(c)) * u
                               : form::WalkBrake(c) + (form::JogBrake(c) - form::WalkBrake(c)) * u;
      m->steer_direction[0] = 0.0f, m->steer_direction[1] = 0.0f, m->steer_direction[2] = a;
      m->max_speed[0] = s, m->max_speed[1] = 0.0f, m->max_speed[2] = s;
      m->acceleration_model = 3;
      m->steer_mode = 1;
      const float limit = kStep * c->turn_rate;
      c->AddYaw(std::clamp(angle, -limit, limit));
      app::actor::behaviors::SetBrake(m, d, form::VerticalBrake(c), 3);
      float g = 0.0f;
      if (s >= dash) {
        g = 1.0f;
      } else if (s >= run) {
        g = 0.5f + 0.5f * (s - run) / (dash - run);
      } else if (s >= jog) {
        g = 0.25f + 0.25f * (s - jog) / (run - jog);
      } else if (s >= walk) {
        g = 0.25f * (s - walk) / (jog - walk);
      }
      const float r0 = app::actor::behaviors::FormValue(c, form::kMoveTurnRate0);
      c->turn_rate = g >= 1.0f ? app::actor::behaviors::FormValue(c, form::kMoveTurnRate0 + 3) : r0;
      const float low = app::actor::behaviors::FormValue(c, form::kLeanAngleLowSlow),
                  high = app::actor::behaviors::FormValue(c, form::kLeanAngleHighSlow);
      const float f = std::fabs(angle) > high ? 1.0f
                                              : (std::fabs(angle) < low || !(high > low)
                                                     ? 0.0f
                                                     : (std::fabs(angle) - low) / (high - low));
      const float lean = angle < 0.0f ? 0.5f + 0.5f * f : 0.5f - 0.5f * f;
      const float rate = std::clamp(kStep / 0.099999994f, 0.0f, 1.0f);
      c->gait_level += (g - c->gait_level) * rate;
      c->lean_level += (lean - c->lean_level) * rate;
      c->SetMoveLevel(1);
      m->Update(~uint64_t{0});
    }
  }
  std::unique_ptr<core::EntitySystem> system;
  std::vector<std::unique_ptr<Character>> characters;
  std::vector<Battle*> behaviours;
  std::vector<app::actor::ActorComponentForMoveInput*> inputs;
  std::vector<core::EntityMove*> moves;
};

void BM_LocomotionFrame(benchmark::State& state) {
  Runners runners(static_cast<int>(state.range(0)));
  for (int i = 0; i < 3; ++i) runners.Frame();  // warm
  uint64_t allocations = 0;
  for (auto _ : state) {
    zk::testing::AllocationCounter counter;
    runners.Frame();
    allocations += counter.count();
  }
  state.counters["allocations"] = static_cast<double>(allocations);
  if (allocations != 0) state.SkipWithError("a warm locomotion frame allocated");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LocomotionFrame)->Arg(1000);

void BM_PlainGroundMove(benchmark::State& state) {
  Runners runners(static_cast<int>(state.range(0)));
  for (int i = 0; i < 3; ++i) runners.PlainFrame();
  for (auto _ : state) runners.PlainFrame();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainGroundMove)->Arg(1000);

}  // namespace
