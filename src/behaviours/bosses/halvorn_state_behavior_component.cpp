#include "behaviours/bosses/halvorn_state_behavior_component.h"

#include <cmath>

#include "actors/actor_component.h"
#include "behaviours/attack_work.h"
#include "behaviours/behavior_support.h"
#include "characters/character.h"
#include "entity/core/entity_operations.h"
#include "runtime/util/thread_random.h"

namespace app::actor {

using Halvorn = CharacterHalvornComponentForStateBehavior;
using KickWork = Halvorn::BehaviorWorkForZestrikeAttack;

const zk::TypeTag Halvorn::kTypeTag{"app::actor::CharacterHalvornComponentForStateBehavior"};
const zk::TypeTag KickWork::kTypeTag{"BehaviorWorkForZestrikeAttack"};

namespace {
constexpr uint32_t kCharacterUnique = qor::util::NameHashConst("character_unique");

bool ZestrikeStep(CharacterComponentForStateBehavior* component, float step) {
  auto* self = static_cast<Halvorn*>(component);
  if (AttackWork* attack = self->BattleWorkAs<AttackWork>()) UpdateAttackWork(self, step, attack);
  KickWork* w = self->ZestrikeWork();
  if (w == nullptr || w->requested == 0) return false;
  Character* owner = self->owner_character();
  const float* p = owner->position();
  const float y0 = p[1];
  float ty = y0;
  if (const auto* target = owner->FindComponent<ActorComponentForActionTarget>();
      target != nullptr && target->has_target != 0) {
    if (target->target_actor_id == 0) {
      ty = target->target_point[1];
    } else if (core::Entity* e = core::FindActorById(target->target_actor_id);
               e != nullptr && e->HasTypeHash(Actor::kTypeHash)) {
      ty = static_cast<Actor*>(e)->position()[1];
    }
  }
  float y;
  if (ty < y0) {
    y = y0 + w->heightDrop;
  } else {
    const float r = qor::util::ThreadRandom::Get().NextFloat();
    y = ty + w->heightLow + (w->heightHigh - w->heightLow) * std::fabs(r);
  }
  if (y != y0) {
    const float to[3] = {p[0], y, p[2]};
    core::SetActorPosition(owner, to);
  }
  w->requested = 0;
  return false;
}

void ZestrikeExit(CharacterComponentForStateBehavior* component) {
  auto* self = static_cast<Halvorn*>(component);
  if (AttackWork* attack = self->BattleWorkAs<AttackWork>()) EndAttackWork(self, attack);
}
}  // namespace

Halvorn::CharacterHalvornComponentForStateBehavior(Character* owner)
    : CharacterComponentForBattleStateBehavior(owner) {}

Halvorn::BehaviorWorkForZestrikeAttack* Halvorn::ZestrikeWork() const {
  return character_work != nullptr && character_work->IsA(&KickWork::kTypeTag)
             ? static_cast<BehaviorWorkForZestrikeAttack*>(character_work)
             : nullptr;
}

bool Halvorn::BeginBehavior(uint32_t key) {
  if (key == halvorn::kZestrikeAttack) {
    BeginZestrikeAttack();
    return true;
  }
  return CharacterComponentForBattleStateBehavior::BeginBehavior(key);
}

bool Halvorn::HandleBehaviorEventBlock(uint32_t category, uint32_t name, BehaviorBlock k, int32_t layer) {
  if (category == kCharacterUnique && name == halvorn::kSetZestrikeHeights) {
    if (KickWork* w = ZestrikeWork(); w != nullptr && k.Holds(12)) {
      w->heightLow = k.F32(0);
      w->heightHigh = k.F32(4);
      w->heightDrop = k.F32(8);
      w->requested = 1;
    }
    return true;
  }
  return CharacterComponentForBattleStateBehavior::HandleBehaviorEventBlock(category, name, k, layer);
}

void Halvorn::BeginZestrikeAttack() {
  character_work = new (work_area_) BehaviorWorkForZestrikeAttack();
  keep_character_work = 1;
  AttackWork* attack = PlaceBattleWork<AttackWork>();
  if (owner_character()->move == nullptr) return;
  SetUpAttackWork(this, attack, false, false);
  update_function = &ZestrikeStep;
  exit_function = &ZestrikeExit;
}

}  // namespace app::actor
