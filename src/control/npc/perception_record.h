#pragma once
// What one perception pass found, slot by slot, and the readers that turn a slot into
// the uniform answer the alert update takes.
#include <cstdint>

namespace app::actor {
class Actor;
class ActorComponentForActionTarget;
class CharacterComponentForLivingAction;
class CharacterComponentForMaintainAltitude;
class CharacterComponentForTalkEvent;
}  // namespace app::actor

namespace app::game::action {

enum StimulusSlotIndex : uint32_t {
  kSlotSight = 0,
  kSlotAllies = 1,
  kSlotNoise = 2,
  kSlotProximity = 3,
  kSlotDamage = 4,
  kSlotGroupShare = 5,
  kStimulusSlotCount = 6,
};

struct StimulusSlot {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float amount = 0.0f;
  uint32_t priority = 0;
};

struct PerceptionRecord {
  static constexpr uint32_t kSlippedIntoStealth = 0x1;
  StimulusSlot slots[kStimulusSlotCount];
  uint32_t ally_source = 0;
  uint32_t flags = 0;
  uint8_t ally_found = 0;
};

// Entry k reads slot k: its position and priority, and the source number (entry 1 the
// record's ally source word); answers the amount.
using StimulusReader = float (*)(const PerceptionRecord& record, float position[3], uint32_t* priority,
                                 uint32_t* source);
extern const StimulusReader ReadStimulusSlot[kStimulusSlotCount];

// The actor's component of that role only when it is of the expected class.
app::actor::ActorComponentForActionTarget* GetActionTargetComponent(const app::actor::Actor* actor, uint32_t role);
app::actor::CharacterComponentForLivingAction* GetLivingActionComponent(const app::actor::Actor* actor, uint32_t role);
app::actor::CharacterComponentForMaintainAltitude* GetMaintainAltitudeComponent(const app::actor::Actor* actor,
                                                                                uint32_t role);
app::actor::CharacterComponentForTalkEvent* GetTalkEventComponent(const app::actor::Actor* actor, uint32_t role);

}  // namespace app::game::action
