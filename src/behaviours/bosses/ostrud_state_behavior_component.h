#pragma once
// Ostrud's state behaviour component: the battle component plus underground travel (a
// drive toward a wanted yaw under the surface with a trail on it; when a wall, a drop or
// ground steeper than 50 degrees blocks the way it pauses, probes forward for ground one
// probe a step and resurfaces there), the homing Ravask burrow toward the attack target,
// the eruption attack with its limb IK job and the warp sign; their condition and events.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "behaviours/battle_state_behavior_component.h"
#include "behaviours/locomotion/facing.h"
#include "effects_sound/service/effect_service.h"
#include "runtime/name_hash.h"

namespace app::actor {

namespace ostrud {
inline constexpr uint32_t kStateBehaviorTypeOstrud = qor::util::NameHashConst("ostrud");
inline constexpr uint32_t kUndergroundMoveStart = qor::util::NameHashConst("OSTRUD_UNDERGROUND_MOVE_START");
inline constexpr uint32_t kUndergroundMove = qor::util::NameHashConst("OSTRUD_UNDERGROUND_MOVE");
inline constexpr uint32_t kRavaskAttack = qor::util::NameHashConst("OSTRUD_RAVASK_ATTACK");
inline constexpr uint32_t kEruptionAttack = qor::util::NameHashConst("OSTRUD_ERUPTION_ATTACK");
inline constexpr uint32_t kWarpPreliminary = qor::util::NameHashConst("OSTRUD_WARP_PRELIMINARY");
inline constexpr uint32_t kRavaskReached = qor::util::NameHashConst("OSTRUD_RAVASK_REACHED");
inline constexpr uint32_t kSetEruptionIk = qor::util::NameHashConst("OSTRUD_SET_ERUPTION_IK");
inline constexpr uint32_t kSetRavask = qor::util::NameHashConst("OSTRUD_SET_RAVASK");
inline constexpr uint32_t kSetUndergroundMove = qor::util::NameHashConst("OSTRUD_SET_UNDERGROUND_MOVE");
inline constexpr uint32_t kUndergroundTrail = qor::util::NameHashConst("OSTRUD_UNDERGROUND_TRAIL");
inline constexpr uint32_t kWarpSign = qor::util::NameHashConst("OSTRUD_WARP_SIGN");
// The world probes' masks.
inline constexpr uint32_t kProbeInclude = 5, kProbeExclude = 0x100;
// An emerge search gives up once this many probes found nothing (and its timer is out).
inline constexpr float kGiveUpProbes = 600.0f;
inline constexpr float kWarpSignSeconds = 1.333f;
// 50 degrees, the steepest ground ahead the travel takes; cos 30 degrees, the widest wall
// angle from the forward axis that blocks.
inline constexpr float kSteepest = 0.87266463f;
inline constexpr float kWallCosine = 0.8660254f;
}  // namespace ostrud

class CharacterOstrudComponentForStateBehavior : public CharacterComponentForBattleStateBehavior {
  VELDRAKE_ACTOR_COMPONENT(CharacterOstrudComponentForStateBehavior, CharacterComponentForBattleStateBehavior,
                           "StateBehavior")

 public:
  class BehaviorWorkForUndergroundMove : public BehaviorWorkBase {
   public:
    static const zk::TypeTag kTypeTag;
    bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag; }
    static constexpr uint8_t kArmed = 0x1;
    enum Phase : uint32_t { kDriving = 0, kPaused = 1, kSearching = 2, kSurfaced = 3 };
    app::system::EffectHandle trailEffect{};
    float speedMin = 0.0f, speedMax = 0.0f;
    float accelMin = 0.0f, accelMax = 0.0f;
    float brakeMin = 0.0f, brakeMax = 0.0f;
    float turnRate = 0.0f;  // radians per frame
    float turnRateMin = 0.0f, turnRateMax = 0.0f;
    uint8_t turnStarted = 0;
    float emergePoint[3] = {};
    float pauseTime = 0.0f;
    float emergeTime = 0.0f;
    float afterTime = 0.0f;
    uint32_t probeCount = 0;
    uint32_t phase = kDriving;
    float timer = 0.0f;
    uint8_t flags = 0;
  };
  class BehaviorWorkForRavaskAttack : public BehaviorWorkForUndergroundMove {
   public:
    static const zk::TypeTag kTypeTag;
    bool IsA(const zk::TypeTag* tag) const override {
      return tag == &kTypeTag || BehaviorWorkForUndergroundMove::IsA(tag);
    }
    static constexpr uint8_t kTrailStarted = 0x1, kReached = 0x2;
    float closeDistanceSquared = 0.0f;
    float timeLimit = 0.0f;
    uint8_t ravaskFlags = 0;
  };
  class BehaviorWorkForEruptionAttack : public BehaviorWorkBase {
   public:
    static const zk::TypeTag kTypeTag;
    bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag; }
    behaviors::WorkIKJob ikRequest;
    uint8_t ikStart = 0;
    float endBlendSeconds = 0.0f;
  };
  class BehaviorWorkForWarpPreliminary : public BehaviorWorkBase {
   public:
    static const zk::TypeTag kTypeTag;
    bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag; }
    app::system::EffectHandle signEffect{};
    float timer = 0.0f;
  };
  using UndergroundWork = BehaviorWorkForUndergroundMove;

  explicit CharacterOstrudComponentForStateBehavior(Character* owner);
  bool BeginBehavior(uint32_t key) override;
  bool QueryBehaviorConditionBlock(uint32_t category, uint32_t name, BehaviorBlock block, bool* result) override;
  bool HandleBehaviorEventBlock(uint32_t category, uint32_t name, BehaviorBlock block, int32_t layer) override;

  template <typename W>
  W* PlaceWork() {
    return PlaceWorkIn<W>(ostrudWorkArea);
  }

  // The underground operations.
  bool UpdateUndergroundMove(UndergroundWork* work, float step, float level, float wanted_yaw);
  void DriveUnderground(UndergroundWork* work, float step, float level, float wanted_yaw);
  bool IsUndergroundBlocked() const;
  void FindEmergePoint(UndergroundWork* work) const;
  void PlayUndergroundTrail(UndergroundWork* work);
  void MoveTrailToOwner(UndergroundWork* work) const;
  static void EndTrailInPlace(UndergroundWork* work);

 private:
  static constexpr size_t kWorkSize = std::max(std::max(sizeof(BehaviorWorkForRavaskAttack), sizeof(BehaviorWorkForEruptionAttack)),
                                          sizeof(BehaviorWorkForWarpPreliminary));

 public:
  alignas(16) uint8_t ostrudWorkArea[kWorkSize] = {};
};

}  // namespace app::actor
