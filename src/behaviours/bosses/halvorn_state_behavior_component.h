#pragma once
// Halvorn's state behaviour component: the battle component plus the zestrike kick, an
// attack during which the character jumps to a height relative to its target's.
#include <cstdint>

#include "behaviours/battle_state_behavior_component.h"
#include "runtime/name_hash.h"

namespace app::actor {

namespace halvorn {
inline constexpr uint32_t kStateBehaviorTypeHalvorn = qor::util::NameHashConst("halvorn");
inline constexpr uint32_t kZestrikeAttack = qor::util::NameHashConst("HALVORN_ZESTRIKE_ATTACK");
inline constexpr uint32_t kSetZestrikeHeights = qor::util::NameHashConst("HALVORN_SET_ZESTRIKE_HEIGHTS");
}  // namespace halvorn

class CharacterHalvornComponentForStateBehavior : public CharacterComponentForBattleStateBehavior {
  VELDRAKE_ACTOR_COMPONENT(CharacterHalvornComponentForStateBehavior, CharacterComponentForBattleStateBehavior,
                           "StateBehavior")

 public:
  class BehaviorWorkForZestrikeAttack : public BehaviorWorkBase {
   public:
    static const zk::TypeTag kTypeTag;
    bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag; }
    float heightLow = 0.0f;
    float heightHigh = 0.0f;
    float heightDrop = 0.0f;
    uint8_t requested = 0;
  };

  explicit CharacterHalvornComponentForStateBehavior(Character* owner);
  bool BeginBehavior(uint32_t key) override;
  bool HandleBehaviorEventBlock(uint32_t category, uint32_t name, BehaviorBlock block, int32_t layer) override;
  void BeginZestrikeAttack();
  BehaviorWorkForZestrikeAttack* ZestrikeWork() const;

 private:
  alignas(16) uint8_t work_area_[sizeof(BehaviorWorkForZestrikeAttack)] = {};
};

}  // namespace app::actor
