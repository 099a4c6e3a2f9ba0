#pragma once
// Vashek's state behaviour component: the battle component plus the charge bomb (a hang
// in the air, then a straight flight at the point aimed at), its eased rise, the warps to
// a free point of a ring around the target (the nearest, or a random other one) with a
// trail sent ahead, the attack after a warp, the Palecrush arm throw, the Palevault
// floating charge that ends hovering, and the release of the standard action; their
// conditions and events, one of which clears the stage fog.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "behaviours/battle_state_behavior_component.h"
#include "behaviours/boss/boss_work.h"
#include "behaviours/locomotion/floating_locomotion.h"
#include "effects_sound/service/effect_service.h"
#include "runtime/name_hash.h"
#include "runtime/util/float_ramp.h"

namespace core {
class CollisionMeshWorld;
}
namespace qor::node {
class ControlNode;
}
namespace qor::util {
class ThreadRandom;
}

namespace app::actor {

namespace vashek {
inline constexpr uint32_t kStateBehaviorTypeVashek = qor::util::NameHashConst("vashek");
inline constexpr uint32_t kChargeBombAttack = qor::util::NameHashConst("VASHEK_CHARGE_BOMB_ATTACK");
inline constexpr uint32_t kChargeBombRise = qor::util::NameHashConst("VASHEK_CHARGE_BOMB_RISE");
inline constexpr uint32_t kWarpNearest = qor::util::NameHashConst("VASHEK_WARP_NEAREST");
inline constexpr uint32_t kWarpRandom = qor::util::NameHashConst("VASHEK_WARP_RANDOM");
inline constexpr uint32_t kWarpAttack = qor::util::NameHashConst("VASHEK_WARP_ATTACK");
inline constexpr uint32_t kPalecrushAttack = qor::util::NameHashConst("VASHEK_PALECRUSH_ATTACK");
inline constexpr uint32_t kPalevaultAttack = qor::util::NameHashConst("VASHEK_PALEVAULT_ATTACK");
inline constexpr uint32_t kReleaseStandardAction = qor::util::NameHashConst("VASHEK_RELEASE_STANDARD_ACTION");
// Conditions (category "character").
inline constexpr uint32_t kChargeBombArrived = qor::util::NameHashConst("VASHEK_CHARGE_BOMB_ARRIVED");
inline constexpr uint32_t kWarpAttackHit = qor::util::NameHashConst("VASHEK_WARP_ATTACK_HIT");
inline constexpr uint32_t kPalecrushRetracting = qor::util::NameHashConst("VASHEK_PALECRUSH_RETRACTING");
inline constexpr uint32_t kPalevaultTouchedDown = qor::util::NameHashConst("VASHEK_PALEVAULT_TOUCHED_DOWN");
// Events (category "character_unique").
inline constexpr uint32_t kSetChargeBomb = qor::util::NameHashConst("VASHEK_SET_CHARGE_BOMB");
inline constexpr uint32_t kStartRise = qor::util::NameHashConst("VASHEK_START_RISE");
inline constexpr uint32_t kSetPalecrushIk = qor::util::NameHashConst("VASHEK_SET_PALECRUSH_IK");
inline constexpr uint32_t kSetPalecrushPhase = qor::util::NameHashConst("VASHEK_SET_PALECRUSH_PHASE");
inline constexpr uint32_t kSetWarp = qor::util::NameHashConst("VASHEK_SET_WARP");
inline constexpr uint32_t kAimWarpTrail = qor::util::NameHashConst("VASHEK_AIM_WARP_TRAIL");
inline constexpr uint32_t kSetPalevault = qor::util::NameHashConst("VASHEK_SET_PALEVAULT");
inline constexpr uint32_t kClearStageFog = qor::util::NameHashConst("VASHEK_CLEAR_STAGE_FOG");
// Figure keys.
inline constexpr uint32_t kWarpAnchor = qor::util::NameHashConst("VASHEK_WARP_ANCHOR");
inline constexpr uint32_t kArmRootBone = qor::util::NameHashConst("VASHEK_ARM_ROOT_BONE");
// The warp ring takes at most this many points: each costs up to three world queries.
inline constexpr uint32_t kMaxRingPoints = 64;
// Masks of the ring's sight and head-room rays, and of its footing probe.
inline constexpr uint32_t kRingInclude = 5, kRingFootInclude = 0x25, kRingExclude = 0x100;
inline constexpr float kPalevaultHoverSeconds = 10.0f;

// The ring around a target the warp may come back at.
struct WarpRing {
  float centre[3] = {};      // the target point raised by the ring height
  float radius = 0.0f;
  uint32_t points = 0;       // held to kMaxRingPoints
  float headRoom[3] = {};    // the owner's up axis times its body height
  float footRise = 0.0f;     // half the body height
  float from[3] = {};        // the owner's position (nearest by x and z)
  uint32_t mode = 0;         // 0 nearest, 1 a random other one
};
// Tests each ring point (sight from the centre, head room, footing) and picks one into
// `out`; answers the accepted count (0: `out` unchanged). Scratch memory of the calling
// thread only.
uint32_t SearchWarpRing(core::CollisionMeshWorld& world, const WarpRing& ring, qor::util::ThreadRandom& random,
                        float out[3]);
}  // namespace vashek

class CharacterVashekComponentForStateBehavior : public CharacterComponentForBattleStateBehavior {
  VELDRAKE_ACTOR_COMPONENT(CharacterVashekComponentForStateBehavior, CharacterComponentForBattleStateBehavior,
                           "StateBehavior")

