#include "actors/actor_component.h"

namespace app::actor {

const zk::TypeTag ActorComponent::kTypeTag{"app::actor::ActorComponent"};
const zk::TypeTag ActorComponentForMoveInput::kTypeTag{"app::actor::ActorComponentForMoveInput"};
const zk::TypeTag ActorComponentForActionTarget::kTypeTag{"app::actor::ActorComponentForActionTarget"};
const zk::TypeTag ActorComponentForStandardAction::kTypeTag{"app::actor::ActorComponentForStandardAction"};
const zk::TypeTag ActorComponentForAttackAction::kTypeTag{"app::actor::ActorComponentForAttackAction"};
const zk::TypeTag ActorComponentForBindCamera::kTypeTag{"app::actor::ActorComponentForBindCamera"};

void ActorComponentForMoveInput::Reset() {
  if ((written & kLevel) == 0) input_level = 0.0f;
  if ((written & kAngle) == 0) input_angle = 0.0f;
  if ((written & kWorldYaw) == 0) input_world_yaw = 0.0f;
  if ((written & kStickAngle) == 0) stick_angle = 0.0f;
  written = 0;
}

}  // namespace app::actor
