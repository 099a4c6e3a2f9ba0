#pragma once
// Feldor's state behaviour component: the battle component plus the ice-ball attack (an
// effect carried at the carry bone while the boss rides its support, let go when the ride
// ends), the breaking of the ice wall, and the events that raise and reset the wall and
// throw icicles (feldor_ice_wall.h).
#include <cstdint>

#include "behaviours/battle_state_behavior_component.h"
#include "effects_sound/service/effect_service.h"
#include "runtime/name_hash.h"

namespace app::actor {

namespace feldor {
inline constexpr uint32_t kStateBehaviorTypeFeldor = qor::util::NameHashConst("feldor");
inline constexpr uint32_t kIceBallAttack = qor::util::NameHashConst("FELDOR_ICE_BALL_ATTACK");
inline constexpr uint32_t kIceWallBreak = qor::util::NameHashConst("FELDOR_ICE_WALL_BREAK");
inline constexpr uint32_t kIceWallRaise = qor::util::NameHashConst("FELDOR_ICE_WALL_RAISE");
inline constexpr uint32_t kIceReset = qor::util::NameHashConst("FELDOR_ICE_RESET");
inline constexpr uint32_t kIcicleThrow = qor::util::NameHashConst("FELDOR_ICICLE_THROW");
inline constexpr uint32_t kIceBallShown = qor::util::NameHashConst("FELDOR_ICE_BALL_SHOWN");
inline constexpr uint32_t kIceBallEffect = qor::util::NameHashConst("FeldorIceBall");
inline constexpr uint32_t kCarryBone = qor::util::NameHashConst("CarryBone");
}  // namespace feldor

class CharacterFeldorComponentForStateBehavior : public CharacterComponentForBattleStateBehavior {
  VELDRAKE_ACTOR_COMPONENT(CharacterFeldorComponentForStateBehavior, CharacterComponentForBattleStateBehavior,
                           "StateBehavior")

 public:
  class BehaviorWorkForIceBallAttack : public BehaviorWorkBase {
   public:
    static const zk::TypeTag kTypeTag;
    bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag; }
    uint32_t iceBallEffect = 0;
    app::system::EffectHandle iceBallHandle;  // index 0xFFFFFFFF: none
    uint8_t iceBallShown = 0;
    uint8_t iceBallReleased = 0;
  };

  explicit CharacterFeldorComponentForStateBehavior(Character* owner);
  bool BeginBehavior(uint32_t key) override;
  bool QueryBehaviorConditionBlock(uint32_t category, uint32_t name, BehaviorBlock block, bool* result) override;
  bool HandleBehaviorEventBlock(uint32_t category, uint32_t name, BehaviorBlock block, int32_t layer) override;
  BehaviorWorkForIceBallAttack* IceBallWork() const;

 private:
  alignas(16) uint8_t work_area_[sizeof(BehaviorWorkForIceBallAttack)] = {};
};

}  // namespace app::actor
