#pragma once
// The controller's look-ups of its character's command components, remembered once found.
#include "actors/actor_component.h"
#include "characters/character.h"
#include "control/npc/npc_controller.h"
#include "control/npc/perception_record.h"

namespace app::game::action {

inline app::actor::ActorComponentForStandardAction* NonPlayableCharacterController::standard_action() {
  if (standard_action_ == nullptr) standard_action_ = character_->GetStandardActionComponent();
  return standard_action_;
}
inline app::actor::ActorComponentForAttackAction* NonPlayableCharacterController::attack_action() {
  if (attack_action_ == nullptr) attack_action_ = character_->GetAttackActionComponent();
  return attack_action_;
}
inline app::actor::ActorComponentForActionTarget* NonPlayableCharacterController::action_target() {
  if (action_target_ == nullptr)
    action_target_ = GetActionTargetComponent(character_, app::actor::ActorComponentForActionTarget::kRoleKey);
  return action_target_;
}

}  // namespace app::game::action
