#pragma once
// The battle state behaviour component: the behaviours of fighting characters over the
// plain component of characters/state_behavior_component.h. It owns the battle works'
// storage, runs the timed turn toward the action target after every behaviour update,
// and answers the battle conditions and events before the plain ones. Per-character
// subclasses derive from it and hand what they do not know down to it.
#include <cstddef>
#include <cstdint>
#include <new>

#include "behaviours/behavior_block.h"
#include "actors/status/actor_status.h"
#include "characters/state_behavior_component.h"

namespace app::actor {

class CharacterComponentForBattleStateBehavior : public CharacterComponentForStateBehavior {
  VELDRAKE_ACTOR_COMPONENT(CharacterComponentForBattleStateBehavior, CharacterComponentForStateBehavior,
                           "StateBehavior")

 public:
  using BehaviorWorkBase = CharacterComponentForStateBehavior::BehaviorWorkBase;

  // The character work as W when it is one, else null.
  template <typename W>
  W* WorkAs() const {
    return character_work != nullptr && character_work->IsA(&W::kTypeTag) ? static_cast<W*>(character_work) : nullptr;
  }
  // Builds W in `area` (the component's own storage) as the character work, kept across
  // the behaviour's steps.
  template <typename W, size_t N>
  W* PlaceWorkIn(uint8_t (&area)[N]) {
    static_assert(sizeof(W) <= N && alignof(W) <= 16);
    W* w = new (area) W();
    character_work = w;
    keep_character_work = 1;
    return w;
  }

  // Declares a work class's tag and its IsA over its work base (BehaviorWorkBase answers
  // false, so a work is never "a BehaviorWorkBase").
#define VELDRAKE_BEHAVIOR_WORK(Class, Base)                                                \
 public:                                                                                   \
  static const zk::TypeTag kTypeTag;                                                       \
  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || Base::IsA(tag); }

  class BehaviorWorkForAttack : public BehaviorWorkBase {
    VELDRAKE_BEHAVIOR_WORK(BehaviorWorkForAttack, BehaviorWorkBase)
   public:
    uint32_t attackId = 0;
    uint32_t statusAttackId = 0;
    uint32_t targetActorId = 0;
    uint32_t targetShapeId = 0;
    float targetPoint[3] = {};
    float searchParamA = 0.0f;
    float searchParamB = 0.0f;
    uint32_t searchRequest = 0;
    uint32_t lastSearch = 0;
    uint8_t hasTarget = 0;
    uint8_t hitLanded = 0;
    uint8_t recordFlag = 0;
    uint8_t freeAxis = 0;
    uint8_t freeAxisOnly = 0;
    uint8_t continued = 0;
    uint32_t openStates = 0;
    uint32_t armedStates = 0;
    uint32_t newStates = 0;
    uint32_t nextState = 0;
    float nextDirection = 0.0f;
    uint8_t nextChosen = 0;
    uint8_t nextReversed = 0;
    uint8_t statesEvaluated = 0;
  };

  class BehaviorWorkForApproachAttack : public BehaviorWorkForAttack {
    VELDRAKE_BEHAVIOR_WORK(BehaviorWorkForApproachAttack, BehaviorWorkForAttack)
   public:
    float startSpeed = 0.0f;
    float approachSpeed = 0.0f;
    float approachAcceleration = 0.0f;
    float drag = 0.0f;
    float turnPerFrame = 0.0f;
    float arriveDistanceSquared = 0.0f;
    float maxAngle = 0.0f;
    float frameLimit = 0.0f;
    float frames = 0.0f;
    uint8_t active = 0;
    uint8_t started = 0;
    uint8_t result = 0;  // 0 running, 1 frame limit, 2 outside the allowed direction, 3 arrived
  };

  class BehaviorWorkForAerialApproachAttack : public BehaviorWorkForApproachAttack {
    VELDRAKE_BEHAVIOR_WORK(BehaviorWorkForAerialApproachAttack, BehaviorWorkForApproachAttack)
   public:
    float tiltReturnFrames = 0.0f;
  };

  class BehaviorWorkForApproachWarp : public BehaviorWorkBase {
    VELDRAKE_BEHAVIOR_WORK(BehaviorWorkForApproachWarp, BehaviorWorkBase)
   public:
    static constexpr uint8_t kFound = 0x1, kHasTarget = 0x2, kCounting = 0x4;
    static constexpr uint8_t kSnapToGround = 0x1;  // of warpOptions
    uint32_t targetActorId = 0;
    float point[3] = {};
    float ringRadiusMin = 0.0f;
    float ringRadiusMax = 0.0f;
    float heightOffset = 0.0f;
    float arrivalYaw = 0.0f;
    uint8_t warpOptions = 0;
    float countdown = 0.0f;
    uint32_t slotCount = 0;
    uint32_t preferredSlots = 0;
    uint32_t usedSlots = 0;
    uint32_t landingKind = 0;
    uint32_t option = 0;
    uint8_t flags = 0;
  };

