#pragma once
// Lastboss2, fought as a staged performance. Its state behaviour component is the battle
// component under its own type tag; its performance component keeps the stages: the
// value each hit announces to the world (character event order, kind 16), the damage rule
// of the stage (none in stages 0-1, half in 2, whole in 3 with the status's aura values
// switched off, its own rules from stage 4), the reinforcement orders the control code
// asks for (kind 64, reused cyclically) and the aura that follows a bone while the
// status's aura-on byte is set. The control code advances `stage` and sets
// `reinforcePending`.
#include <cstdint>

#include "actors/status/damage_filter.h"
#include "behaviours/battle_state_behavior_component.h"
#include "characters/character_component.h"
#include "effects_sound/service/effect_service.h"
#include "runtime/name_hash.h"

namespace qor::node {
class ControlNode;
}

namespace app::actor {

class CharacterStatus;

namespace lastboss2 {
inline constexpr uint32_t kStateBehaviorTypeLastboss2 = qor::util::NameHashConst("lastboss2");
// The setting record's payload: four reinforcement orders, four stage orders, the aura
// effect, its bone, the status's aura strength and its switch byte.
inline constexpr uint32_t kSettingSize = 45;
// The reaction kind a filtered hit loses without being announced.
inline constexpr uint32_t kUnannouncedReaction = 8;
// The world notification kind of a reinforcement order; its payload is the order's one word.
inline constexpr uint32_t kReinforceOrderNotification = 64;
}  // namespace lastboss2

class CharacterLastboss2ComponentForStateBehavior : public CharacterComponentForBattleStateBehavior {
  VELDRAKE_ACTOR_COMPONENT(CharacterLastboss2ComponentForStateBehavior, CharacterComponentForBattleStateBehavior,
                           "StateBehavior")

 public:
  explicit CharacterLastboss2ComponentForStateBehavior(Character* owner)
      : CharacterComponentForBattleStateBehavior(owner) {}
};

class CharacterLastboss2ComponentForPerformance : public CharacterExtraComponent, public StatusDamageFilter {
  VELDRAKE_ACTOR_COMPONENT(CharacterLastboss2ComponentForPerformance, CharacterExtraComponent,
                           "Lastboss2Performance")

 public:
  // Installs itself as the damage filter of the owner's status.
  explicit CharacterLastboss2ComponentForPerformance(Character* owner);
  // Stops the aura at once. The status goes with the character before its components, so
  // the filter pointer is not touched here.
  ~CharacterLastboss2ComponentForPerformance() override;

  // The reinforcement step, then the aura.
  void Step(Character& owner, float step, bool dead) override;
  bool FilterDamage(ActorStatus* status, int32_t* damage, uint32_t* secondary_damage,
                    uint32_t* reaction_kind) override;

  // Both first words set: the control code and the conditions test the same.
  bool IsPerformanceActive() const { return reinforceOrders[0] != 0 && stageOrders[0] != 0; }
  bool FilterPerformanceDamage(CharacterStatus* status, int32_t* damage, uint32_t* secondary_damage,
                               uint32_t* reaction_kind);
  // The point the control code strikes from: the position plus the root's side axis
  // (stage 1) or facing axis (stages 2-4), each divided by its scale; false with the
  // position in stage 0 and from stage 5 on.
  bool GetPerformanceStrikePoint(float out[3], const Character* character) const;
  // Posts the pending reinforcement order while the performance is active.
  void StepReinforcement();
  void UpdatePerformanceAura();
  // The record's payload of at least kSettingSize bytes.
  void ApplySetting(const uint8_t* payload);

  uint32_t stageOrders[4] = {};
  uint32_t stage = 0;
  uint32_t reinforceOrders[4] = {};
  uint32_t reinforceCount = 0;
  uint8_t reinforcePending = 0;
  uint32_t auraEffect = 0;
  app::system::EffectHandle auraHandle{};
  qor::node::ControlNode* auraBone = nullptr;

 private:
  Character* boss_;
};

// The boss's performance component, or null.
CharacterLastboss2ComponentForPerformance* GetLastboss2Performance(const Character* character);
// The record handler of "Lastboss2PerformanceSetting" (payload of at least 45 bytes).
void ApplyLastboss2PerformanceSetting(Character* owner, const uint8_t* payload, uint32_t size);

}  // namespace app::actor
