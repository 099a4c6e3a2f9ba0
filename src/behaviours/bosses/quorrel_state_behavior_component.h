#pragma once
// The Quorrel bosses' state behaviour component: the battle component plus the form change
// (an approach warp, then the next form of the form order), a guard during which two
// supporters' attacks are fired around the target in cycles, a rising move, a rush, a
// stomp (float above the target, tilt toward a landing point, dive until ground) and the
// return to the first form at the placement point; their conditions, commands and events.
#include <cstdint>

#include "behaviours/battle_state_behavior_component.h"
#include "behaviours/locomotion/floating_locomotion.h"
#include "runtime/name_hash.h"

namespace app::actor {

namespace quorrel {
inline constexpr uint32_t kStateBehaviorTypeQuorrel = qor::util::NameHashConst("quorrel");
inline constexpr uint32_t kChangeForm = qor::util::NameHashConst("QUORREL_CHANGE_FORM");
inline constexpr uint32_t kCloakGuardAttack = qor::util::NameHashConst("QUORREL_CLOAK_GUARD_ATTACK");
inline constexpr uint32_t kRisingMoveAttack = qor::util::NameHashConst("QUORREL_RISING_MOVE_ATTACK");
inline constexpr uint32_t kRushAttack = qor::util::NameHashConst("QUORREL_RUSH_ATTACK");
inline constexpr uint32_t kStompAttack = qor::util::NameHashConst("QUORREL_STOMP_ATTACK");
inline constexpr uint32_t kReturnToForm1 = qor::util::NameHashConst("QUORREL_RETURN_TO_FORM1");
inline constexpr uint32_t kCloakGuardEnded = qor::util::NameHashConst("QUORREL_CLOAK_GUARD_ENDED");
inline constexpr uint32_t kRisingMoveRisen = qor::util::NameHashConst("QUORREL_RISING_MOVE_RISEN");
inline constexpr uint32_t kStompOverTarget = qor::util::NameHashConst("QUORREL_STOMP_OVER_TARGET");
inline constexpr uint32_t kTargetAbove = qor::util::NameHashConst("QUORREL_TARGET_ABOVE");
inline constexpr uint32_t kStartCloakGuard = qor::util::NameHashConst("QUORREL_START_CLOAK_GUARD");
inline constexpr uint32_t kHoldCloakGuard = qor::util::NameHashConst("QUORREL_HOLD_CLOAK_GUARD");
inline constexpr uint32_t kSetCloakGuard = qor::util::NameHashConst("QUORREL_SET_CLOAK_GUARD");
inline constexpr uint32_t kSetRisingMove = qor::util::NameHashConst("QUORREL_SET_RISING_MOVE");
inline constexpr uint32_t kSetRush = qor::util::NameHashConst("QUORREL_SET_RUSH");
inline constexpr uint32_t kSetStompFlight = qor::util::NameHashConst("QUORREL_SET_STOMP_FLIGHT");
inline constexpr uint32_t kSetStompLanding = qor::util::NameHashConst("QUORREL_SET_STOMP_LANDING");
inline constexpr uint32_t kSupportAttack = qor::util::NameHashConst("QUORREL_SUPPORT_ATTACK");
inline constexpr uint32_t kPlayEffect = qor::util::NameHashConst("QUORREL_PLAY_EFFECT");
inline constexpr uint32_t kStealthVanish = qor::util::NameHashConst("QUORREL_STEALTH_VANISH");
inline constexpr uint32_t kStealthReappear = qor::util::NameHashConst("QUORREL_STEALTH_REAPPEAR");
// Masks of the support and path rays and of the landing probe.
inline constexpr uint32_t kRayInclude = 5;
inline constexpr uint32_t kRayExclude = 0x100;
}  // namespace quorrel

class CharacterQuorrelComponentForStateBehavior : public CharacterComponentForBattleStateBehavior {
  VELDRAKE_ACTOR_COMPONENT(CharacterQuorrelComponentForStateBehavior, CharacterComponentForBattleStateBehavior,
                           "StateBehavior")

