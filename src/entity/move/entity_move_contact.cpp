#include "entity/move/entity_move_contact.h"

#include <cmath>

#include "entity/core/entity.h"
#include "entity/move/entity_move.h"
#include "entity/move/move_vector.h"

namespace core {

using namespace move_vector;

EntityMove* MoveOf(const Entity* entity) {
  return entity != nullptr ? dynamic_cast<EntityMove*>(entity->move) : nullptr;
}

void AttachMovePart(EntityUpdatableComponent* part, Entity* entity) {
  part->owner = entity;
  EntityMove* move = MoveOf(entity);
  if (move == nullptr) return;
  if (move->state_bits() == 0) part->Resume();
  part->SetUpdateMask(move->update_task.requirement_mask);
}

void DetachMovePart(EntityUpdatableComponent* part) {
  part->Suspend();
  part->SetUpdateMask(0);
  part->owner = nullptr;
}

EntityMoveContact::EntityMoveContact(EntityUpdatableComponentManager* manager)
    : EntityUpdatableComponent(kTaskName, manager) {}

void EntityMoveContact::OnAttach(Entity* entity) { AttachMovePart(this, entity); }

void EntityMoveContact::OnDetach() { DetachMovePart(this); }

void EntityMoveContact::Update(uint64_t) {
  Entity* entity = owner;
  EntityMove* move = MoveOf(entity);
  if (move == nullptr || move->owner == nullptr || move->support != nullptr || disabled != 0) return;
  contact_flags.fetch_and(static_cast<uint8_t>(~kPushed), std::memory_order_relaxed);
  const float dt = move->FrameStep();
  const Entity* rider = move->carried != nullptr ? move->carried->owner : nullptr;
  const float* position = entity->control_node.position;
  const uint8_t own_ignore = contact_flags.load(std::memory_order_relaxed);
  const float own_speed = Length(velocity) * velocity_factor;
  float push[3] = {};
  // The group's running list does not change while its pass runs.
  for (const TaskFoundation* t = manager->group.current_list().head; t != nullptr; t = t->next) {
    auto* other = static_cast<EntityMoveContact*>(static_cast<const UpdateTask*>(t)->component);
    const Entity* other_entity = other->owner;
    if (other == this || other_entity == nullptr || other_entity == rider) continue;
    const float* there = other_entity->control_node.position;
    float dvec[3] = {there[0] - position[0], there[1] - position[1], there[2] - position[2]};
    const uint8_t ignore = own_ignore | other->contact_flags.load(std::memory_order_relaxed);
    if ((ignore & (kIgnoreX | kIgnoreY | kIgnoreZ)) != 0) {
      for (int i = 0; i < 3; ++i) {
        if ((ignore & (kIgnoreX << i)) != 0) dvec[i] = 0.0f;
      }
    }
    const float reach = radius + other->radius;
    float squared = Dot(dvec, dvec);
    if (!(squared < reach * reach)) continue;  // most pairs end here, before any root
    if (dvec[0] == 0.0f && dvec[1] == 0.0f && dvec[2] == 0.0f) {
      Set(dvec, 0.01f * radius, 0.0f, 0.0f);
      squared = dvec[0] * dvec[0];
    }
    const float distance = std::sqrt(squared);
    float weight = 1.0f;
    if (filter != nullptr && !filter(move, MoveOf(other_entity), &weight)) continue;
    weight *= other->mass / (other->mass + mass);
    const float h = HorizontalLength(dvec);
    if (h <= kMoveEpsilon) continue;  // no horizontal direction: no push
    const float f = (own_speed - (reach - distance) * stiffness) * weight;
    push[0] += dvec[0] / h * f;
    push[2] += dvec[2] / h * f;
  }
  for (int i = 0; i < 3; ++i) {
    velocity[i] += push[i] * dt;
    if (std::fabs(velocity[i]) < 0.001f) velocity[i] = 0.0f;
    velocity[i] *= 1.0f - damping;
    move->push_offset[i] = velocity[i] * dt;
  }
  contact_flags.fetch_or(kPushed, std::memory_order_relaxed);
}

}  // namespace core
