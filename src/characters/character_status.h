#pragma once
// The status of a character: guarded hit points with a death bit, the attack factors it
// lends its hits, the hits it accumulates from contacts and commits once per frame, and
// the attacks of its own that landed this frame. AttackObjectStatus names the character
// that owns an attack object, so the object's hits use the owner's factors.
#include <cstdint>

#include "actors/status/actor_status.h"
#include "actors/status/hit_point_record.h"

namespace app::actor {

class CharacterStatus : public ActorStatus {
 public:
  static constexpr uint32_t kKind = qor::util::NameHashConst("CharacterStatus");
  static constexpr uint32_t kMaxLandedHits = 8;
  static constexpr uint32_t kDeadFlag = 0x1;  // of flags_word
  static constexpr uint32_t kFinalPhase = 3;

  // What the status calls on its handler.
  class IStatusEventHandler {
   public:
    virtual ~IStatusEventHandler() = default;
    virtual void OnLevels(const uint8_t levels[4]) = 0;
    virtual void OnResetLevels() = 0;
    virtual float DamageRatio() = 0;
    virtual uint32_t FormKey(uint32_t index) = 0;
    virtual void OnEffectPair(uint32_t first, uint32_t second) = 0;
  };

  struct LandedHit {
    uint32_t actor_id;
    uint32_t attack_id;
  };
  struct HitResult {
    bool hit = false;
    float damage = 0.0f;
    uint32_t attribute_bits = 0;
  };

  CharacterStatus(Actor* owner, uint32_t allocator_number);
  ~CharacterStatus() override;
  uint32_t StatusKind() const override { return kKind; }

  bool IsAlive() const { return hit_points.current > 0; }
  bool IsDead() const { return hit_points.current < 1 || (flags_word & kDeadFlag) != 0; }
  // Sets the hit points through the guards; while the dead bit is set they stay, and
  // reaching 0 sets it. Answers the result flags.
  uint16_t CommitHitPoints(int64_t value);
  void ClearPendingDown() { pending_down = 0; }
  bool IsInFinalPhase() const { return phase_word == kFinalPhase; }

  // The character's attack sphere: the first free slot, a parameter of its own with the
  // damage and target. Null when every slot is taken.
  StatusShape* AddCharacterAttackSphere(const float position[3], float radius, int32_t damage,
                                        uint32_t target_actor_id, uint32_t attack_id);
  // A sphere that takes part in the next checker update only (removed at the next commit).
  StatusShape* AddInstantAttackSphere(const float position[3], float radius, int32_t damage,
                                      uint32_t target_actor_id, uint32_t attack_id);

  // An attack shape touched this status's damage shape; false when it does not count.
  bool AcceptHit(ActorStatus* attacker, const AttackCollisionParam* param, const float* point);
  // This frame's result from the accumulated hits, guarded hit-point loss, accumulators
  // cleared; the landed-hit list of this frame becomes visible.
  void CommitHits() override;
  void ResetHits();
  const HitResult& hit_result() const { return result_; }

  // Landed hits of this frame (at most eight; more are counted, not kept).
  uint32_t landed_count() const { return landed_count_; }
  const LandedHit& landed(uint32_t i) const { return landed_[i]; }
  uint32_t landed_dropped() const { return landed_dropped_; }
  // Called on the attacker when one of its attacks landed.
  void RecordLandedHit(uint32_t actor_id, uint32_t attack_id);

  void ReceiveAttack(uint32_t kind, ActorStatus* attacker, StatusShape* attack_shape, StatusShape* own_shape,
                     const float* point) override;

  HitPointRecord hit_points;
  float attack_factor_a = 1.0f;
  float attack_factor_b = 1.0f;
  float attack_power_factor = 1.0f;
  uint32_t attack_attribute_bits = 0;
  uint32_t flags_word = 0;
  uint32_t phase_word = 0;
  uint8_t pending_down = 0;
  uint32_t last_attacker_id = 0;
  int32_t frame_damage = 0;
  float hit_point[3] = {};
  IStatusEventHandler* handler = nullptr;

 private:
  struct OwnedAttack {
    AttackCollisionParam param;
    bool instant = false;
  };
  StatusShape* AddOwnedAttack(const float position[3], float radius, int32_t damage, uint32_t target, uint32_t attack,
                              bool instant);

  OwnedAttack attacks_[kAttackSlots];
  bool hit_accum_ = false;
  float damage_accum_ = 0.0f;
  uint32_t attribute_accum_ = 0;
  HitResult result_;
  LandedHit landed_building_[kMaxLandedHits] = {};
  uint32_t landed_building_count_ = 0;
  LandedHit landed_[kMaxLandedHits] = {};
  uint32_t landed_count_ = 0;
  uint32_t landed_dropped_ = 0;
};

class PlayableCharacterStatus : public CharacterStatus {
 public:
  using CharacterStatus::CharacterStatus;
  uint32_t special_mode = 0;  // non-zero while a special state behaviour runs
};

class AttackObjectStatus : public ActorStatus {
 public:
  static constexpr uint32_t kKind = qor::util::NameHashConst("AttackObjectStatus");
  AttackObjectStatus(Actor* owner, uint32_t allocator_number) : ActorStatus(owner, 0, allocator_number) {}
  uint32_t StatusKind() const override { return kKind; }
  uint32_t owner_actor_id = 0;
  // The owner actor's status, set by whoever spawns the object (null when none).
  ActorStatus* owner_status = nullptr;
};

// A status phase record's state word is the final phase.
inline bool IsStatusPhaseFinal(uint32_t state_word) { return state_word == CharacterStatus::kFinalPhase; }

}  // namespace app::actor
