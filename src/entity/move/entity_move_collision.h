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
  // While its switch byte is not 0 the move reports no landing, resp. no wall contact; the
  // behaviours use bit 2 of each. The setters keep the contact mask's summary bits current.
  static constexpr uint8_t kLandingSwitched = 0x1;  // landing switch not 0
  static constexpr uint8_t kWallSwitched = 0x2;     // wall-contact switch not 0
  void SetLandingSwitch(uint8_t bits, bool on);
  void SetWallSwitch(uint8_t bits, bool on);
  uint8_t landing_switch() const { return landing_switch_; }
  uint8_t wall_switch() const { return wall_switch_; }
  uint8_t contact_mask() const { return contact_mask_; }
  uint8_t force_option7 = 0;
  uint8_t warp_pending = 1;
  uint8_t simple_mode_active = 0;
  uint8_t restore_on_leave = 0;

 private:
  void RefreshContactMask();
  uint8_t landing_switch_ = 0;
  uint8_t wall_switch_ = 0;
  uint8_t contact_mask_ = 0;
  // centre_offset turned by the entity's facing yaw.
  void Offset(float out[3]) const;
};

// Places `rider` at its support's node: position and rotation from the node's world
// matrix, its own motion cleared.
void PlaceRider(EntityMove* rider, EntityMove* support);

}  // namespace core