 public:
#define VELDRAKE_VASHEK_WORK(Base)                                                                    \
 public:                                                                                              \
  static const zk::TypeTag kTypeTag;                                                                  \
  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || Base::IsA(tag); }

  class BehaviorWorkForChargeBombAttack : public BehaviorWorkBase {
    VELDRAKE_VASHEK_WORK(BehaviorWorkBase)
    float targetPoint[3] = {};
    float direction[3] = {};
    float speed = 0.0f;
    float arriveDistanceSquared = 0.0f;
    float timeLimit = 0.0f;  // 0 or less: none
    uint8_t arrived = 0;
    uint8_t started = 0;
    uint8_t targetFixed = 0;
  };
  class BehaviorWorkForChargeBombRise : public BehaviorWorkBase {
    VELDRAKE_VASHEK_WORK(BehaviorWorkBase)
    qor::util::FloatRamp rise;
    uint8_t rising = 0;
  };
  class BehaviorWorkForWarp : public BehaviorWorkBase {
    VELDRAKE_VASHEK_WORK(BehaviorWorkBase)
    static constexpr uint8_t kTimed = 0x1, kDestinationPending = 0x2;
    app::system::EffectHandle trailEffect{};
    qor::node::ControlNode* anchorNode = nullptr;
    uint32_t trailEffectId = 0;
    float trailElapsed = 0.0f;
    float trailVelocity[3] = {};
    uint32_t mode = 0;
    float destination[3] = {};
    float ringRadius = 0.0f;
    float ringHeight = 0.0f;
    uint32_t ringPoints = 0;
    uint8_t flags = 0;
    float arrivalPitch = 0.0f;
    float maxPitchDown = 0.0f;
    float maxPitchUp = 0.0f;
    float timeLeft = 0.0f;
    uint8_t followUpHit = 0;
  };
  class BehaviorWorkForPalecrushAttack : public BehaviorWorkBase {
    VELDRAKE_VASHEK_WORK(BehaviorWorkBase)
    ArmThrowWork arm;
  };
  class BehaviorWorkForPalevaultAttack : public BehaviorWorkForFloatingLocomotion {
    VELDRAKE_VASHEK_WORK(BehaviorWorkForFloatingLocomotion)
    float flightTimeLeft = 0.0f;
    float hoverTimeLeft = 0.0f;
    uint8_t touchedDown = 0;
  };
#undef VELDRAKE_VASHEK_WORK

  explicit CharacterVashekComponentForStateBehavior(Character* owner);
  bool BeginBehavior(uint32_t key) override;
  bool QueryBehaviorConditionBlock(uint32_t category, uint32_t name, BehaviorBlock block, bool* result) override;
  bool HandleBehaviorEventBlock(uint32_t category, uint32_t name, BehaviorBlock block, int32_t layer) override;

  // A fresh work of type W in vashekWorkArea, current and kept.
  template <typename W>
  W* PlaceWork() {
    return PlaceWorkIn<W>(vashekWorkArea);
  }

  // The warp's destination choice (ring search with a target, the reticle point
  // without one).
  void ChooseWarpDestination(BehaviorWorkForWarp* w);

 private:
  static constexpr size_t kWorkSize =
      std::max(std::max(std::max(sizeof(BehaviorWorkForChargeBombAttack), sizeof(BehaviorWorkForChargeBombRise)),
              std::max(sizeof(BehaviorWorkForWarp), sizeof(BehaviorWorkForPalecrushAttack))),
          sizeof(BehaviorWorkForPalevaultAttack));

 public:
  alignas(16) uint8_t vashekWorkArea[kWorkSize] = {};
};

}  // namespace app::actor
