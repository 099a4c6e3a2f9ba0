#pragma once
// The common enemy types' state behaviour components: the battle component plus what each
// type does differently. The dagger enemy runs sideways around its target, the zakomeka
// enemy jumps and stomps down onto a landing point, the orderly enemy raises a character
// flag on a motion event. Their works live in their own storage (characterWork).
#include <cstdint>

#include "behaviours/battle_state_behavior_component.h"
#include "behaviours/locomotion/floating_locomotion.h"
#include "runtime/name_hash.h"

namespace app::actor {

namespace enemy {
inline constexpr uint32_t kStateBehaviorTypeDagger = qor::util::NameHashConst("dagger");
inline constexpr uint32_t kStateBehaviorTypeOrderly = qor::util::NameHashConst("orderly");
inline constexpr uint32_t kStateBehaviorTypeZakomeka = qor::util::NameHashConst("zakomeka");
inline constexpr uint32_t kCharacterUnique = qor::util::NameHashConst("character_unique");
inline constexpr uint32_t kTurningRun = qor::util::NameHashConst("DAGGER_TURNING_RUN");
inline constexpr uint32_t kTurningRunReverse = qor::util::NameHashConst("DAGGER_TURNING_RUN_REVERSE");
inline constexpr uint32_t kStompAttack = qor::util::NameHashConst("ZAKOMEKA_STOMP_ATTACK");
inline constexpr uint32_t kSetStomp = qor::util::NameHashConst("ZAKOMEKA_SET_STOMP");
inline constexpr uint32_t kSetEnemyFlag = qor::util::NameHashConst("ORDERLY_SET_ENEMY_FLAG");
// The AttackAction request bits that let the turning run drive, by side.
inline constexpr uint32_t kRunRequestSide0 = 0x2000, kRunRequestSide1 = 0x1000;
}  // namespace enemy

class CharacterDaggerComponentForStateBehavior : public CharacterComponentForBattleStateBehavior {
  VELDRAKE_ACTOR_COMPONENT(CharacterDaggerComponentForStateBehavior, CharacterComponentForBattleStateBehavior,
                           "StateBehavior")

 public:
  class BehaviorWorkForTurningRun : public BehaviorWorkBase {
   public:
    static const zk::TypeTag kTypeTag;
    bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag; }
    uint8_t side = 0;  // 0 toward local +x, 1 toward -x
    float aimPoint[3] = {};
  };

  explicit CharacterDaggerComponentForStateBehavior(Character* owner);
  bool BeginBehavior(uint32_t key) override;
  void BeginTurningRun(uint8_t side);
  BehaviorWorkForTurningRun* TurningRunWork() const;

 private:
  alignas(16) uint8_t work_area_[sizeof(BehaviorWorkForTurningRun)] = {};
};

class CharacterOrderlyComponentForStateBehavior : public CharacterComponentForBattleStateBehavior {
  VELDRAKE_ACTOR_COMPONENT(CharacterOrderlyComponentForStateBehavior, CharacterComponentForBattleStateBehavior,
                           "StateBehavior")

 public:
  explicit CharacterOrderlyComponentForStateBehavior(Character* owner);
  bool HandleBehaviorEventBlock(uint32_t category, uint32_t name, BehaviorBlock block, int32_t layer) override;
};

class CharacterZakomekaComponentForStateBehavior : public CharacterComponentForBattleStateBehavior {
  VELDRAKE_ACTOR_COMPONENT(CharacterZakomekaComponentForStateBehavior, CharacterComponentForBattleStateBehavior,
                           "StateBehavior")

 public:
  class BehaviorWorkForStompAttack : public BehaviorWorkForFloatingLocomotion {
   public:
    static const zk::TypeTag kTypeTag;
    bool IsA(const zk::TypeTag* tag) const override {
      return tag == &kTypeTag || BehaviorWorkForFloatingLocomotion::IsA(tag);
    }
    float landingPoint[3] = {};
    uint8_t landingSet = 0;
    uint8_t launched = 0;
  };

  explicit CharacterZakomekaComponentForStateBehavior(Character* owner);
  bool BeginBehavior(uint32_t key) override;
  bool HandleBehaviorEventBlock(uint32_t category, uint32_t name, BehaviorBlock block, int32_t layer) override;
  void BeginStompAttack();
  // Block {f32 a, f32 b, f32 maxDistance}; a short block changes nothing.
  void SetStompTarget(BehaviorBlock block);
  BehaviorWorkForStompAttack* StompWork() const;

 private:
  alignas(16) uint8_t work_area_[sizeof(BehaviorWorkForStompAttack)] = {};
};

}  // namespace app::actor
