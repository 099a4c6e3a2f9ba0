// One frame of 1000 characters' own per-frame step: the fade ramp and the two other ramps,
// a form test, and two extra components each, against the same arithmetic on a plain
// struct array with the components' work written inline.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "characters/character.h"
#include "characters/character_component.h"
#include "characters/character_status.h"
#include "entity/core/entity_system.h"
#include "runtime/name_hash.h"

namespace {

using app::actor::Character;
using app::actor::CharacterExtraComponent;

// An extra component whose step counts a timer down and accumulates a value.
struct TimerExtra : CharacterExtraComponent {
  explicit TimerExtra(uint32_t order) : CharacterExtraComponent(qor::util::NameHash("Timer") + order, order) {}
  void Step(Character&, float step, bool dead) override {
    if (dead) return;
    timer = std::max(0.0f, timer - step);
    value += step * 0.5f;
  }
  float timer = 1000.0f;
  float value = 0.0f;
};

const uint32_t kForm2 = qor::util::NameHash("FORM2");

void BM_CharacterStep(benchmark::State& state) {
  core::EntitySystem system(nullptr);
  core::EntitySystem::SetInstance(&system);
  const auto count = static_cast<size_t>(state.range(0));
  std::vector<std::unique_ptr<Character>> characters;
  for (size_t i = 0; i < count; ++i) {
    auto c = std::make_unique<Character>("bench", 1);
    c->AddCharacterComponent(new TimerExtra(CharacterExtraComponent::kOrderExtraMode));
    c->AddCharacterComponent(new TimerExtra(CharacterExtraComponent::kOrderStealth));
    c->character_status()->hit_points = {100, 100, 0, 0, 0};
    c->ChangeForm(static_cast<uint32_t>(i % 2));
    characters.push_back(std::move(c));
  }
  uint32_t frame = 0;
  uint32_t in_form = 0;
  for (auto _ : state) {
    for (auto& c : characters) {
      // Every 60 frames a new fade starts, so ramps run most of the time.
      if (frame % 60 == 0) c->StartFade(frame % 120 == 0 ? 0.0f : 1.0f, 0.5f);
      in_form += c->IsInForm(kForm2) ? 1u : 0u;
      c->StepCharacter(1.0f / 60.0f);
    }
    ++frame;
  }
  benchmark::DoNotOptimize(in_form);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
  characters.clear();
  core::EntitySystem::SetInstance(nullptr);
}
BENCHMARK(BM_CharacterStep)->Arg(1000);

// The peer: the same values in a plain struct, the extra work inline; like the character
// it steps ramps 1 and 2 only while they run and hands a changed fade to a figure.
struct PlainRamp {
  float current = 1.0f, target = 1.0f, start = 1.0f, elapsed = 0.0f, duration = 0.0f;
  bool Step(float dt) {
    const float before = current;
    if (elapsed < duration) {
      elapsed += dt;
      current = std::clamp(start + (target - start) * std::min(elapsed / duration, 1.0f), 0.0f, 1.0f);
    } else {
      current = std::clamp(target, 0.0f, 1.0f);
    }
    return current != before;
  }
};
struct PlainCharacter {
  PlainRamp ramps[3];
  float* figure_fade = nullptr;  // where a figure would take the fade (none here)
  uint8_t changed = 0;
  uint8_t active = 0;  // ramps 1 and 2 running
  uint8_t form = 0;
  int32_t hit_points = 100;
  float timers[2] = {1000.0f, 1000.0f};
  float values[2] = {0.0f, 0.0f};
};

void BM_PlainStructStep(benchmark::State& state) {
  const auto count = static_cast<size_t>(state.range(0));
  std::vector<PlainCharacter> characters(count);
  for (size_t i = 0; i < count; ++i) characters[i].form = static_cast<uint8_t>(i % 2);
  uint32_t frame = 0;
  uint32_t in_form = 0;
  for (auto _ : state) {
    for (PlainCharacter& c : characters) {
      if (frame % 60 == 0) {
        PlainRamp& r = c.ramps[0];
        r.start = r.current;
        r.target = frame % 120 == 0 ? 0.0f : 1.0f;
        r.elapsed = 0.0f;
        r.duration = 0.5f;
      }
      in_form += c.form == 1 ? 1u : 0u;
      if (c.ramps[0].Step(1.0f / 60.0f)) c.changed = 1;
      for (int r = 1; r < 3; ++r) {
        if ((c.active & (1u << r)) == 0) continue;
        c.ramps[r].Step(1.0f / 60.0f);
        if (!(c.ramps[r].elapsed < c.ramps[r].duration)) c.active &= static_cast<uint8_t>(~(1u << r));
      }
      if (c.changed != 0) {
        if (c.figure_fade != nullptr) *c.figure_fade = c.ramps[0].current;
        c.changed = 0;
      }
      const bool dead = c.hit_points < 1;
      for (int e = 0; e < 2; ++e) {
        if (dead) continue;
        c.timers[e] = std::max(0.0f, c.timers[e] - 1.0f / 60.0f);
        c.values[e] += (1.0f / 60.0f) * 0.5f;
      }
    }
    ++frame;
  }
  benchmark::DoNotOptimize(in_form);
  benchmark::DoNotOptimize(characters.data());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}
BENCHMARK(BM_PlainStructStep)->Arg(1000);

}  // namespace
