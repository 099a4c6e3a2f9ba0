#include "behaviours/register_state_behavior_types.h"

#include "behaviours/battle_state_behavior_component.h"
#include "behaviours/characters/union_action_component.h"
#include "behaviours/bosses/halvorn_state_behavior_component.h"
#include "behaviours/bosses/lirenne_state_behavior_component.h"
#include "behaviours/bosses/dravik_state_behavior_component.h"
#include "behaviours/bosses/feldor_ice_wall.h"
#include "behaviours/bosses/feldor_state_behavior_component.h"
#include "behaviours/bosses/maravek_state_behavior_component.h"
#include "behaviours/bosses/quorrel_form_components.h"
#include "behaviours/bosses/quorrel_state_behavior_component.h"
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
// Feldor's component with his ice wall and icicles.
CharacterComponentForStateBehavior* MakeFeldor(Character* owner, const uint8_t*, uint32_t) {
  auto* wall = new CharacterFeldorComponentForIceWall(owner);
  if (!owner->AddCharacterComponent(wall)) delete wall;
  auto* icicles = new CharacterFeldorComponentForIcicle(owner);
  if (!owner->AddCharacterComponent(icicles)) delete icicles;
  return new CharacterFeldorComponentForStateBehavior(owner);
}
// Maravek's component; his sand components (large sword, whirls) are not built yet.
CharacterComponentForStateBehavior* MakeMaravek(Character* owner, const uint8_t*, uint32_t) {
  return new CharacterMaravekComponentForStateBehavior(owner);
}
// The Quorrel bosses' component with the form order and the second form's stealth.
CharacterComponentForStateBehavior* MakeQuorrel(Character* owner, const uint8_t*, uint32_t) {
  auto* order = new CharacterQuorrelComponentForChangeForm(owner);
  if (!owner->AddCharacterComponent(order)) delete order;
  auto* stealth = new CharacterQuorrelComponentForForm2Stealth(owner);
  if (!owner->AddCharacterComponent(stealth)) delete stealth;
  return new CharacterQuorrelComponentForStateBehavior(owner);
}
CharacterComponentForStateBehavior* MakeDravik(Character* owner, const uint8_t*, uint32_t) {
  return new CharacterDravikComponentForStateBehavior(owner);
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
  if (RegisterStateBehaviorType(feldor::kStateBehaviorTypeFeldor, &MakeFeldor)) ++added;
  RegisterCharacterRecordHandler(feldor::kIceWallEnableRecord, 1, &ApplyFeldorIceWallEnable);
  if (RegisterStateBehaviorType(maravek::kStateBehaviorTypeMaravek, &MakeMaravek)) ++added;
  if (RegisterStateBehaviorType(quorrel::kStateBehaviorTypeQuorrel, &MakeQuorrel)) ++added;
  if (RegisterStateBehaviorType(dravik::kStateBehaviorTypeDravik, &MakeDravik)) ++added;
  return added;
}

}  // namespace app::actor
