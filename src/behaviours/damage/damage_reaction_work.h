#pragma once
// The damage reactions' shared work and operations: the set-ups that turn the damage the
// status recorded into the reaction's start (kind, hit direction, knock-back launch and
// facing, release of a turn or a sneaking barrel), and the per-frame steps that honour a
// pending turn, tilt a lying body along the ground and bound how long a reaction may last.
#include <cstdint>

#include "characters/state_behavior_component.h"

namespace app::actor::behaviors {

// One work for every damage reaction; several reactions take over the one before
// (blow, wall hit, lying down, getting up), keeping its direction and flags.
class BehaviorWorkForDamageReaction : public CharacterComponentForStateBehavior::BehaviorWorkBase {
 public:
  static const zk::TypeTag kTypeTag;
  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag; }

  float hitDirection[3] = {};
  uint32_t kind = 0;           // reaction kind, 0 none (also the status's current kind)
  float frames = 0.0f;         // frames of 1/60 s since the set-up
  float reactionFrames = 0.0f;  // reaction length (lying down: the revival length); 0 none
  float holdFrames = 0.0f;     // blow: frames ignoring the ground; lying down: wait before reviving
  uint8_t reverseFacing = 0;
  uint8_t wallHit = 0;
  uint8_t bounced = 0;
  uint8_t liftedOff = 0;
  uint8_t airborneTimeout = 0;
};

// The reaction frames after which CheckReactionTimeout acts.
inline constexpr float kReactionTimeoutFrames = 600.0f;

// primary_work as the damage reaction work, or null.
BehaviorWorkForDamageReaction* DamageReactionWorkOf(CharacterComponentForStateBehavior* component);
// A fresh work in the plain storage (kept for the behaviour), or, with reuse, the damage
// reaction work already there.
BehaviorWorkForDamageReaction* PlaceDamageReactionWork(CharacterComponentForStateBehavior* component, bool reuse);

// The current reaction kind: the status's and the character's (what its controller reads).
void SetCurrentReactionKind(Character* owner, uint32_t kind);

// The set-up of most reactions: kind, frames and timeout cleared, the status's hit
// direction, no turn, no pending turn, out of any barrel.
void SetUpDamageReactionWork(CharacterComponentForStateBehavior* component, BehaviorWorkForDamageReaction* work,
                             uint32_t kind);
// The set-up of the blown reactions: the knock-back velocity, drag and gravity, the
// status's kind and facing (a kind-4 blow asked to face away turns around), no turn, out
// of any barrel. The pending turn stays.
void SetUpBlownReactionWork(CharacterComponentForStateBehavior* component, BehaviorWorkForDamageReaction* work,
                            float drag);
// Breaks and releases the barrel the owner hides in (unless it is already disabled) and
// clears the in-barrel byte; the cloth job stops.
void LeaveBarrel(CharacterComponentForStateBehavior* component, uint32_t reason);
// frames += elapsed x 60; a pending turn turns toward the hit direction once, the short way.
void TurnTowardTarget(CharacterComponentForStateBehavior* component, BehaviorWorkForDamageReaction* work,
                      float elapsed);
// Lays the body's first child node along the ground normal while the floor is touched.
void UpdateReactionTilt(CharacterComponentForStateBehavior* component);
// After 600 frames: a character without hit points sets its reaction-timeout flag; a
// living one records whether it is still off the ground.
void CheckReactionTimeout(CharacterComponentForStateBehavior* component, BehaviorWorkForDamageReaction* work);
// The lie-down IK job on (with a StandardAction component), and the body rotation back to
// identity with the job off.
void StartBodyIK(CharacterComponentForStateBehavior* component, float blend_frames);
void ResetBodyRotation(CharacterComponentForStateBehavior* component, float blend_frames);

}  // namespace app::actor::behaviors
