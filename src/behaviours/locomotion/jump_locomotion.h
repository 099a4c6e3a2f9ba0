#pragma once
// Jumps: a plain jump at one of two launch speeds, a climbing jump that rises to clear a
// step, and a step jump toward the action target. Each sets its launch velocity once and
// then drives the air movement with StartLocomotionStep, the air counterpart of the
// ground step.
#include <cstdint>

#include "behaviours/common/common_behaviors.h"
#include "characters/state_behavior_component.h"
#include "runtime/name_hash.h"
#include "scene/nodes/control_node.h"

#include "behaviours/locomotion/locomotion_steps.h"

namespace app::actor {

// The aerial locomotion work as the fall uses it: its aerial turn. The aerial move
// behaviours add their fields when they are built.
class BehaviorWorkForAerialLocomotion : public CharacterComponentForStateBehavior::BehaviorWorkBase {
 public:
  static const zk::TypeTag kTypeTag;
  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag; }
  behaviors::AerialTurn turn;
};

class BehaviorWorkForWallJump : public CharacterComponentForStateBehavior::BehaviorWorkBase {
 public:
  static const zk::TypeTag kTypeTag;
  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag; }
  static constexpr uint8_t kAirBrakesOn = 0x1;
  qor::node::ControlNode* kickBone = nullptr;
  float kickYaw = 0.0f;
  uint8_t flags = 0;
};

}  // namespace app::actor

namespace app::actor::behaviors {

// Names the state-machine data uses. While the owner carries JUMP_AIR_CONTROL the jump
// updates steer with the move input; while it carries JUMP_AIR_CONTROL_END the jump
// update clears the jump bits. The wall kick scales the bone named "wall_kick".
inline constexpr uint32_t kJumpAirControlEndTag = qor::util::NameHashConst("JUMP_AIR_CONTROL_END");
inline constexpr uint32_t kWallKickBone = qor::util::NameHashConst("wall_kick");
// The cling behaviours hold the edge at the figure's bone named "cling_hold" (the root
// without one).
inline constexpr uint32_t kClingHoldBone = qor::util::NameHashConst("cling_hold");
// The move's jump bits (of config_flags; 0x10 also leaves out the gravity factor).
inline constexpr uint8_t kJumpBits = 0x38;
// The hover bit of the move's no-gravity byte.
inline constexpr uint8_t kHoverBit = 0x04;
// Launch speeds of the plain and the high jump; the rise of a climbing jump without a
// detected step.
inline constexpr float kJumpSpeed = 7.668f;
inline constexpr float kHighJumpSpeed = 10.844f;
inline constexpr float kClimbJumpBaseHeight = 0.5f;
// The ActionLimiter count a wall kick spends.
inline constexpr uint32_t kWallJumpCount = 4;
// Form fields of the jumps.
inline constexpr uint32_t kFormAirBrake = 12;
inline constexpr uint32_t kFormStepJumpSpeed = 50;

// The air step: speeds for the input (dash with locomotion flag 4; no acceleration at
// level 0), a forward drive, steering by at most step x turn_rate unless steer_off, the
// air brakes unless brake_off, the step turn rate and gait from the horizontal speed.
void StartLocomotionStep(CharacterComponentForStateBehavior* component, float step, float level, float angle,
                         bool brake_off, bool steer_off);

// Launch speed that rises `height` against gravity strength g_up along the up axis
// (0 for g_up <= 0 or height <= 0).
float ClimbLaunchSpeed(float g_up, float height);
// The gravity component along the character's up axis: g x max(-(direction . up), 0);
// 0 while the move applies no gravity.
float GravityAlongUp(const Character* c);

void EnterGroundJump(CharacterComponentForStateBehavior* component, uint32_t flag);
void EnterClimbJump(CharacterComponentForStateBehavior* component, uint32_t flag);
void EnterStepJumpStart(CharacterComponentForStateBehavior* component, uint32_t flag);
void EnterAerialFall(CharacterComponentForStateBehavior* component, uint32_t flag);
void EnterWallJumpKick(CharacterComponentForStateBehavior* component, uint32_t flag);

}  // namespace app::actor::behaviors
