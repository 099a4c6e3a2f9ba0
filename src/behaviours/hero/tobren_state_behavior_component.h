#pragma once
// The hero's state behaviour component: the battle component plus the hero's own
// behaviours (the stretching arm and its hooks, the swing along a move route, hovering,
// the form-3 rush, the reticle attack and three strikes), the commands that drive his
// extra modes, conditions about his works and modes, and the events his motions send.
// Whatever it does not know goes to the battle component. The hero's works are built in
// its own storage and reached through characterWork; only one exists at a time.
#include <cstdint>

#include "behaviours/battle_state_behavior_component.h"
#include "behaviours/hero/stretch_arm.h"
#include "runtime/name_hash.h"

namespace app::actor {

class CharacterTobrenComponentForStateBehavior : public CharacterComponentForBattleStateBehavior {
  VELDRAKE_ACTOR_COMPONENT(CharacterTobrenComponentForStateBehavior, CharacterComponentForBattleStateBehavior,
                           "StateBehavior")

 public:
#define VELDRAKE_HERO_WORK(Class)                                                           \
 public:                                                                                    \
  static const zk::TypeTag kTypeTag;                                                        \
  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag; }

  class BehaviorWorkForHookingArm : public BehaviorWorkBase {
    VELDRAKE_HERO_WORK(BehaviorWorkForHookingArm)
   public:
    HookingArmData data;
  };
  class BehaviorWorkForHookingJump : public BehaviorWorkBase {
    VELDRAKE_HERO_WORK(BehaviorWorkForHookingJump)
   public:
    HookingJumpData data;
  };
  class BehaviorWorkForHookingRocket : public BehaviorWorkBase {
    VELDRAKE_HERO_WORK(BehaviorWorkForHookingRocket)
   public:
    HookingRocketData data;
  };
  // The swing along a move route.
  class BehaviorWorkForHookingTarzan : public BehaviorWorkBase {
    VELDRAKE_HERO_WORK(BehaviorWorkForHookingTarzan)
   public:
    static constexpr uint8_t kPlaced = 0x1, kArrived = 0x2, kRouteUsedUp = 0x4, kNoRoute = 0x8;
    static constexpr float kSwingSpeed = 21.0f;
    float legStart[3] = {};
    float legEnd[3] = {};
    float legVelocity[3] = {};
    float swingSpeed = 0.0f;
    float legLength = 0.0f;
    float legTravelled = 0.0f;
    uint8_t swingFlags = 0;
    uint32_t routeId = 0;
    uint32_t nextPoint = 0;
    uint8_t routeBackward = 0;
  };
  class BehaviorWorkForHovering : public BehaviorWorkBase {
    VELDRAKE_HERO_WORK(BehaviorWorkForHovering)
   public:
    static constexpr uint8_t kBraking = 0x1, kGliding = 0x2;
    float carryFactor = 0.0f;
    float gravityBase = 0.0f;
    float steerSpeed = 0.0f;
    float baseSpeed = 0.0f;
    float steerAccel = 0.0f;
    float brakeRate = 0.0f;
    float startFallSpeed = 0.0f;
    float fallBrake = 0.0f;
    float turnRateSide = 0.0f;
    float turnRateBack = 0.0f;
    float glideTime = 0.0f;
    float brakeTime = 0.0f;
    uint8_t hoverFlags = 0;
  };
  class BehaviorWorkForForm3RushMove : public BehaviorWorkBase {
    VELDRAKE_HERO_WORK(BehaviorWorkForForm3RushMove)
   public:
    static constexpr uint8_t kGo = 0x1, kLaunched = 0x2;
    float rushDirection[3] = {};
    float rushSpeed = 0.0f;
    float rushDrive = 0.0f;
    uint8_t rushFlags = 0;
    float rushMotionTime = 0.0f;
  };
  class BehaviorWorkForForm2ClairvoyanceSnipe : public BehaviorWorkBase {
    VELDRAKE_HERO_WORK(BehaviorWorkForForm2ClairvoyanceSnipe)
   public:
    static constexpr uint8_t kFire = 0x1, kCollected = 0x2;
    uint32_t* targetIds = nullptr;  // from allocator 5; freed by the exit
    uint32_t targetCount = 0;
    uint32_t snipeAttack = 0;
    float coneCos = 0.0f;
    uint8_t snipeFlags = 0;
  };
  class BehaviorWorkForCommonSensationWarp : public BehaviorWorkBase {
    VELDRAKE_HERO_WORK(BehaviorWorkForCommonSensationWarp)
   public:
    static constexpr uint8_t kGo = 0x1;
    float warpTarget[3] = {};
    float warpTargetReach = 0.0f;
    float warpTargetHeight = 0.0f;
    float warpDistance = 0.0f;
    uint8_t warpFlags = 0;
  };
  class BehaviorWorkForCommonKorrabashAttack : public BehaviorWorkBase {
    VELDRAKE_HERO_WORK(BehaviorWorkForCommonKorrabashAttack)
   public:
    static constexpr uint8_t kMoveHeld = 0x1;
    int32_t riseMode = 0;
    int32_t riseStep = 0;
    float returnPoint[3] = {};
    float riseHeight = 0.0f;
    float riseHeights[3] = {};
    uint8_t moveHeld = 0;
  };
#undef VELDRAKE_HERO_WORK

  // The reticle attack: an attack work with its launch and cruise (battle work area).
  class BehaviorWorkForReticleAttack : public BehaviorWorkForAttack {
   public:
    static const zk::TypeTag kTypeTag;
    bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || BehaviorWorkForAttack::IsA(tag); }
    float launchSpeed = 0.0f;
    float cruiseSpeed = 0.0f;
    float cruiseAcceleration = 0.0f;
    float drag = 0.0f;
    uint32_t launchState = 0;  // 0 idle, 1 launch requested, 2 launched
  };

  static constexpr uint32_t kTobrenWorkAreaSize = 256;

  using EnterStepFn = void (*)(CharacterTobrenComponentForStateBehavior* component);

  explicit CharacterTobrenComponentForStateBehavior(Character* owner);

  bool BeginBehavior(uint32_t key) override;
  bool ExecuteBehaviorCommand(uint32_t category, uint32_t name, const void* data) override;
  bool QueryBehaviorConditionBlock(uint32_t category, uint32_t name, BehaviorBlock block, bool* result) override;
  bool HandleBehaviorEventBlock(uint32_t category, uint32_t name, BehaviorBlock block, int32_t layer) override;

  // Constructs a cleared hero work in the hero storage and makes it characterWork.
  template <typename W>
  W* PlaceTobrenWork() {
    static_assert(sizeof(W) <= kTobrenWorkAreaSize && alignof(W) <= 16);
    W* work = new (tobren_work_area_) W();
    character_work = work;
    keep_character_work = 1;
    return work;
  }
  template <typename W>
  W* TobrenWorkAs() const {
    return character_work != nullptr && character_work->IsA(&W::kTypeTag) ? static_cast<W*>(character_work)
                                                                          : nullptr;
  }

  uint8_t nextArmIsLeft = 0;

 private:
  alignas(16) uint8_t tobren_work_area_[kTobrenWorkAreaSize] = {};
};

namespace tobren {
inline constexpr uint32_t kCharacterUnique = qor::util::NameHashConst("character_unique");
// The hero's behaviour type.
inline constexpr uint32_t kStateBehaviorTypeTobren = qor::util::NameHashConst("tobren");
}  // namespace tobren

}  // namespace app::actor
