#pragma once
// A gimmick's damage status: hits accumulate during the collision pass and become one
// result a frame (hit, damage, the attackers' attribute bits), which the gimmick's
// behaviour start reads; the damage comes off the hit points once per frame.
#include <cstdint>

#include "actors/status/actor_status.h"
#include "actors/status/hit_point_record.h"

namespace app::actor {

class GimmickStatus : public ActorStatus {
 public:
  static constexpr uint32_t kKind = qor::util::NameHashConst("GimmickStatus");
  static constexpr uint32_t kAllocatorNumber = 4;

  struct HitResult {
    uint8_t hit = 0;
    float damage = 0.0f;
    uint32_t attribute_bits = 0;
  };

  GimmickStatus(Actor* owner, int32_t max_hit_points);

  // Turns the accumulated hit into this frame's result and takes its damage (truncated)
  // off the hit points while any are left; then the proximity sets move on.
  void CommitHits() override;
  void ResetHits() override;
  uint32_t StatusKind() const override { return kKind; }
  uint32_t SideMask(uint32_t kind) const override { return kind == 1 ? 7u : 1u; }
  uint32_t OpposedSideMask() const override { return 7u; }
  bool AcceptHit(ActorStatus* attacker, const AttackCollisionParam* param, const float* point,
                 const float* direction = nullptr) override;
  void MarkHitFlag() { flags_ |= 0x1; }

  const HitResult& result() const { return result_; }
  uint8_t flags() const { return flags_; }
  HitPointRecord hit_points;
  // The hit effect level the gimmick shows when hit (0 and 6 keep the damage's).
  uint8_t hit_effect_level = 0;
  float hit_point[3] = {};
  float hit_direction[3] = {};

 private:
  HitResult result_;
  HitResult accum_;
  uint8_t flags_ = 0;
};

}  // namespace app::actor
