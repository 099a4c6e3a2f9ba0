#include "behaviours/characters/union_action_component.h"

#include <cstring>

#include "actors/actor.h"
#include "actors/actor_world_hooks.h"
#include "characters/character.h"
#include "entity/core/entity_operations.h"

namespace app::actor {

const zk::TypeTag CharacterLirenneComponentForUnionAction::kTypeTag{
    "app::actor::CharacterLirenneComponentForUnionAction"};

bool CharacterLirenneComponentForUnionAction::PostUnionActionOrder() {
  // NaN is not above 0 either.
  if (!(orderValue > 0.0f) || owner == nullptr || GetActorWorldHooks() == nullptr) return false;
  const WorldNotificationForCharacterUnionActionOrder order{core::AcquireActorId(owner), orderValue};
  PostWorldNotification(kUnionActionOrderNotification, &order);
  return true;
}

void ApplyUnionActionOrderValue(Character* owner, const uint8_t* payload, uint32_t size) {
  auto* component = owner != nullptr ? owner->FindComponent<CharacterLirenneComponentForUnionAction>() : nullptr;
  if (component == nullptr || payload == nullptr || size < 4) return;
  std::memcpy(&component->orderValue, payload, 4);
}

}  // namespace app::actor
