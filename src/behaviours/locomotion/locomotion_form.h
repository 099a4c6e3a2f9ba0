#pragma once
// The locomotion fields of a character's form record (`CharacterFormParams`, an array of
// f32 fields) by name. A character without a form record reads 0 for every field.
#include <cstdint>

#include "behaviours/behavior_support.h"

namespace app::actor::form {

enum Field : uint32_t {
  kStandBrake = 4,
  kStopBrake = 5,
  kWalkBrake = 6,
  kJogBrake = 7,
  kRunBrake = 8,
  kDashBrake = 9,
  kLandingBrake = 11,
  kAirVerticalBrake = 15,
  kVerticalBrake = 16,
  kWalkAccel = 19,
  kJogAccel = 20,
  kRunAccel = 21,
  kDashAccel = 22,
  kTurnAccel = 23,
  kLandingAccel = 25,
  kWalkSpeed = 27,
  kJogSpeed = 28,
  kRunSpeed = 29,
  kDashSpeed = 30,
  kMoveTurnRate0 = 36,  // 36..39: gait levels 0, 0.25, 0.5, 1
  kLandingTurnRate = 40,
  kStepTurnRate0 = 41,  // 41..44: gait levels 0, 0.25, 0.5, 1
  kLeanAngleLowSlow = 45,
  kLeanAngleHighSlow = 46,
  kLeanAngleLowFast = 47,
  kLeanAngleHighFast = 48,
  // One field under two names: the aerial start speed is the strafe's low jump speed.
  kAerialStartSpeed = 49,
  kLowJumpSpeed = 49,
  // One field under two names: the aerial jump speed is the strafe's air jump speed.
  kAerialJumpSpeed = 51,
  kAirJumpSpeed = 51,
};

inline float Get(const Character* c, Field f) { return behaviors::FormValue(c, f); }
inline float StandBrake(const Character* c) { return Get(c, kStandBrake); }
inline float StopBrake(const Character* c) { return Get(c, kStopBrake); }
inline float WalkBrake(const Character* c) { return Get(c, kWalkBrake); }
inline float JogBrake(const Character* c) { return Get(c, kJogBrake); }
inline float RunBrake(const Character* c) { return Get(c, kRunBrake); }
inline float DashBrake(const Character* c) { return Get(c, kDashBrake); }
inline float LandingBrake(const Character* c) { return Get(c, kLandingBrake); }
inline float AirVerticalBrake(const Character* c) { return Get(c, kAirVerticalBrake); }
inline float VerticalBrake(const Character* c) { return Get(c, kVerticalBrake); }
inline float WalkAccel(const Character* c) { return Get(c, kWalkAccel); }
inline float JogAccel(const Character* c) { return Get(c, kJogAccel); }
inline float RunAccel(const Character* c) { return Get(c, kRunAccel); }
inline float DashAccel(const Character* c) { return Get(c, kDashAccel); }
inline float TurnAccel(const Character* c) { return Get(c, kTurnAccel); }
inline float LandingAccel(const Character* c) { return Get(c, kLandingAccel); }
inline float WalkSpeed(const Character* c) { return Get(c, kWalkSpeed); }
inline float JogSpeed(const Character* c) { return Get(c, kJogSpeed); }
// Run and dash speeds as used: times the character's move speed scale.
inline float RunSpeed(const Character* c) { return Get(c, kRunSpeed) * c->move_speed_scale; }
inline float DashSpeed(const Character* c) { return Get(c, kDashSpeed) * c->move_speed_scale; }
inline float LandingTurnRate(const Character* c) { return Get(c, kLandingTurnRate); }
inline float AerialStartSpeed(const Character* c) { return Get(c, kAerialStartSpeed); }
inline float LowJumpSpeed(const Character* c) { return Get(c, kLowJumpSpeed); }
inline float AerialJumpSpeed(const Character* c) { return Get(c, kAerialJumpSpeed); }
inline float AirJumpSpeed(const Character* c) { return Get(c, kAirJumpSpeed); }

}  // namespace app::actor::form
