#include "behaviours/bosses/feldor_state_behavior_component.h"

#include "actors/actor_services.h"
#include "behaviours/attack_work.h"
#include "behaviours/behavior_support.h"
#include "behaviours/boss/boss_work.h"
#include "behaviours/bosses/feldor_ice_wall.h"
#include "characters/character.h"
#include "effects_sound/effects/effect_instance.h"
#include "effects_sound/effects/effect_manager.h"

namespace app::actor {

using Feldor = CharacterFeldorComponentForStateBehavior;
using IceBallWork = Feldor::BehaviorWorkForIceBallAttack;

const zk::TypeTag Feldor::kTypeTag{"app::actor::CharacterFeldorComponentForStateBehavior"};
const zk::TypeTag IceBallWork::kTypeTag{"BehaviorWorkForIceBallAttack"};

namespace {
constexpr uint32_t kCharacter = qor::util::NameHashConst("character");
constexpr uint32_t kCharacterUnique = qor::util::NameHashConst("character_unique");

bool IceBallStep(CharacterComponentForStateBehavior* component, float step) {
  auto* self = static_cast<Feldor*>(component);
  if (AttackWork* attack = self->BattleWorkAs<AttackWork>()) UpdateAttackWork(self, step, attack);
  Character* owner = self->owner_character();
  const core::EntityMove* m = behaviors::MoveOf(owner);
  if (m == nullptr && owner->figure == nullptr) return true;
  IceBallWork* w = self->IceBallWork();
  if (w == nullptr || m == nullptr) return false;
  const bool carried = m->support != nullptr;
  if (w->iceBallShown == 0 && carried) {
    w->iceBallShown = 1;
    w->iceBallEffect = feldor::kIceBallEffect;
    static const float kZero[3] = {0.0f, 0.0f, 0.0f};
    owner->PlayEffect(w->iceBallHandle, w->iceBallEffect, kZero, kZero, 1.0f, feldor::kCarryBone);
  } else if (w->iceBallShown != 0 && w->iceBallReleased == 0 && !carried) {
    // The carrying ended: the ball is let go where it is, no longer following the bone,
    // and plays out (its emission ends) instead of going on until the state is left. Only
    // a ball that was shown is let go: one let go before the carrying began would follow
    // the bone for the rest of the state.
    w->iceBallReleased = 1;
    if (app::system::EffectService* service = GetActorEffectService()) {
      if (app::system::EffectReference ref = service->GetInstance(w->iceBallHandle)) {
        ref->local = ref->world;
        ref->attach_node = nullptr;
        ref->attach_actor_id = 0;
        if (ref.effect != nullptr && service->effects() != nullptr) service->effects()->ResetInstanceTree(*ref.effect);
      }
    }
  }
  return false;
}

void IceBallExit(CharacterComponentForStateBehavior* component) {
  auto* self = static_cast<Feldor*>(component);
  if (IceBallWork* w = self->IceBallWork(); w != nullptr && !w->iceBallHandle.null()) {
    if (app::system::EffectService* service = GetActorEffectService()) service->Stop(w->iceBallHandle, 0.0f);
    w->iceBallHandle = app::system::EffectHandle{};
  }
  DetachMoveContact(self);
  if (AttackWork* attack = self->BattleWorkAs<AttackWork>()) EndAttackWork(self, attack);
}

bool WaitForWall(CharacterComponentForStateBehavior* component, float) {
  const auto* wall = component->owner_character()->FindComponent<CharacterFeldorComponentForIceWall>();
  return wall != nullptr && wall->active == 0;
}
}  // namespace

Feldor::CharacterFeldorComponentForStateBehavior(Character* owner) : CharacterComponentForBattleStateBehavior(owner) {}

IceBallWork* Feldor::IceBallWork() const {
  return character_work != nullptr && character_work->IsA(&IceBallWork::kTypeTag)
             ? static_cast<BehaviorWorkForIceBallAttack*>(character_work)
             : nullptr;
}

bool Feldor::BeginBehavior(uint32_t key) {
  Character* owner = owner_character();
  if (key == feldor::kIceBallAttack) {
    character_work = new (work_area_) BehaviorWorkForIceBallAttack();
    keep_character_work = 1;
    AttackWork* attack = PlaceBattleWork<AttackWork>();
    if (owner->move != nullptr) {
      SetUpAttackWork(this, attack, false, false);
      update_function = &IceBallStep;
      exit_function = &IceBallExit;
    }
    return true;
  }
  if (key == feldor::kIceWallBreak) {
    if (auto* wall = owner->FindComponent<CharacterFeldorComponentForIceWall>()) wall->ShatterIceWall();
    update_function = &WaitForWall;
    return true;
  }
  return CharacterComponentForBattleStateBehavior::BeginBehavior(key);
}

bool Feldor::QueryBehaviorConditionBlock(uint32_t category, uint32_t name, BehaviorBlock k, bool* result) {
  if (category == kCharacter && name == feldor::kIceBallShown) {
    if (const BehaviorWorkForIceBallAttack* w = IceBallWork()) *result = w->iceBallShown != 0;
    return true;
  }
  return CharacterComponentForBattleStateBehavior::QueryBehaviorConditionBlock(category, name, k, result);
}

bool Feldor::HandleBehaviorEventBlock(uint32_t category, uint32_t name, BehaviorBlock k, int32_t layer) {
  if (category == kCharacterUnique) {
    Character* owner = owner_character();
    auto* wall = owner->FindComponent<CharacterFeldorComponentForIceWall>();
    switch (name) {
      case feldor::kIceWallRaise:
        if (wall != nullptr) wall->RaiseIceWall();
        return true;
      case feldor::kIceReset:
        if (wall != nullptr) wall->ShatterIceWall();
        if (auto* icicles = owner->FindComponent<CharacterFeldorComponentForIcicle>()) icicles->ReleaseAllIcicles();
        return true;
      case feldor::kIcicleThrow:
        ThrowIcicle(this, k);
        return true;
      default:
        break;
    }
  }
  return CharacterComponentForBattleStateBehavior::HandleBehaviorEventBlock(category, name, k, layer);
}

}  // namespace app::actor