 public:
  // A support attack: its attack id and three candidate spawn offsets, tried in order.
  struct BehaviorWorkForSupportAttack {
    uint32_t attackId = 0;
    float offsets[3][3] = {};
  };
#define VELDRAKE_QUORREL_WORK(Class, Base)                                                     \
 public:                                                                                       \
  static const zk::TypeTag kTypeTag;                                                           \
  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || Base::IsA(tag); }
  class BehaviorWorkForCloakGuardAttack : public BehaviorWorkBase {
    VELDRAKE_QUORREL_WORK(BehaviorWorkForCloakGuardAttack, BehaviorWorkBase)
   public:
    BehaviorWorkForSupportAttack supporters[2];
    float cycle = 0.0f;  // frames
    float fireAt[2] = {};
    float frames = 0.0f;
    uint8_t mode = 0;  // 0 idle, 1 until the counter runs out, 2 without end
    uint8_t configured = 0;
    uint8_t fired[2] = {};
    uint8_t ended = 0;
  };
  class BehaviorWorkForRisingMoveAttack : public BehaviorWorkBase {
    VELDRAKE_QUORREL_WORK(BehaviorWorkForRisingMoveAttack, BehaviorWorkBase)
   public:
    float start[3] = {};
    float end[3] = {};
    float duration = 0.0f;  // frames
    float risenAt = 0.0f;
    float frames = 0.0f;  // negative during the delay
    uint8_t started = 0;
    uint8_t risen = 0;
    uint8_t pathTested = 0;
  };
  class BehaviorWorkForRushAttack : public BehaviorWorkBase {
    VELDRAKE_QUORREL_WORK(BehaviorWorkForRushAttack, BehaviorWorkBase)
   public:
    float launchSpeed = 0.0f;
    float rushAcceleration = 0.0f;
    float rushSpeed = 0.0f;
    float rushTime = 0.0f;  // seconds
    float delay = 0.0f;     // seconds
    float pitch = 0.0f;
    float pitchTurnTime = 0.0f;
    float tiltHold = 0.0f;  // seconds; below 0: no tilt reset pending
    float tiltResetTime = 0.0f;
    uint8_t started = 0;
  };
  class BehaviorWorkForStompAttack : public BehaviorWorkForFloatingLocomotion {
    VELDRAKE_QUORREL_WORK(BehaviorWorkForStompAttack, BehaviorWorkForFloatingLocomotion)
   public:
    float start[3] = {};
    float landing[3] = {};
    float hoverHeight = 0.0f;
    float approachTime = 0.0f;
    float approachElapsed = 0.0f;
    float arriveDistanceSquared = 0.0f;
    float pitchTurnTime = 0.0f;  // frames
    float diveDelay = 0.0f;      // frames
    uint8_t flightSet = 0;
    uint8_t landingSet = 0;
    uint8_t pitched = 0;
    uint8_t dived = 0;
    uint8_t overTarget = 0;
  };
#undef VELDRAKE_QUORREL_WORK

  explicit CharacterQuorrelComponentForStateBehavior(Character* owner);
  bool BeginBehavior(uint32_t key) override;
  bool QueryBehaviorConditionBlock(uint32_t category, uint32_t name, BehaviorBlock block, bool* result) override;
  bool ExecuteBehaviorCommand(uint32_t category, uint32_t name, const void* data) override;
  bool HandleBehaviorEventBlock(uint32_t category, uint32_t name, BehaviorBlock block, int32_t layer) override;

  template <typename W>
  W* PlaceWork() {
    return PlaceWorkIn<W>(work_area_);
  }

 private:
  static constexpr size_t kWorkSize = 512;
  alignas(16) uint8_t work_area_[kWorkSize] = {};
};

// The support attack from the first of its offsets around the aim point whose ray is
// clear; nothing when all three are blocked.
void FireSupportAttack(CharacterComponentForBattleStateBehavior* component,
                       const CharacterQuorrelComponentForStateBehavior::BehaviorWorkForSupportAttack& supporter,
                       const CharacterComponentForBattleStateBehavior::BehaviorWorkForAttack* attack);

// The exit of QUORREL_RETURN_TO_FORM1 (Dravik's return home too): back at the placement
// position and yaw, in the first form.
void ReturnQuorrelToForm1(CharacterComponentForStateBehavior* component);

}  // namespace app::actor
