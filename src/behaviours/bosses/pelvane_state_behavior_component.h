#pragma once
// Pelvane's state behaviour component: the battle component plus an attack that leans
// toward its target and the light-speed warps. A warp shoots a beam effect from the boss to
// its destination, lays a body box along the beam, and moves the boss there when the motion
// reaches the warp time, or at once where a hit cuts the beam. The warp stop waits until the
// last beam has died away.
#include <cstdint>

#include "actors/status/actor_status.h"
#include "behaviours/battle_state_behavior_component.h"
#include "effects_sound/service/effect_service.h"
#include "runtime/name_hash.h"

namespace app::actor {

namespace pelvane {
inline constexpr uint32_t kStateBehaviorTypePelvane = qor::util::NameHashConst("pelvane");
inline constexpr uint32_t kAttack = qor::util::NameHashConst("PELVANE_ATTACK");
inline constexpr uint32_t kLocationEffectWarp = qor::util::NameHashConst("PELVANE_LOCATION_EFFECT_WARP");
inline constexpr uint32_t kShortWarp = qor::util::NameHashConst("PELVANE_SHORT_WARP");
inline constexpr uint32_t kWarpStop = qor::util::NameHashConst("PELVANE_WARP_STOP");
inline constexpr uint32_t kSetWarpTiming = qor::util::NameHashConst("PELVANE_SET_WARP_TIMING");
inline constexpr uint32_t kWarpArrived = qor::util::NameHashConst("PELVANE_WARP_ARRIVED");
// Effects of the boss's effect group, and the tag its beam and arrival effects carry.
inline constexpr uint32_t kBeamEffect = qor::util::NameHashConst("PelvaneBeamEffect");
inline constexpr uint32_t kArrivalEffect = qor::util::NameHashConst("PelvaneArrivalEffect");
inline constexpr uint32_t kEndEffect = qor::util::NameHashConst("PelvaneEndEffect");
inline constexpr uint32_t kWarpEffectTag = qor::util::NameHashConst("PelvaneWarpEffectTag");
// The beam runs this high above the boss's feet.
inline constexpr float kBeamHeight = 2.0f;
// The body box along the beam: half width and half height.
inline constexpr float kBeamHalfWidth = 0.5f, kBeamHalfHeight = 1.5f;
// The warp's mark in the character's warp byte.
inline constexpr uint8_t kWarpMark = 0x20;
// A cut beam's destination takes the ground below it when the ground lies this close.
inline constexpr float kGroundReach = 2.0f;
}  // namespace pelvane

class CharacterPelvaneComponentForStateBehavior : public CharacterComponentForBattleStateBehavior {
  VELDRAKE_ACTOR_COMPONENT(CharacterPelvaneComponentForStateBehavior, CharacterComponentForBattleStateBehavior,
                           "StateBehavior")

 public:
  // The beam of one warp; the location warp and the short warp share the fields.
  class BehaviorWorkForBeamWarp : public BehaviorWorkBase {
   public:
    ActorStatus::StatusShape* beamShape = nullptr;
    float beamStart[3] = {};
    float beamRotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // turns +Z onto the beam
    float beamLength = 0.0f;
    float warpTime = 0.0f;       // motion seconds
    float endEffectTime = 0.0f;  // motion seconds
    uint8_t endEffectPlayed = 0;
    uint8_t timingSet = 0;
    app::system::EffectHandle beamEffect{};
    uint8_t arrived = 0;  // a hit cut the beam
    // The beam has started (its effect may have failed to play: it is not started twice).
    uint8_t beamStarted = 0;
  };
  class BehaviorWorkForLocationEffectWarp : public BehaviorWorkForBeamWarp {
   public:
    static const zk::TypeTag kTypeTag;
    bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag; }
  };
  class BehaviorWorkForShortWarp : public BehaviorWorkForBeamWarp {
   public:
    static const zk::TypeTag kTypeTag;
    bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag; }
    uint8_t approachDone = 0;
  };
  class BehaviorWorkForWarpStop : public BehaviorWorkBase {
   public:
    static const zk::TypeTag kTypeTag;
    bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag; }
    app::system::EffectHandle beamEffect{};
  };

  explicit CharacterPelvaneComponentForStateBehavior(Character* owner);
  bool BeginBehavior(uint32_t key) override;
  bool QueryBehaviorConditionBlock(uint32_t category, uint32_t name, BehaviorBlock block, bool* result) override;
  bool HandleBehaviorEventBlock(uint32_t category, uint32_t name, BehaviorBlock block, int32_t layer) override;

  void BeginAttack();
  void BeginLocationEffectWarp();
  void BeginShortWarp();
  void BeginWarpStop();
  // characterWork as one of the two warp works, else null.
  BehaviorWorkForBeamWarp* BeamWork() const;

 private:
  static constexpr size_t kWorkSize = sizeof(BehaviorWorkForShortWarp) > sizeof(BehaviorWorkForLocationEffectWarp)
                                          ? sizeof(BehaviorWorkForShortWarp)
                                          : sizeof(BehaviorWorkForLocationEffectWarp);
  alignas(16) uint8_t work_area_[kWorkSize] = {};
};

// The shared step of the two warps: the beam and its effects on the first step after the
// timing has arrived, the cut by a hit, the end effect, and the move to `destination` (which
// a cut changes). True once the boss is there.
bool PelvaneWarpStep(CharacterPelvaneComponentForStateBehavior* component,
                     CharacterPelvaneComponentForStateBehavior::BehaviorWorkForBeamWarp* work, float destination[3]);

// The shortest rotation (x, y, z, w) from +Z onto the direction d: the identity for no
// direction, the half turn about y for one straight down -Z.
void BeamRotation(const float d[3], float out[4]);

// The frame of the owner's current motion (its first layer's), 0 without one.
float CurrentMotionFrame(const Character* owner);

}  // namespace app::actor
