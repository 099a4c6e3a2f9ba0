#pragma once
// The hero's stretching arm: a chain of numbered bones pushed out along the arm's axis,
// the hooking arm that reaches for the reticle's point, grabs a ledge or an enemy and
// pulls him in, the hooking jump toward a hook point and the hooking rocket that
// launches him upward to glide. The hero's behaviours set these works up, update them
// every frame and end them; motion events fill their timing.
#include <cstdint>

#include "characters/state_behavior_component.h"
#include "runtime/name_hash.h"

namespace qor::node {
class ControlNode;
}

namespace app::actor {

class Actor;

// A stretchable arm: the root and tip bones and the length range. `applied` and
// `sentinel` remember the last stretch so that a frame without animation does not add
// the stretch twice (the first stretch bone's local position as written last).
struct StretchArmRecord {
  qor::node::ControlNode* root = nullptr;
  qor::node::ControlNode* tip = nullptr;
  uint32_t reserved = 0;
  float maxLength = 0.0f;
  float minLength = 0.0f;
  float length = 0.0f;
  float applied = 0.0f;
  float sentinel[3] = {};
};

struct HookingArmData {
  static constexpr uint32_t kPatternSize = 16;
  static constexpr uint8_t kGroundAhead = 0x1, kArrived = 0x2, kFailed = 0x4;
  static constexpr uint8_t kPulling = 0x1;
  StretchArmRecord arm;
  qor::node::ControlNode* hand = nullptr;
  float axis[3] = {};
  float hookPoint[3] = {};
  float reticleDirection[2] = {};
  char bonePattern[kPatternSize] = {};
  float handRoll = 0.0f;
  uint32_t firstBone = 0;
  uint32_t boneCount = 0;
  uint8_t noStretch = 0;
  float elapsed = 0.0f;
  uint32_t hookedActorId = 0;
  float grabTimer = 0.0f;
  uint8_t grabFlags = 0;
  uint32_t releaseParam = 0;
  float reachDuration = 0.0f;
  float reachElapsed = 0.0f;
  uint8_t phaseFlags = 0;
  float turnDuration = 0.0f;
  uint8_t turnFlags = 0;
  float keptStep[3] = {};
  float keptTimeScale = 0.0f;
  float brakeDuration = 0.0f;
  float brakeElapsed = 0.0f;
  float pullSpeed = 0.0f;
  uint8_t resultFlags = 0;
};

struct HookingJumpData {
  float target[3] = {};
  float step[3] = {};
  float progress = 0.0f;
  float duration = 0.0f;
  float elapsed = 0.0f;
  float launchTime = 0.0f;
  float turnYaw = 0.0f;
  float upwardSpeed = 0.0f;
  float forwardSpeed = 0.0f;
  float gravityScale = 0.0f;
};

struct HookingRocketData {
  static constexpr uint8_t kWallHit = 0x1;
  float upperPitch = 0.0f;
  float lowerPitch = 0.0f;
  float progress = 0.0f;
  float climbElapsed = 0.0f;
  float climbDuration = 0.0f;
  float gravityLevel = 0.0f;
  float gravityBackward = 0.0f;
  float gravityForward = 0.0f;
  float glideBrake = 0.0f;
  float turnRate = 0.0f;
  float launchSpeed = 0.0f;
  uint8_t launched = 0;
  float endSpeed = 0.0f;
  float endPitch = 0.0f;
  float wallYaw = 0.0f;
  uint8_t wallFlags = 0;
};

namespace hooking {
inline constexpr uint32_t kArmBoneCount = 14;
inline constexpr const char* kRightArmPattern = "tob_R_ArmA_B";
inline constexpr const char* kLeftArmPattern = "tob_L_ArmA_B";
// The hand bones the hooking arm turns toward the hook point.
inline constexpr uint32_t kRightHand = qor::util::NameHashConst("tob_R_Hand");
inline constexpr uint32_t kLeftHand = qor::util::NameHashConst("tob_L_Hand");
// The character's hooking flag (of its flag word) and the rocket's climb-done bit (of
// its control flags).
inline constexpr uint32_t kHookingFlag = 0x8;
inline constexpr uint32_t kRocketClimbed = 1u << 12;
// The move's hold bit: the move does not integrate while it is set.
inline constexpr uint8_t kMoveHold = 0x02;
// The actor tag that lets the hooking jump steer in the air.
inline constexpr uint32_t kAirSteerTag = qor::util::NameHashConst("AIR_STEER_TAG");
// The form record's drag of the pull.
inline constexpr uint32_t kFormPullDrag = 13;
// Hit kinds applied to a hooked enemy.
inline constexpr uint32_t kHitRelease = 1;
inline constexpr uint32_t kHitGrab = 8;
// The release hit: its attack is the work's releaseParam.
inline constexpr uint32_t kHitReleaseAttack = 2;
inline constexpr uint32_t kReactionGrabbed = 5;
inline constexpr float kPullTimeout = 2.9999998f;
}  // namespace hooking

// The figure's bone whose node id is `bone_key` (the NameHash of its name), or null.
qor::node::ControlNode* FindFigureBone(const Actor* actor, uint32_t bone_key);
// The NameHash of the pattern with its last letter advanced by `advance`.
uint32_t ArmBoneKey(const char* pattern, uint32_t advance);

void FindArmBones(CharacterComponentForStateBehavior* component, StretchArmRecord* arm, uint32_t first_bone,
                  const char* bone_pattern, uint32_t bone_count, const float axis[3]);
void StretchArm(CharacterComponentForStateBehavior* component, StretchArmRecord* arm, const char* bone_pattern,
                uint32_t bone_count, const float axis[3]);
void UpdateHookArm(CharacterComponentForStateBehavior* component, HookingArmData* work, const float offset[3],
                   float reach);

void SetUpHookingArm(CharacterComponentForStateBehavior* component, HookingArmData* work, bool left_arm);
bool UpdateHookingArm(CharacterComponentForStateBehavior* component, float elapsed, HookingArmData* work);
bool UpdateHookReach(CharacterComponentForStateBehavior* component, float elapsed, HookingArmData* work);
bool UpdateHookPull(CharacterComponentForStateBehavior* component, float elapsed, HookingArmData* work);
void EndHookingArm(CharacterComponentForStateBehavior* component, HookingArmData* work);

void SetUpHookingJump(CharacterComponentForStateBehavior* component, HookingJumpData* work, const float point[3],
                      float yaw);
void UpdateHookingJump(CharacterComponentForStateBehavior* component, float elapsed, HookingJumpData* work);

void SetUpHookingRocket(CharacterComponentForStateBehavior* component, HookingRocketData* work);
bool UpdateHookingRocket(CharacterComponentForStateBehavior* component, float elapsed, HookingRocketData* work);
// True while there is nothing to fly (not launched and no launch speed).
bool LaunchHookingRocket(CharacterComponentForStateBehavior* component, float velocity[3], HookingRocketData* work);
void SteerHookingRocket(CharacterComponentForStateBehavior* component, HookingRocketData* work);
void EndHookingRocket(CharacterComponentForStateBehavior* component, HookingRocketData* work);

// Hits the hero lays on a hooked enemy: the grab (kind 8), the plain release (kind 1)
// and the release hit of releaseParam. The target's status records the hit's kind as
// its reaction and the hero as its attacker; the release hit also names its attack.
void ApplyHeroHit(Character* hero, Character* target, uint32_t kind, uint32_t attack_param);

// Collision of the hero's body while he flies: the move collision (terrain sweep) and
// the body contact (the push between characters) switched off or back on.
void SetFlightCollision(Actor* actor, bool off);

}  // namespace app::actor
