#include "characters/character_status.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "actors/status/status_feedback_hooks.h"

namespace app::actor {

CharacterStatus::CharacterStatus(Actor* owner, uint32_t allocator_number) : ActorStatus(owner, 0, allocator_number) {}

CharacterStatus::~CharacterStatus() = default;

uint16_t CharacterStatus::CommitHitPoints(int64_t value) {
  if ((flags_word & kDeadFlag) != 0) {
    hit_points.result = 0;
    return 0;
  }
  const uint16_t result = hit_points.Set(value);
  if (hit_points.current == 0) flags_word |= kDeadFlag;
  return result;
}

template <class Add>
CharacterStatus::StatusShape* CharacterStatus::AddOwnedAttack(int32_t damage, uint32_t target, uint32_t attack,
                                                              bool instant, Add add) {
  for (uint32_t slot = 0; slot < kAttackSlots; ++slot) {
    if (HasAttackShape(slot)) continue;
    OwnedAttack& a = attacks_[slot];
    a.param.damage = damage;
    a.param.target_actor_id = target;
    a.param.attack_id = attack;
    StatusShape* shape = add(&a.param, slot, static_cast<int32_t>(attack));
    a.instant = shape != nullptr && instant;
    return shape;
  }
  return nullptr;
}

AttackCollisionParam* CharacterStatus::ReserveAttackParam(uint32_t slot, uint32_t attack_id) {
  if (slot >= kAttackSlots) return nullptr;
  OwnedAttack& a = attacks_[slot];
  a.param = AttackCollisionParam{};
  a.param.attack_id = attack_id;
  a.instant = false;
  return &a.param;
}

CharacterStatus::StatusShape* CharacterStatus::AddCharacterAttackSphere(const float position[3], float radius,
                                                                        int32_t damage, uint32_t target_actor_id,
                                                                        uint32_t attack_id) {
  return AddOwnedAttack(damage, target_actor_id, attack_id, false,
                        [&](AttackCollisionParam* param, uint32_t slot, int32_t id) {
                          return AddAttackSphere(position, radius, param, slot, id);
                        });
}

CharacterStatus::StatusShape* CharacterStatus::AddInstantAttackSphere(const float position[3], float radius,
                                                                      int32_t damage, uint32_t target_actor_id,
                                                                      uint32_t attack_id) {
  return AddOwnedAttack(damage, target_actor_id, attack_id, true,
                        [&](AttackCollisionParam* param, uint32_t slot, int32_t id) {
                          return AddAttackSphere(position, radius, param, slot, id);
                        });
}

CharacterStatus::StatusShape* CharacterStatus::AddCharacterAttackCapsule(const float start[3], float radius,
                                                                         const float axis[3], int32_t damage,
                                                                         uint32_t target_actor_id,
                                                                         uint32_t attack_id) {
  return AddOwnedAttack(damage, target_actor_id, attack_id, false,
                        [&](AttackCollisionParam* param, uint32_t slot, int32_t id) {
                          return AddAttackCapsule(start, radius, axis, param, slot, id);
                        });
}

bool AcceptHitFrom(const ActorStatus* self, uint32_t self_id, ActorStatus* attacker,
                   const AttackCollisionParam* param, CharacterStatus** by) {
  *by = nullptr;
  if (attacker == self) return false;
  if (param != nullptr && param->target_actor_id != 0 && param->target_actor_id != self_id) return false;
  if (attacker != nullptr && attacker->IsKind(CharacterStatus::kKind)) {
    *by = static_cast<CharacterStatus*>(attacker);
  } else if (attacker != nullptr && attacker->IsKind(AttackObjectStatus::kKind)) {
    ActorStatus* owner = static_cast<AttackObjectStatus*>(attacker)->owner_status;
    if (owner == self) return false;
    if (owner != nullptr && owner->IsKind(CharacterStatus::kKind)) *by = static_cast<CharacterStatus*>(owner);
  }
  return true;
}

bool CharacterStatus::AcceptHit(ActorStatus* attacker, const AttackCollisionParam* param, const float* point,
                                const float* direction) {
  CharacterStatus* by = nullptr;
  if (!AcceptHitFrom(this, owner_id, attacker, param, &by)) return false;
  if (point != nullptr) {
    for (int i = 0; i < 3; ++i) hit_point[i] = point[i];
  }
  if (direction != nullptr) {
    for (int i = 0; i < 3; ++i) damage.hit_direction[i] = direction[i];
  }
  if (param != nullptr) RecordReaction(*param, direction);
  hit_flags |= kHitFlag;
  hit_accum_ = true;
  float m = 1.0f;
  if (by != nullptr) m = by->attack_factor_b * by->attack_power_factor * by->attack_factor_a;
  const float damage = param != nullptr ? static_cast<float>(param->damage) * param->hit_scale : 0.0f;
  damage_accum_ += damage * m;
  if (by != nullptr) {
    attribute_accum_ |= by->attack_attribute_bits;
    last_attacker_id = by->owner_id;
    by->RecordLandedHit(owner_id, param != nullptr ? param->attack_id : 0);
  }
  return true;
}

void CharacterStatus::RecordReaction(const AttackCollisionParam& param, const float* direction) {
  // The hit's horizontal direction (none for a hit straight from above or below): the
  // knock-back runs along it and a blown character faces back toward the blow.
  float h[2] = {0.0f, 0.0f};
  if (direction != nullptr) {
    const float l = std::sqrt(direction[0] * direction[0] + direction[2] * direction[2]);
    if (l > 1.1920929e-7f) h[0] = direction[0] / l, h[1] = direction[2] / l;
  }
  damage.reaction_kind = param.reaction_kind;
  damage.knock_back[0] = h[0] * param.knock_back[0];
  damage.knock_back[1] = param.knock_back[1];
  damage.knock_back[2] = h[1] * param.knock_back[0];
  damage.blow_facing[0] = -h[0];
  damage.blow_facing[1] = 0.0f;
  damage.blow_facing[2] = -h[1];
}

void CharacterStatus::RecordLandedHit(uint32_t actor_id, uint32_t attack_id) {
  if (landed_building_count_ >= kMaxLandedHits) {
    ++landed_dropped_;
    return;
  }
  landed_building_[landed_building_count_++] = {actor_id, attack_id};
}

void CharacterStatus::CommitHits() {
  ActorStatus::CommitHits();
  result_ = {hit_accum_, damage_accum_, attribute_accum_};
  frame_damage = 0;
  if (result_.hit) beam_interrupt.Record(hit_point);
  if (result_.hit && hit_points.current > 0) {
    // Truncated toward zero and kept inside the 64-bit range the guards take.
    const float d = std::trunc(result_.damage);
    const int64_t loss = std::isfinite(d) && std::fabs(d) < 9.0e18f ? static_cast<int64_t>(d)
                                                                   : (d > 0 ? std::numeric_limits<int32_t>::max() : 0);
    int64_t taken = loss;
    if (damage_filter != nullptr && damage.reaction_kind != 0) {
      int32_t d = static_cast<int32_t>(std::clamp<int64_t>(loss, std::numeric_limits<int32_t>::min(),
                                                           std::numeric_limits<int32_t>::max()));
      uint32_t secondary = static_cast<uint32_t>(secondary_damage);
      uint32_t kind = damage.reaction_kind;
      if (damage_filter->FilterDamage(this, &d, &secondary, &kind)) {
        taken = d;
        secondary_damage = static_cast<int32_t>(secondary);
        damage.reaction_kind = kind;
      }
    }
    const int32_t before = hit_points.current;
    CommitHitPoints(static_cast<int64_t>(before) - taken);
    frame_damage = before - hit_points.current;
    PlayHitFeedback(this, frame_damage);
  }
  hit_accum_ = false;
  damage_accum_ = 0.0f;
  attribute_accum_ = 0;
  for (uint32_t i = 0; i < landed_building_count_; ++i) landed_[i] = landed_building_[i];
  landed_count_ = landed_building_count_;
  landed_building_count_ = 0;
  // One-frame attacks go after the checker update of this phase has seen them.
  for (uint32_t slot = 0; slot < kAttackSlots; ++slot) {
    OwnedAttack& a = attacks_[slot];
    if (!a.instant) continue;
    DisableAttackShape(slot, static_cast<int32_t>(a.param.attack_id));
    a.instant = false;
  }
}

bool CharacterStatus::PassesAbilityRequirement(uint32_t requirement) const {
  if (requirement == 0) return true;
  const uint32_t index = requirement >> 4;
  if (index >= kAbilityLevelCount) return false;
  const uint32_t entry = ability_levels[index] != 0 ? ability_levels[index] : 1;
  return entry == (requirement & 15);
}

bool CharacterStatus::PassesStageGate(uint32_t gate) const {
  if (gate == 0) return true;
  const uint32_t index = gate / 16;
  if (index >= kStageByteCount) return false;
  const uint8_t byte = stage_bytes[index];
  return byte == 0 ? gate % 16 == 1 : byte == gate % 16;
}

uint32_t CharacterStatus::SpecialGaugeLevel(uint32_t units_per_level) const {
  if (units_per_level == 0 || special_gauge <= 0) return 0;
  const uint32_t level = static_cast<uint32_t>(special_gauge / 1000) / units_per_level;
  return level < 3 ? level : 3;
}

void CharacterStatus::SetForm3Active(bool on) {
  form3_active = on ? static_cast<uint8_t>(form3_active | kForm3Active) : static_cast<uint8_t>(form3_active & ~kForm3Active);
  form_flags = form3_active != 0 ? (form_flags | kForm3ActiveFlag) : (form_flags & ~kForm3ActiveFlag);
}

void CharacterStatus::ApplyLevels(uint32_t level_kind) {
  if (handler != nullptr) {
    handler->ApplyLevels(this, level_kind);
  } else {
    for (uint8_t& l : levels) l = 1;
  }
}

void CharacterStatus::ResetLevels() {
  if (handler != nullptr) {
    handler->ResetLevels(this);
  } else {
    for (uint8_t& l : levels) l = 1;
  }
}

float CharacterStatus::DamageRatio(uint32_t category) {
  float ratio = 1.0f;
  if (handler != nullptr && handler->GetDamageRatio(category, &ratio)) return ratio;
  return 1.0f;
}

void CharacterStatus::GetFormKeys(uint32_t* form_key, uint32_t* accessory_form_key) const {
  *form_key = 0;
  *accessory_form_key = 0;
  if (handler != nullptr) handler->GetFormKeys(form_key, accessory_form_key, this);
}

bool CharacterStatus::GetStatusEffectPair(uint32_t key, uint32_t* first, uint32_t* second) const {
  return handler != nullptr && handler->GetStatusEffectPair(first, second, this, key);
}

bool CharacterStatus::AddAdjustment(uint32_t key, uint32_t kind, float amount) {
  if (key == 0 || kind < 7 || kind > 10) return false;
  AdjustmentBlock* block = nullptr;
  for (AdjustmentBlock& b : adjustments) {
    if (b.key == key) {
      block = &b;
      break;
    }
    if (block == nullptr && b.key == 0) block = &b;
  }
  if (block == nullptr) return false;
  block->key = key;
  block->values[kind - 7] += amount;
  return true;
}

const CharacterStatus::AdjustmentBlock* CharacterStatus::FindAdjustment(uint32_t key) const {
  if (key == 0) return nullptr;
  for (const AdjustmentBlock& b : adjustments) {
    if (b.key == key) return &b;
  }
  return nullptr;
}

void CharacterStatus::ResetAbilityState() {
  locked_actions_form = 0;
  for (AdjustmentBlock& b : adjustments) b = {};
  accessory_result = {};
}

bool PlayableCharacterStatus::AddStatusEffect(const StatusEffect& effect) {
  if (effect.key == 0) return false;
  for (uint32_t i = 0; i < effect_count_; ++i) {
    if (effects_[i].key == effect.key) {
      effects_[i] = effect;
      return true;
    }
  }
  if (effect_count_ >= kMaxStatusEffects) return false;
  effects_[effect_count_++] = effect;
  return true;
}

void PlayableCharacterStatus::RemoveStatusEffect(uint32_t key) {
  for (uint32_t i = 0; i < effect_count_; ++i) {
    if (effects_[i].key != key) continue;
    effects_[i] = effects_[--effect_count_];
    effects_[effect_count_] = {};
    return;
  }
}

const PlayableCharacterStatus::StatusEffect* PlayableCharacterStatus::GetStatusEffectEntry(uint32_t key) const {
  if (key == 0) return nullptr;
  for (uint32_t i = 0; i < effect_count_; ++i) {
    if (effects_[i].key == key) return &effects_[i];
  }
  return nullptr;
}

bool PlayableCharacterStatus::GetStatusLevelOverride(uint32_t level_kind, uint32_t* byte_index,
                                                     uint32_t* level) const {
  for (uint32_t i = 0; i < effect_count_; ++i) {
    const StatusEffect& e = effects_[i];
    if (e.kind != kLevelOverrideKind || e.key != level_kind) continue;
    *byte_index = e.first >> 4;
    *level = e.first & 15;
    return true;
  }
  return false;
}

void CharacterStatus::ResetHits() {
  result_ = {};
  hit_flags = 0;
  hit_accum_ = false;
  damage_accum_ = 0.0f;
  attribute_accum_ = 0;
}

}  // namespace app::actor
