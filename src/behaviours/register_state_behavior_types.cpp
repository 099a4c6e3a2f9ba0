#include "behaviours/register_state_behavior_types.h"

#include "behaviours/battle_state_behavior_component.h"
#include "behaviours/characters/union_action_component.h"
#include "behaviours/bosses/halvorn_state_behavior_component.h"
#include "behaviours/bosses/lirenne_state_behavior_component.h"
#include "behaviours/bosses/pelvane_state_behavior_component.h"
#include "behaviours/bosses/braddan_gravity_area.h"
#include "behaviours/enemies/enemy_state_behavior_components.h"
#include "behaviours/hero/extra_mode_control.h"
#include "behaviours/hero/tobren_state_behavior_component.h"
#include "behaviours/locomotion/plain_behavior_table.h"
#include "behaviours/plain_conditions_events.h"
#include "characters/character.h"
#include "characters/state_behavior_registry.h"

namespace app::actor {

namespace {
CharacterComponentForStateBehavior* MakeCommon(Character* owner, const uint8_t*, uint32_t) {
  return new CharacterComponentForBattleStateBehavior(owner);
}
// The hero's component; his extra mode component comes from its own setting record.
CharacterComponentForStateBehavior* MakeTobren(Character* owner, const uint8_t*, uint32_t) {
  return new CharacterTobrenComponentForStateBehavior(owner);
}

CharacterComponentForStateBehavior* MakeDagger(Character* owner, const uint8_t*, uint32_t) {
  return new CharacterDaggerComponentForStateBehavior(owner);
}
CharacterComponentForStateBehavior* MakeOrderly(Character* owner, const uint8_t*, uint32_t) {
  return new CharacterOrderlyComponentForStateBehavior(owner);
}
CharacterComponentForStateBehavior* MakeZakomeka(Character* owner, const uint8_t*, uint32_t) {
  return new CharacterZakomekaComponentForStateBehavior(owner);
}
CharacterComponentForStateBehavior* MakeLirenne(Character* owner, const uint8_t*, uint32_t) {
  return new CharacterLirenneComponentForStateBehavior(owner);
}
CharacterComponentForStateBehavior* MakeHalvorn(Character* owner, const uint8_t*, uint32_t) {
  return new CharacterHalvornComponentForStateBehavior(owner);
}
CharacterComponentForStateBehavior* MakePelvane(Character* owner, const uint8_t*, uint32_t) {
  return new CharacterPelvaneComponentForStateBehavior(owner);
}
// Braddan's state component and his gravity areas, which the character steps every frame.
CharacterComponentForStateBehavior* MakeBraddan(Character* owner, const uint8_t*, uint32_t) {
  if (owner->FindComponent<CharacterBraddanComponentForGravityArea>() == nullptr) {
    auto* areas = new CharacterBraddanComponentForGravityArea(owner);
    if (!owner->AddCharacterComponent(areas)) delete areas;
  }
  return new CharacterBraddanComponentForStateBehavior(owner);
}

}  // namespace

uint32_t RegisterStateBehaviorTypes() {
  // The plain component's keys: the plain families built so far (plain_behavior_table.h);
  // keys of families not built yet stay unknown and their states run without work.
  SetPlainBehaviorTable(behaviors::kPlainBehaviors, behaviors::kPlainBehaviorCount);
  SetPlainBehaviorHandlers(&behaviors::QueryPlainCondition, &behaviors::HandlePlainEvent);
  uint32_t added = 0;
  if (RegisterStateBehaviorType(kStateBehaviorTypeCommon, &MakeCommon)) ++added;
  RegisterCharacterRecordHandler(CharacterRecord::kUnionActionOrderValue, 4, &ApplyUnionActionOrderValue);
  if (RegisterStateBehaviorType(tobren::kStateBehaviorTypeTobren, &MakeTobren)) ++added;
  RegisterCharacterRecordHandler(CharacterRecord::kTobrenExtraModeSetting, extra_mode::kSettingSize,
                                 &ApplyTobrenExtraModeSetting);
  if (RegisterStateBehaviorType(enemy::kStateBehaviorTypeDagger, &MakeDagger)) ++added;
  if (RegisterStateBehaviorType(enemy::kStateBehaviorTypeOrderly, &MakeOrderly)) ++added;
  if (RegisterStateBehaviorType(enemy::kStateBehaviorTypeZakomeka, &MakeZakomeka)) ++added;
  if (RegisterStateBehaviorType(lirenne::kStateBehaviorTypeLirenne, &MakeLirenne)) ++added;
  if (RegisterStateBehaviorType(halvorn::kStateBehaviorTypeHalvorn, &MakeHalvorn)) ++added;
  if (RegisterStateBehaviorType(pelvane::kStateBehaviorTypePelvane, &MakePelvane)) ++added;
  if (RegisterStateBehaviorType(braddan::kStateBehaviorTypeBraddan, &MakeBraddan)) ++added;
  RegisterCharacterRecordHandler(CharacterRecord::kGravityAreaFactors, braddan::kFactorsSize,
                                 &ApplyGravityAreaFactors);
  return added;
}

}  // namespace app::actor
