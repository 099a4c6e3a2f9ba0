#pragma once
// The per-frame movement of an entity: a velocity integrated with selectable acceleration
// and braking models, gravity with a terminal fall speed, root motion, the contact push,
// seeking and slope following, and riding on another entity's move. One step is the
// entity's time scale x the system's time scale x 1/60 s.
#include <atomic>
#include <cstdint>

#include "entity/core/entity_component.h"

namespace qor::node {
class ControlNode;
}

namespace core {

class Entity;
class EntityMoveCollision;
class EntityMoveContact;

inline constexpr float kMoveEpsilon = 1.1920929e-7f;
inline constexpr float kMoveFrameSeconds = 0.016666668f;
// A seek target component equal to this is free.
inline constexpr float kSeekFree = 3.4028235e38f;

class EntityMove : public EntityUpdatableComponent {
 public:
  static constexpr const char* kTaskName = "core::EntityMove";

  // moveFlags bits.
  static constexpr uint8_t kGrounded = 0x01;
  static constexpr uint8_t kLanded = 0x02;
  static constexpr uint8_t kBounced = 0x04;
  static constexpr uint8_t kOnGround = 0x08;
  static constexpr uint8_t kMotionStopped = 0x10;
  // configFlags bits.
  static constexpr uint8_t kVelocityRequest = 0x01;
  static constexpr uint8_t kUpdated = 0x02;
  static constexpr uint8_t kUpdating = 0x04;
  static constexpr uint8_t kNoSeek = 0x08;
  static constexpr uint8_t kGravityWithoutFactor = 0x10;
  static constexpr uint8_t kNoHorizontalScale = 0x20;
  // events bits.
  static constexpr uint16_t kEventBounced = 0x02;

  explicit EntityMove(EntityUpdatableComponentManager* manager);
  // Gives the contact and collision parts back to their factory.
  ~EntityMove() override;

  void OnAttach(Entity* entity) override;
  void OnDetach() override;
  void SetUpdateMask(uint64_t mask) override;
  void Update(uint64_t run_mask) override;
  void OnLeaveGroup() override;
  void OnJoinGroup() override;

  // Creates the part on first use through the factory of `manager` (the entity system's
  // contact manager when null); answers it.
  EntityMoveContact* CreateMoveContact(EntityUpdatableComponentManager* manager = nullptr);
  // The same for the collision part (the entity system's collision manager when null).
  EntityMoveCollision* CreateMoveCollision(EntityUpdatableComponentManager* manager = nullptr);

  // Switches to model 0 with the given velocity, taking effect at the next update; the
  // vector is in the entity's axes unless `world_space`.
  void SetVelocity(const float velocity[3], bool world_space);
  // Moves the entity; a teleport keeps it grounded and lets the next sweep take the ground
  // wherever it lies. The next sweep starts from the new position.
  void SetPosition(const float position[3], bool teleport);
  // Releases the move that rides on this one.
  void DetachContact();

  // The frame step of this move's entity.
  float FrameStep() const;

  EntityMove* support = nullptr;
  EntityMove* carried = nullptr;
  qor::node::ControlNode* support_node = nullptr;
  EntityMoveCollision* collision = nullptr;
  EntityMoveContact* contact = nullptr;
  float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // row-major, columns are the entity's axes
  float previous_position[3] = {};
  float frame_displacement[3] = {};
  float movement_velocity[3] = {};
  float extra_velocity[3] = {};
  float world_velocity[3] = {};
  float local_velocity[3] = {};
  float root_motion_applied[3] = {};
  float movement_speed = 0.0f;
  float speed = 0.0f;
  uint16_t events = 0;
  uint8_t move_flags = 0;
  float requested_velocity[3] = {};
  float steer_direction[3] = {};
  float max_speed[3] = {};
  float brake_rate[3] = {};
  float root_motion[3] = {};
  float terminal_fall_speed = 0.0f;
  float fall_approach = 0.0f;
  float restitution = 0.0f;
  float gravity_scale = 1.0f;
  // The two factors another character's worker may write while this move updates (a
  // gravity area catching it): relaxed atomics, each read once per update.
  std::atomic<float> gravity_factor{1.0f};
  std::atomic<float> horizontal_scale{1.0f};
  // The seek (a pull toward a point) may be written by another character's worker while
  // this move updates (a sand whirl pulling it). A writer that sets a seek stores the
  // point, then the speed (release); one that ends it stores speed 0, a release fence,
  // then the point. The update reads the speed, the point and the speed again, and skips
  // the seek when the two speeds differ.
  std::atomic<float> seek_target[3]{};
  std::atomic<float> seek_speed{0.0f};
  float push_offset[3] = {};
  uint8_t config_flags = kUpdated;
  uint8_t stopped = 0;
  uint8_t no_gravity = 0;
  uint32_t acceleration_model = 1;
  uint32_t brake_model = 1;
  uint32_t steer_mode = 0;

 private:
  // The steps of Update, defined inline beside it (only Update calls them) so that the
  // vectors they pass on stay in registers.
  // Integrates the local velocity over dt into the displacement d, with the system's up
  // vector and gravity.
  [[gnu::always_inline]] inline void Integrate(float dt, const float up_vector[3], float gravity, float d[3]);
  [[gnu::always_inline]] inline void AccelerationModel(float dt, float a[3], float limit[3]);
  [[gnu::always_inline]] inline void BrakeModel(float dt, float b[3]) const;
  // Model 0's steering of the world velocity, then the local velocity from it.
  [[gnu::always_inline]] inline void SteerWorld();
  // The steering of models 2 and 3 in the entity's axes.
  [[gnu::always_inline]] inline void SteerLocal();
};

// Makes `rider` ride on `support` at `node` (null: the support's child node, else its
// control node), or detaches it when `support` is null, keeping only its heading. A
// support carries one rider: a previous rider is detached first. An attach that would
// make a move ride on itself or on a move riding on it is refused (false).
bool Attach(EntityMove* rider, EntityMove* support, qor::node::ControlNode* node);

// Clears the move's velocities, pending displacements, models and steering and its
// contact's velocity.
void ResetEntityMove(EntityMove* move);

// Turns the horizontal part of d along the plane of the ground normal n, keeping its
// horizontal length: the vertical change goes into d.y.
void ProjectOntoSlope(float d[3], const float n[3]);

// Creates and gives back moves and their parts from the entity system's allocator.
class EntityMoveFactory : public EntityComponentFactory {
 public:
  static EntityMoveFactory& Instance();
  // A move in `manager`'s group (the entity system's move manager when null).
  EntityMove* CreateMove(EntityUpdatableComponentManager* manager = nullptr);
  EntityMoveContact* CreateContact(EntityUpdatableComponentManager* manager);
  EntityMoveCollision* CreateCollision(EntityUpdatableComponentManager* manager);
  void Destroy(EntityUpdatableComponent* component) override;
};

}  // namespace core
