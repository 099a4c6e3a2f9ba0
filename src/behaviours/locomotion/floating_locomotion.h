#pragma once
// Floating, rising, altitude and stage-dive locomotion of fighting characters (battle
// component): the works their motion events fill, the per-frame steps that hand the
// move its drive, and the behaviours COMMON_FLOATING_MOVE(_START, _STOP),
// COMMON_RISING_MOVE(_START), COMMON_ALTITUDE_MOVE and COMMON_STAGE_DIVE_FALL / _RISE.
#include <cstdint>

#include "behaviours/battle_state_behavior_component.h"
#include "runtime/util/float_ramp.h"

namespace app::actor {

class BehaviorWorkForFloatingLocomotion : public CharacterComponentForStateBehavior::BehaviorWorkBase {
 public:
  static const zk::TypeTag kTypeTag;
  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag; }
  float direction[3] = {};  // the flight direction (first: the forward axis)
  float speedRange[2] = {};
  float accelRange[2] = {};
  float brakeRange[2] = {};
  float turnRate = 0.0f;  // per frame
  float turnRateRange[2] = {};
  float pitchRate = 0.0f;
  float pitchRateRange[2] = {};
  float stopBrake = 0.0f;
  float stopVerticalBrake = 0.0f;
  float pitch = 0.0f;
  float riseBase[3] = {};
  float riseFrames = 0.0f;
  float turnDuration = 0.0f;  // frames
  float turnDelay = 0.0f;     // frames
  float riseCountdown = 0.0f;  // frames; negative: the rise is over
  float riseElapsed = 0.0f;    // frames
  float riseHeight = 0.0f;
  uint8_t initialised = 0;
  uint8_t active = 0;
  uint8_t flee = 0;
};

class BehaviorWorkForRisingLocomotion : public CharacterComponentForStateBehavior::BehaviorWorkBase {
 public:
  static const zk::TypeTag kTypeTag;
  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag; }
  float speedRange[2] = {};
  float accelRange[2] = {};
  float brakeRange[2] = {};
  float turnRate = 0.0f;  // per frame
  float turnRateRange[2] = {};
  uint8_t active = 0;
  uint8_t launched = 0;
};

class BehaviorWorkForAltitudeMove : public CharacterComponentForStateBehavior::BehaviorWorkBase {
 public:
  static const zk::TypeTag kTypeTag;
  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag; }
  uint64_t reserved = 0;
  float duration = 0.0f;
  float targetHeight = 0.0f;
  qor::util::FloatRamp ramp;
  uint8_t armed = 0;
  uint8_t started = 0;
  uint8_t randomHeight = 0;
};

class BehaviorWorkForStageDiveLocomotion : public CharacterComponentForStateBehavior::BehaviorWorkBase {
 public:
  static const zk::TypeTag kTypeTag;
  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag; }
  static constexpr uint8_t kSteerByInput = 0x1;
  float start[3] = {};
  float target[3] = {};
  float direction[3] = {};
  float homingRange = 0.0f;
  float speed = 0.0f;
  float brake = 0.0f;
  uint64_t reserved = 0;
  uint8_t flags = 0;
};

}  // namespace app::actor

namespace app::actor::behaviors {

// Form record fields of these moves. The rise speeds are the jump launch speeds (the
// second one while the StandardAction's rise flag is clear); the dive fields are our own
// places among the record's unused fields.
inline constexpr uint32_t kFormRiseSpeed = 50;
inline constexpr uint32_t kFormSecondRiseSpeed = 49;
inline constexpr uint32_t kFormDiveGlideBrake = 13;
inline constexpr uint32_t kFormDiveSteerSpeed = 14;
inline constexpr uint32_t kFormDiveRiseBrake = 17;
inline constexpr uint32_t kFormDiveFallBrake = 18;
inline constexpr uint32_t kFormDiveLandingSpeed = 26;
inline constexpr uint32_t kFormFallSpeedLimit = 32;
inline constexpr uint32_t kFormDiveRiseSpeed = 33;
inline constexpr uint32_t kFormDiveFallSpeed = 34;

// The floating flight: the rise on its sine path, then the drive toward the destination
// (the reticle's target, or on along the stored direction, without one). A null work
// does nothing and is not finished; no ActionTarget component finishes it.
bool UpdateFloatingMove(CharacterComponentForStateBehavior* component, BehaviorWorkForFloatingLocomotion* work,
                        float elapsed);
// The rising move: the launch once armed, then the drive by the input. Never finished by
// itself (false; also for a null work).
bool UpdateRisingMove(CharacterComponentForStateBehavior* component, BehaviorWorkForRisingLocomotion* work,
                      float elapsed);
void SetUpStageDiveWork(CharacterComponentForStateBehavior* component, BehaviorWorkForStageDiveLocomotion* work,
                        const float target[3], bool falling);
// True when a rise has braked down to the landing speed; a fall never answers true.
bool UpdateStageDiveMove(CharacterComponentForStateBehavior* component, BehaviorWorkForStageDiveLocomotion* work,
                         float elapsed, bool falling);

// The altitude to climb or sink to from the ground height, the current height y, the
// MaintainAltitude range and a random r in [0, 1); false when the move ends at once
// (random: maxHeight < 2 minGap).
bool AltitudeTarget(float ground, float y, float max_height, float min_gap, bool random, float r, float* target);

// Enter steps of the battle keys above, null for other keys.
CharacterComponentForBattleStateBehavior::EnterStep FindAerialBattleEnterStep(uint32_t key);
// Their motion events (category "character"): SET_FLOATING_MOVE, SET_RISING_MOVE,
// SET_ALTITUDE_MOVE_TIME, MARK_STAGE_DIVE; false for other names.
bool HandleAerialBattleEvent(CharacterComponentForBattleStateBehavior* component, uint32_t name, BehaviorBlock block,
                             int32_t layer);

}  // namespace app::actor::behaviors
