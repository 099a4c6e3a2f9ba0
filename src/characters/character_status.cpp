#include "characters/character_status.h"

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

CharacterStatus::StatusShape* CharacterStatus::AddOwnedAttack(const float position[3], float radius, int32_t damage,
                                                              uint32_t target, uint32_t attack, bool instant) {
  for (uint32_t slot = 0; slot < kAttackSlots; ++slot) {
    if (HasAttackShape(slot)) continue;
    OwnedAttack& a = attacks_[slot];
    a.param.damage = damage;
    a.param.target_actor_id = target;
    a.param.attack_id = attack;
    a.instant = instant;
    return AddAttackSphere(position, radius, &a.param, slot, static_cast<int32_t>(attack));
  }
  return nullptr;
}

CharacterStatus::StatusShape* CharacterStatus::AddCharacterAttackSphere(const float position[3], float radius,
                                                                        int32_t damage, uint32_t target_actor_id,
                                                                        uint32_t attack_id) {
  return AddOwnedAttack(position, radius, damage, target_actor_id, attack_id, false);
}

CharacterStatus::StatusShape* CharacterStatus::AddInstantAttackSphere(const float position[3], float radius,
                                                                      int32_t damage, uint32_t target_actor_id,
                                                                      uint32_t attack_id) {
  return AddOwnedAttack(position, radius, damage, target_actor_id, attack_id, true);
}

void CharacterStatus::ReceiveAttack(uint32_t kind, ActorStatus* attacker, StatusShape* attack_shape, StatusShape*,
                                    const float* point) {
  if (kind != static_cast<uint32_t>(ContactKind::kAttackOnDamage)) return;
  AcceptHit(attacker, attack_shape != nullptr ? attack_shape->param : nullptr, point);
}

bool CharacterStatus::AcceptHit(ActorStatus* attacker, const AttackCollisionParam* param, const float* point) {
  if (attacker == this) return false;
  if (param != nullptr && param->target_actor_id != 0 && param->target_actor_id != owner_id) return false;
  CharacterStatus* by = nullptr;
  if (attacker != nullptr && attacker->IsKind(CharacterStatus::kKind)) {
    by = static_cast<CharacterStatus*>(attacker);
  } else if (attacker != nullptr && attacker->IsKind(AttackObjectStatus::kKind)) {
    ActorStatus* owner = static_cast<AttackObjectStatus*>(attacker)->owner_status;
    if (owner == this) return false;
    if (owner != nullptr && owner->IsKind(CharacterStatus::kKind)) by = static_cast<CharacterStatus*>(owner);
  }
  if (point != nullptr) {
    for (int i = 0; i < 3; ++i) hit_point[i] = point[i];
  }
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
  if (result_.hit && hit_points.current > 0) {
    // Truncated toward zero and kept inside the 64-bit range the guards take.
    const float d = std::trunc(result_.damage);
    const int64_t loss = std::isfinite(d) && std::fabs(d) < 9.0e18f ? static_cast<int64_t>(d)
                                                                   : (d > 0 ? std::numeric_limits<int32_t>::max() : 0);
    const int32_t before = hit_points.current;
    CommitHitPoints(static_cast<int64_t>(before) - loss);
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

void CharacterStatus::ResetHits() {
  result_ = {};
  hit_accum_ = false;
  damage_accum_ = 0.0f;
  attribute_accum_ = 0;
}

}  // namespace app::actor
