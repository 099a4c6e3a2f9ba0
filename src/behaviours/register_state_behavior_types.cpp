#include "behaviours/register_state_behavior_types.h"

#include "behaviours/battle_state_behavior_component.h"
#include "behaviours/characters/union_action_component.h"
#include "behaviours/bosses/halvorn_state_behavior_component.h"
#include "behaviours/bosses/lastboss2_components.h"
#include "behaviours/bosses/lastboss3_components.h"
#include "behaviours/bosses/ostrud_state_behavior_component.h"
#include "behaviours/bosses/vashek_stage_fog.h"
#include "behaviours/bosses/vashek_state_behavior_component.h"
#include "behaviours/bosses/lirenne_state_behavior_component.h"
#include "behaviours/bosses/pelvane_state_behavior_component.h"
#include "behaviours/bosses/braddan_gravity_area.h"
#include "behaviours/bosses/dravik_state_behavior_component.h"
#include "behaviours/bosses/feldor_ice_wall.h"
#include "behaviours/bosses/feldor_state_behavior_component.h"
#include "behaviours/bosses/maravek_sand_components.h"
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
// Lirenne with her union action, which her knock-down orders from the world.
CharacterComponentForStateBehavior* MakeLirenne(Character* owner, const uint8_t*, uint32_t) {
  if (owner->FindComponent<CharacterLirenneComponentForUnionAction>() == nullptr) {
    auto* union_action = new CharacterLirenneComponentForUnionAction();
    if (!owner->AddCharacterComponent(union_action)) delete union_action;
  }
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
// Lastboss2 with its performance component (filled by its setting record).
CharacterComponentForStateBehavior* MakeLastboss2(Character* owner, const uint8_t*, uint32_t) {
  auto* performance = new CharacterLastboss2ComponentForPerformance(owner);
  if (!owner->AddCharacterComponent(performance)) delete performance;
  return new CharacterLastboss2ComponentForStateBehavior(owner);
}
// Lastboss3; its extra mode component comes from its own setting record.
CharacterComponentForStateBehavior* MakeLastboss3(Character* owner, const uint8_t*, uint32_t) {
  return new CharacterLastboss3ComponentForStateBehavior(owner);
}
// Vashek with his stage fog (its look from its setting record).
CharacterComponentForStateBehavior* MakeVashek(Character* owner, const uint8_t*, uint32_t) {
  auto* fog = new CharacterVashekComponentForStageFog(owner);
  if (!owner->AddCharacterComponent(fog)) delete fog;
  return new CharacterVashekComponentForStateBehavior(owner);
}
CharacterComponentForStateBehavior* MakeOstrud(Character* owner, const uint8_t*, uint32_t) {
  return new CharacterOstrudComponentForStateBehavior(owner);
}
// Feldor's component with his ice wall and icicles.
CharacterComponentForStateBehavior* MakeFeldor(Character* owner, const uint8_t*, uint32_t) {
  auto* wall = new CharacterFeldorComponentForIceWall(owner);
  if (!owner->AddCharacterComponent(wall)) delete wall;
  auto* icicles = new CharacterFeldorComponentForIcicle(owner);
  if (!owner->AddCharacterComponent(icicles)) delete icicles;
  return new CharacterFeldorComponentForStateBehavior(owner);
}
// Maravek's component with the great sword's variant table and the sand whirls.
CharacterComponentForStateBehavior* MakeMaravek(Character* owner, const uint8_t*, uint32_t) {
  auto* sword = new CharacterMaravekComponentForLargeSword(owner);
  if (!owner->AddCharacterComponent(sword)) delete sword;
  auto* whirls = new CharacterMaravekComponentForDunewhirl(owner);
  if (!owner->AddCharacterComponent(whirls)) delete whirls;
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
  // The plain component's keys (plain_behavior_table.h); a key outside the table stays
  // unknown, and a state that names it runs without work.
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
  if (RegisterStateBehaviorType(lastboss2::kStateBehaviorTypeLastboss2, &MakeLastboss2)) ++added;
  RegisterCharacterRecordHandler(CharacterRecord::kLastboss2PerformanceSetting, lastboss2::kSettingSize,
                                 &ApplyLastboss2PerformanceSetting);
  if (RegisterStateBehaviorType(lastboss3::kStateBehaviorTypeLastboss3, &MakeLastboss3)) ++added;
  RegisterCharacterRecordHandler(CharacterRecord::kLastboss3ExtraModeSetting, lastboss3::kSettingSize,
                                 &ApplyLastboss3ExtraModeSetting);
  if (RegisterStateBehaviorType(vashek::kStateBehaviorTypeVashek, &MakeVashek)) ++added;
  RegisterCharacterRecordHandler(CharacterRecord::kVashekStageFogSetting, vashek_fog::kSettingSize,
                                 &ApplyVashekStageFogSetting);
  if (RegisterStateBehaviorType(ostrud::kStateBehaviorTypeOstrud, &MakeOstrud)) ++added;
  if (RegisterStateBehaviorType(feldor::kStateBehaviorTypeFeldor, &MakeFeldor)) ++added;
  RegisterCharacterRecordHandler(feldor::kIceWallEnableRecord, 1, &ApplyFeldorIceWallEnable);
  if (RegisterStateBehaviorType(maravek::kStateBehaviorTypeMaravek, &MakeMaravek)) ++added;
  RegisterCharacterRecordHandler(CharacterRecord::kMaravekDunewhirlSetting, maravek::kDunewhirlSettingSize,
                                 &ApplyMaravekDunewhirlSetting);
  if (RegisterStateBehaviorType(quorrel::kStateBehaviorTypeQuorrel, &MakeQuorrel)) ++added;
  if (RegisterStateBehaviorType(dravik::kStateBehaviorTypeDravik, &MakeDravik)) ++added;
  return added;
}

}  // namespace app::actor