  class BehaviorWorkForAvoid : public BehaviorWorkBase {
    VELDRAKE_BEHAVIOR_WORK(BehaviorWorkForAvoid, BehaviorWorkBase)
   public:
    static constexpr uint8_t kUseInput = 0x1, kParametersSet = 0x2, kDurationSet = 0x4, kSpheresPlaced = 0x8;
    void* startSphere = nullptr;  // the status shape left at the start position
    float startSphereTime = 0.0f;
    float elapsed = 0.0f;
    float duration = 0.0f;
    float direction = 0.0f;
    float launchSpeed = 0.0f;
    float launchAcceleration = 0.0f;
    float launchBrake = 0.0f;
    uint8_t kind = 0;
    uint8_t chain = 0;
    float turnFrom = 0.0f;
    float turnTo = 0.0f;
    float turnElapsed = 0.0f;
    float turnDuration = 0.0f;
    uint8_t flags = 0;
  };
  class BehaviorWorkForLocationWarp : public BehaviorWorkBase {
    VELDRAKE_BEHAVIOR_WORK(BehaviorWorkForLocationWarp, BehaviorWorkBase)
   public:
    static constexpr uint8_t kArrivalRequested = 0x1;
    float point[3] = {};
    uint8_t flags = 0;
  };
  class BehaviorWorkForLandingWarp : public BehaviorWorkBase {
    VELDRAKE_BEHAVIOR_WORK(BehaviorWorkForLandingWarp, BehaviorWorkBase)
   public:
    static constexpr uint8_t kSafePointFound = 0x1, kWarpRequested = 0x2;
    uint8_t flags = 0;
  };
  class BehaviorWorkForSneakingBarrel : public BehaviorWorkBase {
    VELDRAKE_BEHAVIOR_WORK(BehaviorWorkForSneakingBarrel, BehaviorWorkBase)
   public:
    uint32_t barrelActorId = 0;  // the placed barrel climbed into
    float barrelDuration = 0.0f;  // frames
    float approachFrames = 0.0f;
    float timeout = 0.0f;  // seconds
    uint8_t enterRequested = 0;
    uint8_t leaveRequested = 0;
  };
  class BehaviorWorkForTakedownAttack : public BehaviorWorkBase {
    VELDRAKE_BEHAVIOR_WORK(BehaviorWorkForTakedownAttack, BehaviorWorkBase)
   public:
    uint32_t victimActorId = 0;
    uint32_t hitCount = 1;
    uint8_t chainFlag = 0;
    uint8_t moveRequested = 0;
    float placeDistance = 0.0f;
    float placeHeight = 0.0f;
    uint8_t hitRequested = 0;
    uint32_t hitGroup = 0;
    float hitRadius = 0.0f;  // 0: the victim is hit directly
    float knockElevation = 0.0f;
    float knockSpeed = 0.0f;
    uint8_t hitFlag = 0;
    uint8_t hitPlaced = 0;  // the hit's sphere is in the status (taken out at the exit)
    InstantAttackCollisionParam hit;  // what the hit's sphere carries
  };
#undef VELDRAKE_BEHAVIOR_WORK

  static constexpr uint32_t kBattleWorkAreaSize = 256;

  explicit CharacterComponentForBattleStateBehavior(Character* owner);

  // The enter step of a battle key (the switches over the keys' hashes, answered from a
  // table built at the first call), null for keys the battle part of the table does not
  // hold.
  using EnterStep = void (*)(CharacterComponentForBattleStateBehavior* component);
  static EnterStep FindBattleEnterStep(uint32_t key);

  void ResetBehaviorWorks() override;
  bool BeginBehavior(uint32_t key) override;
  void ReleaseUnmarkedWorks(bool begun) override;
  void UnmarkBehaviorWorks() override;
  // The character's entries: the blocks with their sizes, read through BehaviorBlock.
  bool QueryBehaviorCondition(uint32_t category, uint32_t name, const void* data, uint32_t size,
                              bool* result) override;
  bool HandleBehaviorEvent(uint32_t category, uint32_t name, const void* data, uint32_t size,
                           uint32_t layer) override;
  void LeaveBehavior(float step) override;
  void SetBehaviorTurn(float speed, float tolerance, float time_left) override;

  // Conditions and events with their block (every field is checked against its size);
  // layer is the animation layer of the event (its motion's playback speed times frame
  // counts). Subclasses put their own names first and hand the rest to these.
  virtual bool QueryBehaviorConditionBlock(uint32_t category, uint32_t name, BehaviorBlock block, bool* result);
  virtual bool HandleBehaviorEventBlock(uint32_t category, uint32_t name, BehaviorBlock block, int32_t layer);

  // The timed turn toward the action target.
  void RunBehaviorTurn(float step);

  // Constructs a cleared work of type W in the battle storage and points battleWork at it.
  template <typename W>
  W* PlaceBattleWork() {
    static_assert(sizeof(W) <= kBattleWorkAreaSize && alignof(W) <= 16);
    W* work = new (battle_work_area_) W();
    battle_work = work;
    keep_battle_work = 1;
    return work;
  }
  // battleWork as W when its IsA answers W's tag, else null.
  template <typename W>
  W* BattleWorkAs() const {
    return battle_work != nullptr && battle_work->IsA(&W::kTypeTag) ? static_cast<W*>(battle_work) : nullptr;
  }

  BehaviorWorkBase* battle_work = nullptr;
  uint8_t keep_battle_work = 0;
  float turn_speed = 0.0f;
  float turn_tolerance = 0.0f;
  float turn_time_left = 0.0f;

 private:
  alignas(16) uint8_t battle_work_area_[kBattleWorkAreaSize] = {};
};


}  // namespace app::actor
