#pragma once
// The hero's control component: the action slots the modifier button reaches (five action
// entries, slot A, and two extra entries, slot B), the special gauge with its charge, and
// the long-hold and multi-tap options the player control reads. The player control starts
// its frame, advances it by the frame time and asks for slots; the behaviours read the
// request mask and the AttackAction's action value it leaves.
#include <cstdint>

#include "actors/actor_component.h"

namespace app::actor {

class ActorComponentForPlayableControl : public ActorComponent {
  VELDRAKE_ACTOR_COMPONENT(ActorComponentForPlayableControl, ActorComponent, "PlayableControl")

 public:
  static constexpr uint32_t kActionEntryCount = 5;
  static constexpr uint32_t kExtraEntryCount = 2;
  // Request-mask bit of slot A entry i and of slot B entry j.
  static constexpr uint32_t SlotABit(uint32_t i) { return 1u << i; }
  static constexpr uint32_t SlotBBit(uint32_t j) { return 1u << (kActionEntryCount + j); }

  struct Entry {
    uint32_t action_value = 0;  // written into the AttackAction's action value (slot A)
    uint32_t message_id = 0;    // the action guide's text; 0: nothing shown
    float cooldown = 0.0f;      // seconds; the entry is blocked while above 0
    uint8_t present = 0;
    uint8_t enabled = 0;
    uint8_t blocked = 0;  // by the status's restrictions
    uint8_t shown = 0;

    bool Usable() const { return present != 0 && enabled != 0 && blocked == 0 && !(cooldown > 0.0f); }
  };

  ActorComponentForPlayableControl() : ActorComponent(kRoleKey) {}

  // The start of the player control's frame: clears the slot request mask and the owner's
  // AttackAction input word, attack-state word and action value.
  void BeginFrame();
  // Advances the entries' cool-downs and the gauge by `seconds`: while charging the gauge
  // drains at drain_rate (the charge ends when it runs out), otherwise it refills at
  // refill_rate up to gauge_max.
  void Advance(float seconds);
  // Slot A entry `index` (0-4): when usable its action value goes into the owner's
  // AttackAction and its bit into the request mask. False (nothing changes) otherwise.
  bool RequestSlotA(uint32_t index);
  // Slot B entry `index` (0-1): when usable the AttackAction's action value is cleared
  // and its bit goes into the request mask. False otherwise.
  bool RequestSlotB(uint32_t index);

  // The special action's gauge: whether it may start (at least gauge_min), the charge
  // (from start_level, once), and its end.
  bool GaugeAllowsSpecial() const { return gauge >= gauge_min; }
  bool StartCharge();
  void StopCharge() { charging = 0; }
  // The special action was not allowed: latch acknowledgement and charge are dropped.
  void ClearCharge() {
    charging = 0;
    acknowledged = 0;
  }

  Entry action_entries[kActionEntryCount];
  Entry extra_entries[kExtraEntryCount];
  uint32_t request_mask = 0;
  uint32_t gauge = 0;  // saved with the player between respawns
  uint32_t gauge_max = 1000;
  uint32_t gauge_min = 0;
  uint32_t start_level = 0;
  float refill_rate = 0.0f;  // gauge units per second
  float drain_rate = 0.0f;   // gauge units per second while charging
  uint8_t enabled = 1;
  uint8_t charging = 0;
  uint8_t acknowledged = 0;  // the behaviour took the special action's latch
  uint8_t long_hold = 0;     // attack 1 reads long holds (0x20000) and releases (0x10000)
  uint8_t multi_tap = 0;
  uint8_t attack_states = 0;  // the attack-state word is written from the buttons
  uint8_t saved_flag = 0;     // a flag byte kept in the saved game data

 private:
  ActorComponentForAttackAction* AttackAction() const;
  float gauge_fraction_ = 0.0f;  // the part of a gauge unit not yet added or taken
};

}  // namespace app::actor
