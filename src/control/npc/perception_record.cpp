#include "control/npc/perception_record.h"

#include "actors/actor.h"
#include "actors/actor_component.h"
#include "characters/character_component.h"

namespace app::game::action {

namespace {
template <uint32_t kSlot>
float ReadSlot(const PerceptionRecord& record, float position[3], uint32_t* priority, uint32_t* source) {
  const StimulusSlot& s = record.slots[kSlot];
  position[0] = s.x, position[1] = s.y, position[2] = s.z;
  *priority = s.priority;
  *source = kSlot == kSlotAllies ? record.ally_source : kSlot;
  return s.amount;
}

template <class T>
T* Typed(const app::actor::Actor* actor, uint32_t role) {
  if (actor == nullptr) return nullptr;
  app::actor::ActorComponent* c = actor->GetComponent(role);
  return c != nullptr && c->IsA(&T::kTypeTag) ? static_cast<T*>(c) : nullptr;
}
}  // namespace

const StimulusReader ReadStimulusSlot[kStimulusSlotCount] = {ReadSlot<0>, ReadSlot<1>, ReadSlot<2>,
                                                             ReadSlot<3>, ReadSlot<4>, ReadSlot<5>};

app::actor::ActorComponentForActionTarget* GetActionTargetComponent(const app::actor::Actor* actor, uint32_t role) {
  return Typed<app::actor::ActorComponentForActionTarget>(actor, role);
}
app::actor::CharacterComponentForLivingAction* GetLivingActionComponent(const app::actor::Actor* actor,
                                                                        uint32_t role) {
  return Typed<app::actor::CharacterComponentForLivingAction>(actor, role);
}
app::actor::CharacterComponentForMaintainAltitude* GetMaintainAltitudeComponent(const app::actor::Actor* actor,
                                                                                uint32_t role) {
  return Typed<app::actor::CharacterComponentForMaintainAltitude>(actor, role);
}
app::actor::CharacterComponentForTalkEvent* GetTalkEventComponent(const app::actor::Actor* actor, uint32_t role) {
  return Typed<app::actor::CharacterComponentForTalkEvent>(actor, role);
}

}  // namespace app::game::action
