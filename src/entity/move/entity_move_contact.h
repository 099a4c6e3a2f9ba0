#pragma once
// Keeps entities from overlapping: every running contact pushes its entity away from the
// other contacts' entities like a soft disc. The push reaches the entity through its
// move's push offset in the next frame's move update.
#include <atomic>
#include <cstdint>

#include "entity/core/entity_component.h"

namespace core {

class Entity;
class EntityMove;

// The move of an entity when it is an EntityMove, else null.
EntityMove* MoveOf(const Entity* entity);

class EntityMoveContact : public EntityUpdatableComponent {
 public:
  static constexpr const char* kTaskName = "core::EntityMoveContact";
  // contactFlags bits: either side's ignore bit removes that axis from the separation.
  static constexpr uint8_t kIgnoreX = 0x04;
  static constexpr uint8_t kIgnoreY = 0x08;
  static constexpr uint8_t kIgnoreZ = 0x10;
  static constexpr uint8_t kPushed = 0x20;

  // May veto a pair (false) or change its weight, which starts at 1.
  using Filter = bool (*)(EntityMove* self, EntityMove* other, float* weight);

  explicit EntityMoveContact(EntityUpdatableComponentManager* manager);

  // Takes the entity and follows its move's state bits and mask.
  void OnAttach(Entity* entity) override;
  void OnDetach() override;
  void Update(uint64_t run_mask) override;

  Filter filter = nullptr;
  float velocity[3] = {};
  float radius = 1.0f;
  float stiffness = 1380.0f;
  float velocity_factor = 0.4f;
  float damping = 0.25f;
  float mass = 1.0f;
  uint8_t disabled = 0;
  // Atomic: other contacts read the ignore bits while this one's update changes kPushed.
  std::atomic<uint8_t> contact_flags{kPushed};
};

// Shared by the move's parts: owner = entity, resumed unless the move is disabled or
// suspended, the move's update mask.
void AttachMovePart(EntityUpdatableComponent* part, Entity* entity);
void DetachMovePart(EntityUpdatableComponent* part);

}  // namespace core
