#include "behaviours/bosses/lastboss3_components.h"

#include <cmath>

#include "actors/actor_component.h"
#include "actors/actor_services.h"
#include "behaviours/attack_work.h"
#include "behaviours/behavior_support.h"
#include "behaviours/hero/stretch_arm.h"
#include "behaviours/owner_binding_callback.h"
#include "characters/attack/attack_object_fan.h"
#include "characters/character.h"
#include "characters/character_component.h"
#include "characters/character_status.h"
#include "entity/animation/animation_layer.h"
#include "entity/animation/animation_set.h"
#include "entity/animation/entity_animation.h"
#include "entity/move/entity_move.h"
#include "runtime/math/matrix_ops.h"

namespace app::actor {

using Lastboss3 = CharacterLastboss3ComponentForStateBehavior;
using BlueWork = Lastboss3::BehaviorWorkForBlueAttack;
using RushWork = Lastboss3::BehaviorWorkForRushAttack;
using Aura = CharacterLastboss3ComponentForExtraModeControl;

const zk::TypeTag Lastboss3::kTypeTag{"app::actor::CharacterLastboss3ComponentForStateBehavior"};
const zk::TypeTag BlueWork::kTypeTag{"BehaviorWorkForBlueAttack"};
const zk::TypeTag RushWork::kTypeTag{"BehaviorWorkForRushAttack"};
const zk::TypeTag Aura::kTypeTag{"app::actor::CharacterLastboss3ComponentForExtraModeControl"};

namespace {
constexpr uint32_t kCharacterUnique = qor::util::NameHashConst("character_unique");

bool BlueStep(CharacterComponentForStateBehavior* component, float step) {
  auto* self = static_cast<Lastboss3*>(component);
  AttackWork* attack = self->BattleWorkAs<AttackWork>();
  if (attack != nullptr) UpdateAttackWork(self, step, attack);
  BlueWork* w = self->WorkAs<BlueWork>();
  if (w == nullptr) return false;
  Character* owner = self->owner_character();
  if (w->blueTurnRate > 0.0f && attack != nullptr && attack->hasTarget != 0) {
    const float* p = owner->position();
    const float desired = std::atan2(attack->targetPoint[0] - p[0], attack->targetPoint[2] - p[2]);
    const float current = owner->root_yaw();
    const float delta = behaviors::FoldedDifference(current, desired);
    float aim = current;
    if (delta < -w->blueTurnTolerance) {
      aim = desired - w->blueTurnTolerance;
    } else if (delta > w->blueTurnTolerance) {
      aim = desired + w->blueTurnTolerance;
    }
    owner->TurnToward(behaviors::Wrap(aim), step * w->blueTurnRate);
  }
  if (w->blueTime > 0.0f) {
    w->blueTime -= step;
    if (w->blueTime <= 0.0f) return true;
  }
  return false;
}

void BlueExit(CharacterComponentForStateBehavior* component) {
  auto* self = static_cast<Lastboss3*>(component);
  if (AttackWork* attack = self->BattleWorkAs<AttackWork>()) EndAttackWork(self, attack);
}

bool RushStep(CharacterComponentForStateBehavior* component, float step) {
  auto* self = static_cast<Lastboss3*>(component);
  Character* owner = self->owner_character();
  core::EntityMove* m = behaviors::MoveOf(owner);
  const CharacterStatus* status = owner->character_status();
  if (m == nullptr || status == nullptr) return true;
  for (uint32_t i = 0; i < status->landed_count() && i < CharacterStatus::kMaxLandedHits; ++i) {
    if (status->landed(i).attack_id != lastboss3::kRushHit) continue;
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    m->SetVelocity(zero, true);
    if (auto* cut = owner->FindComponent<CharacterComponentForCutSceneAttack>();
        cut != nullptr && cut->order_ids[0] != 0 && cut->order_ids[1] != 0)
      cut->PostCutSceneAttackOrder();
    return true;
  }
  ApproachAttackWork* approach = self->BattleWorkAs<ApproachAttackWork>();
  return approach == nullptr || UpdateApproachAttack(self, approach, step);
}

void RushExit(CharacterComponentForStateBehavior* component) {
  auto* self = static_cast<Lastboss3*>(component);
  EndAttackWork(self, self->BattleWorkAs<ApproachAttackWork>());
}
}  // namespace

Lastboss3::CharacterLastboss3ComponentForStateBehavior(Character* owner)
    : CharacterComponentForBattleStateBehavior(owner) {}

bool Lastboss3::BeginBehavior(uint32_t key) {
  if (key == lastboss3::kBlueAttack) {
    character_work = new (work_area_) BlueWork();
    keep_character_work = 1;
    AttackWork* attack = PlaceBattleWork<AttackWork>();
    SetUpAttackWork(this, attack, false, false);
    update_function = &BlueStep;
    exit_function = &BlueExit;
    return true;
  }
  if (key == lastboss3::kRushAttack) {
    character_work = new (work_area_) RushWork();
    keep_character_work = 1;
    ApproachAttackWork* attack = PlaceBattleWork<ApproachAttackWork>();
    SetUpAttackWork(this, attack, false, false);
    update_function = &RushStep;
    exit_function = &RushExit;
    return true;
  }
  return CharacterComponentForBattleStateBehavior::BeginBehavior(key);
}

bool Lastboss3::HandleBehaviorEventBlock(uint32_t category, uint32_t name, BehaviorBlock k, int32_t layer) {
  if (category == kCharacterUnique) {
    switch (name) {
      case lastboss3::kBlueAttackTurn:
        if (BlueWork* w = WorkAs<BlueWork>(); w != nullptr && k.Holds(8)) {
          w->blueTurnRate = k.F32(0);
          w->blueTurnTolerance = k.F32(4);
        }
        return true;
      case lastboss3::kBlueAttackTime:
        if (BlueWork* w = WorkAs<BlueWork>(); w != nullptr && k.Holds(4)) {
          // Only the layer whose flag byte is clear sets the timer (any layer without a set).
          const auto* anim = static_cast<const core::EntityAnimation*>(owner_character()->animation);
          const core::EntityAnimation::AnimationSet* set = anim != nullptr ? anim->current() : nullptr;
          const bool clear = set == nullptr || layer < 0 || static_cast<size_t>(layer) >= set->layers.size() ||
                             set->layers[layer] == nullptr || set->layers[layer]->flags == 0;
          if (clear) w->blueTime = k.F32(0);
        }
        return true;
      case lastboss3::kBlueAttackFan:
        SpawnBlueFan(k);
        return true;
      default:
        break;
    }
  }
  return CharacterComponentForBattleStateBehavior::HandleBehaviorEventBlock(category, name, k, layer);
}

void Lastboss3::SpawnBlueFan(BehaviorBlock k) {
  if (BattleWorkAs<AttackWork>() == nullptr || !k.Holds(lastboss3::kFanBlockSize)) return;
  Character* owner = owner_character();
  if (const auto* action = owner->FindComponent<ActorComponentForStandardAction>();
      action != nullptr && k.U8(29) != 0 && k.U8(30) != action->action_variant)
    return;
  qor::math::Vector3 origin{k.F32(8), k.F32(12), k.F32(16)};
  const uint32_t bone = k.U32(4);
  const qor::node::ControlNode* node = nullptr;
  if (bone != 0 && bone != kRootBoneKey && owner->figure != nullptr) node = FindFigureBone(owner, bone);
  qor::math::TransformPoint34InPlace(origin, node != nullptr ? *node->world : *owner->control_node.world);
  const float at[3] = {origin.x, origin.y, origin.z};
  SpawnAttackObjectFan(owner, k.U32(0), at, k.U32(20), k.F32(24), AttackFanOptions{}, k.U8(28) != 0);
}

// The aura.

Aura::CharacterLastboss3ComponentForExtraModeControl(Character* boss) : boss_(boss) { owner = boss; }

Aura::~CharacterLastboss3ComponentForExtraModeControl() { StopEffectNow(auraHandle); }

void Aura::UpdateExtraMode(float step) {
  (void)step;
  const CharacterStatus* status = boss_ != nullptr ? boss_->character_status() : nullptr;
  if (status == nullptr) return;
  const float ratio = status->hit_points.max < 1
                          ? 1.0f
                          : static_cast<float>(status->hit_points.current) / static_cast<float>(status->hit_points.max);
  uint32_t stage = 0;
  if (auraEffect1 != 0 && ratio <= auraRatio1) stage = 1;
  if (auraEffect2 != 0 && ratio <= auraRatio2) stage = 2;
  if (stage <= auraStage) return;
  auraStage = stage;
  EndEffectInPlace(auraHandle);
  auraHandle = {};
  app::system::EffectService* service = GetActorEffectService();
  if (service == nullptr) return;
  OwnerBinding binding{boss_, auraBone != nullptr ? auraBone : &boss_->control_node, false};
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  service->PlayEffectEx(auraHandle, boss_->effect_group, stage == 2 ? auraEffect2 : auraEffect1, zero,
                        qor::math::kIdentityQuaternion, BindToOwner(binding));
}

void Aura::ApplySetting(const uint8_t* payload) {
  const BehaviorBlock k(payload, lastboss3::kSettingSize);
  auraRatio1 = static_cast<float>(k.U32(0)) * 0.01f;
  auraEffect1 = k.U32(4);
  auraRatio2 = static_cast<float>(k.U32(8)) * 0.01f;
  auraEffect2 = k.U32(12);
  auraBone = boss_ != nullptr ? FindFigureBone(boss_, k.U32(16)) : nullptr;
  auraStage = 0;
}

void ApplyLastboss3ExtraModeSetting(Character* owner, const uint8_t* payload, uint32_t size) {
  if (owner == nullptr || payload == nullptr || size < lastboss3::kSettingSize) return;
  if (owner->GetExtraModeControlComponent() != nullptr) return;
  auto* component = new Aura(owner);
  component->ApplySetting(payload);
  if (!owner->AddCharacterComponent(component)) delete component;
}

}  // namespace app::actor
