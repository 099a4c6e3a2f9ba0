#pragma once
// Cling movement: a hold point that slides along the cling edge the terrain detector
// holds, carried over onto neighbouring edges where the edge continues, stopped short of
// ends, with corner requests for the corner behaviour, the facing into the wall and the
// gait and lean blends. The cling behaviours (cling_behaviors.h) run on these.
#include <cstdint>

#include "actors/terrain/actor_terrain_detector.h"
#include "characters/state_behavior_component.h"
#include "scene/nodes/control_node.h"

namespace app::actor {

// The hold on the current edge; copied whole between the cling works.
struct ClingPoint {
  float edgeDirection[3] = {};
  float edgeLength = 0.0f;
  uint32_t side = 0;         // the detector end the positive walk starts from
  uint32_t negativeEnd = 0;  // end kinds (ActorTerrainDetector::kEnd...)
  uint32_t positiveEnd = 0;
  uint8_t reachedNegative = 0;
  uint8_t reachedPositive = 0;
  uint8_t lost = 0;
};

class BehaviorWorkForClingMove : public CharacterComponentForStateBehavior::BehaviorWorkBase {
 public:
  static const zk::TypeTag kTypeTag;
  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag; }
  // moveFlags bits.
  static constexpr uint8_t kStarting = 0x01, kMoving = 0x02, kPositive = 0x04, kWasMoving = 0x08,
                           kInputBackward = 0x10, kInputForward = 0x20;
  // cornerRequest values.
  enum Corner : uint32_t { kNoCorner = 0, kPositiveOuter = 1, kPositiveInner = 2, kNegativeOuter = 3, kNegativeInner = 4 };
  ClingPoint clingPoint;
  uint32_t cornerRequest = 0;
  uint8_t moveFlags = 0;
  float targetGaitLevel = 0.0f;
};

class BehaviorWorkForClingStart : public CharacterComponentForStateBehavior::BehaviorWorkBase {
 public:
  static const zk::TypeTag kTypeTag;
  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag; }
  ClingPoint clingPoint;
  float startPoint[3] = {};
  float targetPoint[3] = {};
  float startYaw = 0.0f;
  float duration = 0.0f;
  float elapsed = 0.0f;
};

class BehaviorWorkForClingTurn : public CharacterComponentForStateBehavior::BehaviorWorkBase {
 public:
  static const zk::TypeTag kTypeTag;
  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag; }
  static constexpr uint8_t kOwnSide = 0x1, kFinished = 0x2, kTurnStarted = 0x4, kInputHeld = 0x8;
  ClingPoint clingPoint;
  float startPoint[3] = {};
  float slideElapsed = 0.0f;
  float slideDuration = 0.0f;
  float crossDuration = 0.0f;
  float turnElapsed = 0.0f;
  float turnDuration = 0.0f;
  float turnFrom = 0.0f;
  float turnDelta = 0.0f;
  float cornerFrom[3] = {};
  float cornerTo[3] = {};
  float cornerFromYaw = 0.0f;
  float cornerToYaw = 0.0f;
  uint8_t cornerPhase = 0;  // 0 none, 1 requested, 2 first half, 3 second half
  uint8_t flags = 0;
};

class BehaviorWorkForClingJump : public CharacterComponentForStateBehavior::BehaviorWorkBase {
 public:
  static const zk::TypeTag kTypeTag;
  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag; }
  BehaviorWorkForClingMove move;
  float targetPoint[3] = {};
  float targetLean = 0.0f;
  float startPoint[3] = {};
  float startLean = 0.0f;
  float duration = 0.0f;
  float elapsed = 0.0f;
  uint8_t arrived = 0;
};

class BehaviorWorkForClingCancelClimb : public CharacterComponentForStateBehavior::BehaviorWorkBase {
 public:
  static const zk::TypeTag kTypeTag;
  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag; }
  static constexpr uint8_t kLaunched = 0x1;
  float upSpeed = 0.0f;
  float forwardSpeed = 0.0f;
  uint8_t flags = 0;
};

class BehaviorWorkForClingCancelFall : public CharacterComponentForStateBehavior::BehaviorWorkBase {
 public:
  static const zk::TypeTag kTypeTag;
  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag; }
  float duration = 0.0f;
  float elapsed = 0.0f;
};

}  // namespace app::actor

namespace app::actor::behaviors {

inline constexpr float kClingSeconds = 0.16666666f;
inline constexpr float kClingLeanSlope = 0.6981f;
// The move's hold bit of clinging: the move does not integrate while it is set.
inline constexpr uint8_t kMoveHoldCling = 0x02;
// The move collision's switch bit the behaviours own.
inline constexpr uint8_t kCollisionSwitchBit = 0x04;

// The owner's terrain detector (role TerrainDetector, confirmed by class), or null.
ActorTerrainDetector* DetectorOf(const Character* c);
// The probe height: the move collision's radius plus its margin, or the form's body
// radius without a move collision.
float ProbeHeight(const Character* c);
// Lean of an edge vector: 0.5 on a level or vertical edge, 0.5 - 0.5 slope / 0.6981
// otherwise (not clamped).
float EdgeLean(const float edge[3]);

void FindClingPoint(CharacterComponentForStateBehavior* component, ClingPoint* out, float position[3], float margin);
void WalkClingEdge(CharacterComponentForStateBehavior* component, ClingPoint* cp, float position[3], float margin,
                   float distance);
void RefreshClingEdge(CharacterComponentForStateBehavior* component, ClingPoint* cp);
void BlendClingLean(CharacterComponentForStateBehavior* component, bool immediate, const float edge[3],
                    float elapsed, float blend_seconds);
void BeginClingMove(CharacterComponentForStateBehavior* component);
void UpdateClingMove(CharacterComponentForStateBehavior* component, BehaviorWorkForClingMove* work, float elapsed,
                     bool commit);

// The hold node: the figure's hold bone, else the root; with its world position.
qor::node::ControlNode* ClingAnchorNode(Character* c, float position[3]);
// The cling set-up of the move with the anchor at `point`: anchor, freeze (unless
// !freeze), the collision switch, the stand-off offset, the behaviour bits 3-5.
void ClingSetUpMove(Character* c, qor::node::ControlNode* node, const float point[3], bool freeze);
// Releases the anchor (every cling exit).
void ClingAnchorOff(CharacterComponentForStateBehavior* component);

}  // namespace app::actor::behaviors
