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

bool ActorComponentForStandardAction::TakeActionVector(float out[3]) {
  if (action_vector[0] == 0.0f && action_vector[1] == 0.0f && action_vector[2] == 0.0f) return false;
  for (int i = 0; i < 3; ++i) out[i] = action_vector[i], action_vector[i] = 0.0f;
  action_vector_flag = 0;
  return true;
}

}  // namespace app::actor
