#include "behaviours/bosses/lastboss2_components.h"

#include "actors/actor_services.h"
#include "actors/actor_world_hooks.h"
#include "behaviours/behavior_block.h"
#include "behaviours/hero/stretch_arm.h"
#include "behaviours/owner_binding_callback.h"
#include "characters/character.h"
#include "characters/character_links.h"
#include "characters/character_status.h"
#include "entity/core/entity_operations.h"
#include "runtime/math/quaternion.h"

namespace app::actor {

using Performance = CharacterLastboss2ComponentForPerformance;

const zk::TypeTag CharacterLastboss2ComponentForStateBehavior::kTypeTag{
    "app::actor::CharacterLastboss2ComponentForStateBehavior"};
const zk::TypeTag Performance::kTypeTag{"app::actor::CharacterLastboss2ComponentForPerformance"};

// Other folders find the component by this hash.
static_assert(Performance::kRoleKey == 0xCF9E14EDu);

Performance::CharacterLastboss2ComponentForPerformance(Character* owner)
    : CharacterExtraComponent(kRoleKey, kOrderPerformance), boss_(owner) {
  this->owner = owner;
  if (owner != nullptr && owner->character_status() != nullptr) owner->character_status()->damage_filter = this;
}

Performance::~CharacterLastboss2ComponentForPerformance() {
  StopEffectNow(auraHandle);
  auraHandle = {};
}

void Performance::Step(Character& owner, float step, bool dead) {
  (void)owner, (void)step, (void)dead;
  StepReinforcement();
  UpdatePerformanceAura();
}

bool Performance::FilterDamage(ActorStatus* status, int32_t* damage, uint32_t* secondary_damage,
                               uint32_t* reaction_kind) {
  if (!IsPerformanceActive() || boss_ == nullptr || status != boss_->character_status()) return false;
  return FilterPerformanceDamage(boss_->character_status(), damage, secondary_damage, reaction_kind);
}

bool Performance::FilterPerformanceDamage(CharacterStatus* status, int32_t* damage, uint32_t* secondary_damage,
                                          uint32_t* reaction_kind) {
  if (stage >= 4) return false;
  if (*reaction_kind == lastboss2::kUnannouncedReaction) {
    *reaction_kind = 0;
    return true;
  }
  if (GetActorWorldHooks() != nullptr && boss_ != nullptr) {
    const app::WorldNotificationForCharacterEventOrder order{core::AcquireActorId(boss_), 0,
                                                             {stageOrders[stage], stageOrders[stage]}};
    PostWorldNotification(app::kNotifyCharacterEventOrder, &order);
  }
  *secondary_damage = 0;
  *reaction_kind = 0;
  if (stage <= 1) {
    *damage = 0;
    status->hit_guard |= CharacterStatus::kHitGuardHeld;
  } else if (stage == 2) {
    *damage /= 2;
    status->hit_guard &= static_cast<uint8_t>(~CharacterStatus::kHitGuardHeld);
  } else {
    status->hit_guard &= static_cast<uint8_t>(~CharacterStatus::kHitGuardHeld);
    status->aura_values[0] = 0.0f;
    status->aura_on = 0;
    status->aura = 0;
    status->stage_end = 1;
  }
  return true;
}

bool Performance::GetPerformanceStrikePoint(float out[3], const Character* character) const {
  const float* p = character->position();
  for (int i = 0; i < 3; ++i) out[i] = p[i];
  if (stage == 0 || stage >= 5) return false;
  const int column = stage == 1 ? 0 : 2;
  const float s = character->control_node.scale[column];
  const qor::math::Matrix34& world = *character->control_node.world;
  for (int i = 0; i < 3; ++i) out[i] += s != 0.0f ? world.m[i][column] / s : world.m[i][column];
  return true;
}

void Performance::StepReinforcement() {
  if (!IsPerformanceActive() || reinforcePending == 0) return;
  if (GetActorWorldHooks() != nullptr) {
    const uint32_t order = reinforceOrders[reinforceCount % 4];
    PostWorldNotification(lastboss2::kReinforceOrderNotification, &order);
  }
  ++reinforceCount;
  reinforcePending = 0;
}

void Performance::UpdatePerformanceAura() {
  const CharacterStatus* status = boss_ != nullptr ? boss_->character_status() : nullptr;
  if (status == nullptr || auraEffect == 0) return;
  if (status->aura_on != 0 && !HasEffectInstance(auraHandle)) {
    app::system::EffectService* service = GetActorEffectService();
    if (service == nullptr) return;
    OwnerBinding binding{boss_, auraBone != nullptr ? auraBone : &boss_->control_node, false};
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    service->PlayEffectEx(auraHandle, boss_->effect_group, auraEffect, zero, qor::math::kIdentityQuaternion,
                          BindToOwner(binding));
  } else if (status->aura_on == 0 && HasEffectInstance(auraHandle)) {
    StopEffectNow(auraHandle);
    auraHandle = {};
  }
}

void Performance::ApplySetting(const uint8_t* payload) {
  const BehaviorBlock k(payload, lastboss2::kSettingSize);
  for (uint32_t i = 0; i < 4; ++i) {
    reinforceOrders[i] = k.U32(4 * i);
    stageOrders[i] = k.U32(16 + 4 * i);
  }
  auraEffect = k.U32(32);
  auraBone = boss_ != nullptr ? FindFigureBone(boss_, k.U32(36)) : nullptr;
  if (CharacterStatus* status = boss_ != nullptr ? boss_->character_status() : nullptr) {
    status->aura_values[0] = static_cast<float>(k.U32(40));
    status->aura_on = status->aura = k.U8(44) != 0 ? 1 : 0;
  }
}

CharacterLastboss2ComponentForPerformance* GetLastboss2Performance(const Character* character) {
  return character != nullptr ? character->FindComponent<CharacterLastboss2ComponentForPerformance>() : nullptr;
}

void ApplyLastboss2PerformanceSetting(Character* owner, const uint8_t* payload, uint32_t size) {
  Performance* performance = GetLastboss2Performance(owner);
  if (performance == nullptr || payload == nullptr || size < lastboss2::kSettingSize) return;
  performance->ApplySetting(payload);
}

}  // namespace app::actor
