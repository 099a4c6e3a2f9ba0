#include "characters/playable_control.h"

#include <cmath>

#include "actors/actor.h"

namespace app::actor {

const zk::TypeTag ActorComponentForPlayableControl::kTypeTag{"app::actor::ActorComponentForPlayableControl"};

ActorComponentForAttackAction* ActorComponentForPlayableControl::AttackAction() const {
  return owner != nullptr ? owner->FindComponent<ActorComponentForAttackAction>() : nullptr;
}

void ActorComponentForPlayableControl::BeginFrame() {
  request_mask = 0;
  if (ActorComponentForAttackAction* attack = AttackAction()) {
    attack->input_word = 0;
    attack->state_word = 0;
    attack->action_value = 0;
  }
}

void ActorComponentForPlayableControl::Advance(float seconds) {
  if (!(seconds > 0.0f) || !std::isfinite(seconds)) return;
  for (Entry& e : action_entries) e.cooldown = e.cooldown > seconds ? e.cooldown - seconds : 0.0f;
  for (Entry& e : extra_entries) e.cooldown = e.cooldown > seconds ? e.cooldown - seconds : 0.0f;
  const float rate = charging != 0 ? -drain_rate : refill_rate;
  if (!(rate != 0.0f) || !std::isfinite(rate)) return;
  // Whole units move the gauge; the rest waits for the next frame.
  gauge_fraction_ += rate * seconds;
  const float whole = std::trunc(gauge_fraction_);
  gauge_fraction_ -= whole;
  if (whole == 0.0f) return;
  const double next = static_cast<double>(gauge) + whole;
  if (next <= 0.0) {
    gauge = 0;
    gauge_fraction_ = 0.0f;
    charging = 0;  // the charge ran out
  } else if (next >= gauge_max) {
    gauge = gauge_max;
    gauge_fraction_ = 0.0f;
  } else {
    gauge = static_cast<uint32_t>(next);
  }
}

bool ActorComponentForPlayableControl::RequestSlotA(uint32_t index) {
  if (index >= kActionEntryCount || !action_entries[index].Usable()) return false;
  if (ActorComponentForAttackAction* attack = AttackAction()) attack->action_value = action_entries[index].action_value;
  request_mask |= SlotABit(index);
  return true;
}

bool ActorComponentForPlayableControl::RequestSlotB(uint32_t index) {
  if (index >= kExtraEntryCount || !extra_entries[index].Usable()) return false;
  if (ActorComponentForAttackAction* attack = AttackAction()) attack->action_value = 0;
  request_mask |= SlotBBit(index);
  return true;
}

bool ActorComponentForPlayableControl::StartCharge() {
  if (charging != 0 || gauge < start_level) return false;
  charging = 1;
  return true;
}

}  // namespace app::actor
