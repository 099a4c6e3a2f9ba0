#pragma once
// Lastboss3: a battle component with the blue attack (turning toward its target by
// rates and tolerances its motion sets, ending on a timer, spawning attack-object fans)
// and the rush attack (an approach that ends when the rush hit lands and hands over to
// the cut-scene attack), and an extra mode component that shows a hit-point stage aura:
// below each of two ratios it plays that stage's effect on a bone, replacing the last.
#include <cstdint>

#include "behaviours/battle_state_behavior_component.h"
#include "behaviours/hero/extra_mode_control.h"
#include "effects_sound/service/effect_service.h"
#include "runtime/name_hash.h"

namespace qor::node {
class ControlNode;
}

namespace app::actor {

namespace lastboss3 {
inline constexpr uint32_t kStateBehaviorTypeLastboss3 = qor::util::NameHashConst("lastboss3");
inline constexpr uint32_t kBlueAttack = qor::util::NameHashConst("BLUE_ATTACK");
inline constexpr uint32_t kRushAttack = qor::util::NameHashConst("RUSH_ATTACK");
inline constexpr uint32_t kBlueAttackTurn = qor::util::NameHashConst("BLUE_ATTACK_TURN");
inline constexpr uint32_t kBlueAttackTime = qor::util::NameHashConst("BLUE_ATTACK_TIME");
inline constexpr uint32_t kBlueAttackFan = qor::util::NameHashConst("BLUE_ATTACK_FAN");
inline constexpr uint32_t kRushHit = qor::util::NameHashConst("LASTBOSS3_RUSH_HIT");
// The setting record's payload: five u32.
inline constexpr uint32_t kSettingSize = 20;
// The fan event's block: ids, offset, count and spread, then aim, variant check, variant.
inline constexpr uint32_t kFanBlockSize = 31;
}  // namespace lastboss3

class CharacterLastboss3ComponentForStateBehavior : public CharacterComponentForBattleStateBehavior {
  VELDRAKE_ACTOR_COMPONENT(CharacterLastboss3ComponentForStateBehavior, CharacterComponentForBattleStateBehavior,
                           "StateBehavior")

 public:
  class BehaviorWorkForBlueAttack : public BehaviorWorkBase {
   public:
    static const zk::TypeTag kTypeTag;
    bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag; }
    float blueTurnRate = 0.0f;       // radians per second
    float blueTurnTolerance = 0.0f;  // radians
    float blueTime = 0.0f;           // seconds; 0: no timer
  };
  class BehaviorWorkForRushAttack : public BehaviorWorkBase {
   public:
    static const zk::TypeTag kTypeTag;
    bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag; }
  };

  explicit CharacterLastboss3ComponentForStateBehavior(Character* owner);
  bool BeginBehavior(uint32_t key) override;
  bool HandleBehaviorEventBlock(uint32_t category, uint32_t name, BehaviorBlock block, int32_t layer) override;

  void SpawnBlueFan(BehaviorBlock block);

 private:
  static constexpr size_t kWorkSize = sizeof(BehaviorWorkForBlueAttack);
  static_assert(sizeof(BehaviorWorkForRushAttack) <= kWorkSize);
  alignas(16) uint8_t work_area_[kWorkSize] = {};
};

class CharacterLastboss3ComponentForExtraModeControl : public CharacterComponentForExtraModeControl {
  VELDRAKE_ACTOR_COMPONENT(CharacterLastboss3ComponentForExtraModeControl, CharacterComponentForExtraModeControl,
                           "ExtraModeControl")

 public:
  explicit CharacterLastboss3ComponentForExtraModeControl(Character* boss);
  // Stops the aura at once.
  ~CharacterLastboss3ComponentForExtraModeControl() override;
  // The aura update.
  void UpdateExtraMode(float step) override;
  // The record's payload of at least kSettingSize bytes.
  void ApplySetting(const uint8_t* payload);

  float auraRatio1 = 0.0f;
  uint32_t auraEffect1 = 0;
  float auraRatio2 = 0.0f;
  uint32_t auraEffect2 = 0;
  qor::node::ControlNode* auraBone = nullptr;
  app::system::EffectHandle auraHandle{};
  uint32_t auraStage = 0;

 private:
  Character* boss_;
};

// The record handler of "Lastboss3ExtraModeSetting": makes the component from a payload
// of at least 20 bytes unless the boss has an extra mode component already.
void ApplyLastboss3ExtraModeSetting(Character* owner, const uint8_t* payload, uint32_t size);

}  // namespace app::actor
