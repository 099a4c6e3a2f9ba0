#pragma once
// Sweeps an entity's capsule through the terrain after all moves and contacts of the
// frame: writes back the resolved position and the move's ground flags, bounces when the
// move asks for it, and places the entity that rides on this one.
#include <cstdint>

#include "entity/core/entity_component.h"
#include "entity/move/terrain_collision_worker.h"

namespace core {

class Entity;
class EntityMove;

class EntityMoveCollision : public EntityUpdatableComponent {
 public:
  static constexpr const char* kTaskName = "core::EntityMoveCollision";

  explicit EntityMoveCollision(EntityUpdatableComponentManager* manager);

  void OnAttach(Entity* entity) override;
  void OnDetach() override;
  void Update(uint64_t run_mask) override;

  // The last position the worker accepted, as an entity position; `out` is left alone
  // without an owner.
  void GetSavedPosition(float out[3]) const;

  TerrainCollisionWorker worker;
  float centre_offset[3] = {0, 0, 0};  // in the entity's yaw frame
  float sweep_position[3] = {0, 0, 0};
  float saved_position[3] = {0, 0, 0};
  uint8_t no_ground = 0;
  // While not 0 the move reports no landing (landing_switch) or no wall contact
  // (wall_switch); the behaviours use bit 2 of each.
  uint8_t landing_switch = 0;
  uint8_t wall_switch = 0;
  uint8_t force_option7 = 0;
  uint8_t warp_pending = 1;
  uint8_t simple_mode_active = 0;
  uint8_t restore_on_leave = 0;

 private:
  // centre_offset turned by the entity's facing yaw.
  void Offset(float out[3]) const;
};

// Places `rider` at its support's node: position and rotation from the node's world
// matrix, its own motion cleared.
void PlaceRider(EntityMove* rider, EntityMove* support);

}  // namespace core
