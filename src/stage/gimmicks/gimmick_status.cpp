#include "stage/gimmicks/gimmick_status.h"

#include "characters/character_status.h"

namespace app::actor {

GimmickStatus::GimmickStatus(Actor* owner, int32_t max_hit_points) : ActorStatus(owner, 0, kAllocatorNumber) {
  hit_points.max = max_hit_points;
  hit_points.Set(max_hit_points);
}

bool GimmickStatus::AcceptHit(ActorStatus* attacker, const AttackCollisionParam* param, const float* point,
                              const float* direction) {
  CharacterStatus* by = nullptr;
  if (!AcceptHitFrom(this, owner_id, attacker, param, &by)) return false;
  if (point != nullptr) {
    for (int i = 0; i < 3; ++i) hit_point[i] = point[i];
  }
  if (direction != nullptr) {
    for (int i = 0; i < 3; ++i) hit_direction[i] = direction[i];
  }
  flags_ |= 0x2;
  accum_.hit = 1;
  float m = 1.0f;
  if (by != nullptr) m = by->attack_factor_b * by->attack_power_factor * by->attack_factor_a;
  const float damage = param != nullptr ? static_cast<float>(param->damage) * param->hit_scale : 0.0f;
  accum_.damage += damage * m;
  // Only a character status carries attack attribute bits: an attack object's hit carries
  // those of the character that owns it.
  if (by != nullptr) accum_.attribute_bits |= by->attack_attribute_bits;
  return true;
}

void GimmickStatus::CommitHits() {
  result_ = accum_;
  if (result_.hit != 0 && hit_points.current > 0) {
    // Truncated toward zero; a damage beyond the 32-bit range (or not a number) is held
    // to it so that the conversion stays defined.
    const float d = result_.damage;
    const int64_t amount = !(d == d) ? 0 : d >= 2147483647.0f ? INT32_MAX : d <= -2147483648.0f ? INT32_MIN
                                                                                              : static_cast<int64_t>(d);
    hit_points.Subtract(amount);
  }
  accum_ = HitResult{};
  ActorStatus::CommitHits();
}

void GimmickStatus::ResetHits() {
  result_ = HitResult{};
  accum_ = HitResult{};
}

}  // namespace app::actor
