#include "behaviours/characters/union_action_component.h"

#include "actors/actor.h"
#include "actors/actor_world_hooks.h"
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

}  // namespace app::actor
