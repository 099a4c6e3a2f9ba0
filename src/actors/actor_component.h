#pragma once
// Components an actor carries, found by role key: the NameHash of the role name, the
// class-name text after "ComponentFor". Callers confirm the class with IsA.
#include <cstdint>

#include "engine/objects/engine_class.h"
#include "runtime/name_hash.h"

namespace app::actor {

class Actor;

class ActorComponent : public zk::EngineClass {
 public:
  static const zk::TypeTag kTypeTag;

  explicit ActorComponent(uint32_t role) : role_key(role) {}
  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag; }

  uint32_t role_key;
  Actor* owner = nullptr;
};

// Declares the type tag, role key and IsA of a component class over its base.
#define VELDRAKE_ACTOR_COMPONENT(Class, Base, Role)                                           \
 public:                                                                                    \
  static const zk::TypeTag kTypeTag;                                                        \
  static constexpr uint32_t kRoleKey = qor::util::NameHashConst(Role);                      \
  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || Base::IsA(tag); }

// The stick input of this frame, written by the actor's controller before its
// behaviours read it. Values not written since the last reset return to 0 at the
// next behaviour start.
class ActorComponentForMoveInput : public ActorComponent {
  VELDRAKE_ACTOR_COMPONENT(ActorComponentForMoveInput, ActorComponent, "MoveInput")

 public:
  enum Written : uint8_t { kLevel = 1, kAngle = 2, kWorldYaw = 4, kStickAngle = 8 };

  ActorComponentForMoveInput() : ActorComponent(kRoleKey) {}
  void SetInputLevel(float v) { input_level = v, written |= kLevel; }
  void SetInputAngle(float v) { input_angle = v, written |= kAngle; }
  void SetInputWorldYaw(float v) { input_world_yaw = v, written |= kWorldYaw; }
  void SetStickAngle(float v) { stick_angle = v, written |= kStickAngle; }
  void Set(float level, float angle, float world_yaw, float stick) {
    input_level = level, input_angle = angle, input_world_yaw = world_yaw, stick_angle = stick;
    written = kLevel | kAngle | kWorldYaw | kStickAngle;
  }
  // Clears the values not written since the last reset, then the written marks.
  void Reset();

  float input_level = 0.0f;      // 0..1
  float input_angle = 0.0f;      // radians, relative to the facing
  float input_world_yaw = 0.0f;  // radians
  float stick_angle = 0.0f;      // 0 = pushed forward
  uint8_t written = 0;
};

class ActorComponentForActionTarget : public ActorComponent {
  VELDRAKE_ACTOR_COMPONENT(ActorComponentForActionTarget, ActorComponent, "ActionTarget")

 public:
  static constexpr float kNoDestination = 3.4028235e38f;
  ActorComponentForActionTarget() : ActorComponent(kRoleKey) {}

  uint32_t target_actor_id = 0;  // 0 = none
  uint32_t target_shape_id = 0;
  float target_point[3] = {};
  uint8_t has_target = 0;
  uint8_t aim_pitch = 0;
  float destination_point[3] = {kNoDestination, 0.0f, 0.0f};  // x = kNoDestination: none
  uint8_t follow_pitch = 0;
  float offset[3] = {};
  uint8_t active = 0;
  uint8_t look = 0;
  uint8_t out_of_territory = 0;
};

class ActorComponentForStandardAction : public ActorComponent {
  VELDRAKE_ACTOR_COMPONENT(ActorComponentForStandardAction, ActorComponent, "StandardAction")

 public:
  // flag_word bits the gimmicks use; bits 20-23 count the switches that are on.
  static constexpr uint32_t kFlagRequest = 0x1;
  static constexpr uint32_t kFlagWarning = 0x4;
  static constexpr uint32_t kSwitchCountShift = 20;
  ActorComponentForStandardAction() : ActorComponent(kRoleKey) {}

  // A launch vector for the next jump or cling release, in the character's frame, used
  // once; the flag byte after it goes with it.
  float action_vector[3] = {};
  uint8_t action_vector_flag = 0;
  // Copies a non-zero action vector to `out` and clears it and its flag; false and `out`
  // untouched when the vector is zero.
  bool TakeActionVector(float out[3]);
  uint32_t look_at_job_kind = 0;  // physics job kind of the look-at (aim) job
  float aim_turn_rate = 0.0f;
  float turn_rate = 0.0f;
  uint8_t turning_blocked = 0;
  uint32_t flag_word = 0;
  uint32_t mode_word = 0;
  uint8_t stance = 0;
  uint8_t warp_failed = 0;
  uint8_t action_variant = 0;
  uint8_t release = 0;
  // Written by the controllers: the movement request (amount 0..1 and world yaw; the
  // player control writes its stick magnitude and direction here).
  float move_amount = 0.0f;
  float move_yaw = 0.0f;
  // Written by the player control: the frame's input bits, which the state machine's
  // "input" conditions read, and the stick's angle relative to the camera.
  uint32_t input_bits = 0;
  float stick_angle = 0.0f;
  uint32_t request_word = 0;
  float turn_speed = 0.0f;
  uint8_t stand_still = 0;
  float jump_velocity = 0.0f;
  float jump_launch[3] = {};  // launch velocity in the character's frame (x side, y up, z ahead)
  uint8_t jump_up = 0;
  uint32_t move_style = 0;
  uint8_t refusal = 0;
};

class ActorComponentForAttackAction : public ActorComponent {
  VELDRAKE_ACTOR_COMPONENT(ActorComponentForAttackAction, ActorComponent, "AttackAction")

 public:
  static constexpr uint32_t kRequestFire = 0x1;  // request_bits: fire or alarm request
  ActorComponentForAttackAction() : ActorComponent(kRoleKey) {}

  uint32_t attack_id = 0;
  uint32_t request_bits = 0;
  uint32_t requested_attack_state = 0;
  // The attack requests still pending (two bits; ATTACK_ACTION_IDLE waits for 0).
  uint32_t pending_requests = 0;
  uint32_t attack_count = 0;
  uint32_t attacks_used = 0;
  uint32_t shots_per_fan = 0;
  uint32_t shots_left = 0;
  uint32_t running_counter = 0;
  uint32_t input_word = 0;  // attack input bits (AttackInputBitIndex)
  uint32_t state_word = 0;  // attack state bits (AttackStateBitIndex)
  uint32_t action_value = 0;  // the action a control slot asked for (0: none)
  uint32_t repeat_count = 0;
};

class ActorComponentForBindCamera : public ActorComponent {
  VELDRAKE_ACTOR_COMPONENT(ActorComponentForBindCamera, ActorComponent, "BindCamera")

 public:
  // How the character's actions relate to the player's camera: 2 = not bound (every
  // character but the player, and a character a controller drives); any other mode binds
  // them to the view camera's direction; bit 0 also makes the game camera follow bound.
  // The player's mode is kBound from its set-up.
  static constexpr uint32_t kBound = 0;
  static constexpr uint32_t kUnbound = 2;
  ActorComponentForBindCamera() : ActorComponent(kRoleKey) {}

  uint32_t camera_mode = kUnbound;
};

}  // namespace app::actor
