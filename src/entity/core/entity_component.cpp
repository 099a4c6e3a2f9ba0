#include "entity/core/entity_component.h"

#include "entity/core/entity.h"

namespace core {

EntityUpdatableComponent::EntityUpdatableComponent(const char* name, EntityUpdatableComponentManager* owner_manager)
    : manager(owner_manager), update_task(name, this) {
  if (manager != nullptr) manager->group.AddTask(&update_task, true);
}

EntityUpdatableComponent::~EntityUpdatableComponent() {
  if (manager != nullptr) manager->group.RemoveTask(&update_task);
}

void EntityUpdatableComponent::Enable() {
  if ((state_bits_ & kUserDisabled) == 0) return;
  state_bits_ &= static_cast<uint8_t>(~kUserDisabled);
  if ((state_bits_ & kSuspended) != 0) return;
  if (manager != nullptr) manager->group.ResumeTask(&update_task);
  OnJoinGroup();
}

void EntityUpdatableComponent::Disable() {
  if ((state_bits_ & kUserDisabled) != 0) return;
  state_bits_ |= kUserDisabled;
  if ((state_bits_ & kSuspended) != 0) return;
  if (manager != nullptr) manager->group.SuspendTask(&update_task);
  OnLeaveGroup();
}

void EntityUpdatableComponent::Resume() {
  if ((state_bits_ & kSuspended) == 0) return;
  state_bits_ &= static_cast<uint8_t>(~kSuspended);
  if ((state_bits_ & kUserDisabled) != 0) return;
  if (manager != nullptr) manager->group.ResumeTask(&update_task);
  OnJoinGroup();
}

void EntityUpdatableComponent::Suspend() {
  if ((state_bits_ & kSuspended) != 0) return;
  state_bits_ |= kSuspended;
  if ((state_bits_ & kUserDisabled) != 0) return;
  if (manager != nullptr) manager->group.SuspendTask(&update_task);
  OnLeaveGroup();
}

void EntityUpdatableComponent::ResumeUnlessOwnerSuspended(Entity* entity) {
  if (entity != nullptr && entity->ReadSuspendWord() == 0) Resume();
}

}  // namespace core
