#include "characters/event_actor.h"

#include "actors/actor_world_hooks.h"
#include "characters/playable_character.h"
#include "entity/core/entity_operations.h"

namespace app::actor {

const zk::TypeTag EventActor::kTypeTag{"app::actor::EventActor"};

EventActor::EventActor(uint32_t id, uint32_t event_kind, uint32_t second, uint32_t third, uint32_t fourth,
                       const float first_vector[3], const float second_vector[3])
    // Data id 0: no files to load, no figure.
    : Character(kName, 0), CharacterFieldItem(this, false), record_id(id), kind(event_kind), words{second, third, fourth} {
  for (int a = 0; a < 3; ++a) {
    if (first_vector != nullptr) vectors[0][a] = first_vector[a];
    if (second_vector != nullptr) vectors[1][a] = second_vector[a];
  }
  AddCommandComponents();
}

void EventActor::AssignEventValue(uint32_t value) {
  switch (kind) {
    case 0:
    case 1:
    case 7:
    case 8:
      event_value = value;
      break;
    case 2:
    case 3:
      event_value = record_id;
      break;
    case 4:
    case 6:
      event_value = words[0];
      break;
    case 5:
      event_value = words[1];
      break;
    default:
      event_value = 0;
      break;
  }
  extra_word = words[2];
}

void EventActor::OnHierarchyUpdated() {
  Character::OnHierarchyUpdated();
  RefreshFieldLocation();
  UpdateEventContact();
}

void EventActor::Push() const {
  GameEventRequest request;
  request.kind = kind;
  request.value = event_value;
  if (kind >= 4 && kind <= 6) request.second = extra_word;
  if (kind == 5) {
    for (int a = 0; a < 3; ++a) {
      request.first_vector[a] = vectors[0][a];
      request.second_vector[a] = vectors[1][a];
    }
  }
  PushGameEvent(event_id, &request, sizeof(request));
}

void EventActor::UpdateTalkOffer(bool touching) {
  in_contact_ = touching;
  const bool offered = touching && event_id != 0 && event_value != 0;
  interaction_type = offered ? kTalkInteractionType : 0u;
  auto* action = FindComponent<ActorComponentForStandardAction>();
  if (action == nullptr || (action->flag_word & kInteractionRequest) == 0) return;
  action->flag_word &= ~kInteractionRequest;
  if (offered) Push();
}

void EventActor::UpdateEventContact() {
  bool touching = false;
  const uint32_t player_id = PlayableCharacter::PlayerActorId();
  if (player_id != 0 && status != nullptr) {
    core::Entity* player = core::FindActorById(player_id);
    if (player != nullptr && player->HasTypeHash(Actor::kTypeHash)) {
      const ActorStatus* player_status = static_cast<Actor*>(player)->status;
      touching = player_status != nullptr && player_status->IsNear(status);
    }
  }
  if (kind == 1) {
    UpdateTalkOffer(touching);
    return;
  }
  if (touching == in_contact_) return;
  in_contact_ = touching;
  if (event_id == 0 || event_value == 0 || kind >= kKindCount) return;
  if (touching) {
    if (kind != 3) Push();
  } else if (kind == 3) {
    Push();
  } else if (kind == 0 || kind == 7 || kind == 8) {
    RemoveGameEvents(event_id);
  }
}

}  // namespace app::actor
