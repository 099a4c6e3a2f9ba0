#pragma once
// The status of a character: guarded hit points with a death bit, the attack factors it
// lends its hits, the hits it accumulates from contacts and commits once per frame, and
// the attacks of its own that landed this frame. AttackObjectStatus names the character
// that owns an attack object, so the object's hits use the owner's factors.
#include <cstdint>

#include "actors/status/actor_status.h"
#include "actors/status/beam_interrupt_record.h"
#include "actors/status/damage_filter.h"
#include "actors/status/hit_point_record.h"

namespace app::actor {

class CharacterStatus : public ActorStatus {
 public:
  static constexpr uint32_t kKind = qor::util::NameHashConst("CharacterStatus");
  static constexpr uint32_t kMaxLandedHits = 8;
  static constexpr uint32_t kDeadFlag = 0x1;  // of flags_word
  static constexpr uint32_t kFinalPhase = 3;
  static constexpr uint8_t kHitFlag = 0x2;  // of hit_flags: a hit was accepted

  // The five slots the status calls on its handler (the ability manager of the hero).
  class IStatusEventHandler {
   public:
    virtual ~IStatusEventHandler() = default;
    // Sets the status's four level bytes for a level kind.
    virtual void ApplyLevels(CharacterStatus* status, uint32_t level_kind) = 0;
    // The four level bytes back to 1.
    virtual void ResetLevels(CharacterStatus* status) = 0;
    // The ratio damage of a category (1-4) is scaled by; false when it is 1.
    virtual bool GetDamageRatio(uint32_t category, float* ratio) = 0;
    virtual void GetFormKeys(uint32_t* form_key, uint32_t* accessory_form_key, const CharacterStatus* status) = 0;
    // The two words of an active status effect by key; false without one.
    virtual bool GetStatusEffectPair(uint32_t* first, uint32_t* second, const CharacterStatus* status,
                                     uint32_t key) = 0;
  };

  // What the status asks about a value by kind (a float in, a float out); its owner
  // installs it.
  class IStatusModifier {
   public:
    virtual ~IStatusModifier() = default;
    virtual float Modify(uint32_t kind, float value) = 0;
  };

  // The last hit taken, for the hit reaction.
  struct DamageRecord {
    float knock_back[3] = {};     // knock-back velocity
    float blow_yaw = 0.0f;        // the facing the blow came from
    float blow_facing[3] = {};    // the direction a blown character faces (toward the blow)
    float hit_direction[3] = {};  // the damage direction
    uint32_t reaction_kind = 0;
    uint8_t reverse_facing = 0;
  };
  struct ExtraGauge {
    float base_max = 0.0f;
    float max = 0.0f;
    float current = 0.0f;
    float drain_per_second = 0.0f;
    float refill_rate = 0.0f;
    float refill_delay = 0.0f;
    uint8_t dirty = 0;
  };
  // Values 1-4 (indices 0-3) that abilities of kinds 7-10 add to, one block per key.
  struct AdjustmentBlock {
    uint32_t key = 0;  // 0: free
    float values[4] = {};
  };
  // What the equipped accessories add: an integer total, three ratios and up to three
  // ability slots, with the mask of the slot kinds filled.
  struct AccessoryResult {
    struct Slot {
      uint32_t first = 0;
      uint32_t second = 0;
      uint32_t kind = 0;
    };
    int32_t total = 0;
    float ratios[3] = {};
    Slot slots[3];
    uint32_t slot_count = 0;
    uint32_t kind_mask = 0;
  };
  static constexpr uint32_t kAbilityValueCount = 21;
  static constexpr uint32_t kAbilityLevelCount = 16;
  static constexpr uint32_t kStageByteCount = 16;
  static constexpr uint32_t kAdjustmentBlockCount = 8;
  static constexpr uint32_t kForm3Active = 0x1;     // of form3_active
  static constexpr uint32_t kForm3ActiveFlag = 0x2;  // of form_flags, kept with form3_active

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
  // The player's death test. A status whose maximum is still 0 was never given its hit points
  // (nothing reads them from the character data yet): it is dead only by its dead flag, so a
  // player without them is not taken for dead.
  bool IsDeadOnceGivenHitPoints() const {
    return hit_points.max > 0 ? IsDead() : (flags_word & kDeadFlag) != 0;
  }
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
  // The status's own parameter of an attack slot, reset to carry `attack_id` (no damage,
  // no target) for a shape the caller adds in that slot; null for a slot out of range.
  AttackCollisionParam* ReserveAttackParam(uint32_t slot, uint32_t attack_id);
  StatusShape* AddInstantAttackSphere(const float position[3], float radius, int32_t damage,
                                      uint32_t target_actor_id, uint32_t attack_id);
  // A capsule from start along axis, held like the attack sphere.
  StatusShape* AddCharacterAttackCapsule(const float start[3], float radius, const float axis[3], int32_t damage,
                                         uint32_t target_actor_id, uint32_t attack_id);
  // The same aimed at one status: only its owner can be hit (any actor without one).
  StatusShape* AddCharacterAttackSphereOn(const ActorStatus* target, const float position[3], float radius,
                                          int32_t damage, uint32_t attack_id) {
    return AddCharacterAttackSphere(position, radius, damage, TargetId(target), attack_id);
  }
  StatusShape* AddInstantAttackSphereOn(const ActorStatus* target, const float position[3], float radius,
                                        int32_t damage, uint32_t attack_id) {
    return AddInstantAttackSphere(position, radius, damage, TargetId(target), attack_id);
  }

  // Ability and stage gates. An ability requirement of 0 always passes; otherwise bits 4
  // and up index the ability level table and the low four bits are the level its entry
  // must hold (an entry of 0 counts as level 1). A stage gate of 0 always passes;
  // otherwise stage byte gate / 16 is compared: a byte of 0 passes only gate % 16 == 1,
  // any other byte only gate % 16 itself. An index past either table fails.
  bool PassesAbilityRequirement(uint32_t requirement) const;
  bool PassesStageGate(uint32_t gate) const;
  // The special gauge (thousandths) in levels of units_per_level, at most three; 0
  // without a unit.
  uint32_t SpecialGaugeLevel(uint32_t units_per_level) const;
  // Sets or clears bit 0 of the form-3 active byte and bit 1 of the form flag word with it.
  void SetForm3Active(bool on);

  // The handler's slots, with the answers a status without handler gives: levels all 1,
  // damage ratio 1, form keys 0, no effect pair.
  void ApplyLevels(uint32_t level_kind);
  void ResetLevels();
  float DamageRatio(uint32_t category);
  void GetFormKeys(uint32_t* form_key, uint32_t* accessory_form_key) const;
  bool GetStatusEffectPair(uint32_t key, uint32_t* first, uint32_t* second) const;
  // value through the modifier (unchanged without one).
  float ApplyModifier(uint32_t kind, float value) const {
    return modifier != nullptr ? modifier->Modify(kind, value) : value;
  }
  // Adds amount to value 1-4 (kinds 7-10) of key's adjustment block, claiming a free block
  // for a new key; false for another kind, key 0 or when every block is taken.
  bool AddAdjustment(uint32_t key, uint32_t kind, float amount);
  const AdjustmentBlock* FindAdjustment(uint32_t key) const;
  // The status's own reset before abilities are applied again: the current-form locked
  // mask, the adjustment blocks and the accessory result are cleared (the ability values
  // are the full apply's to clear).
  void ResetAbilityState();

  // An attack shape touched this status's damage shape; false when it does not count.
  // An accepted hit records its point and direction and sets kHitFlag.
  bool AcceptHit(ActorStatus* attacker, const AttackCollisionParam* param, const float* point,
                 const float* direction = nullptr) override;
  // This frame's result from the accumulated hits, guarded hit-point loss, accumulators
  // cleared; the landed-hit list of this frame becomes visible.
  void CommitHits() override;
  void ResetHits() override;
  const HitResult& hit_result() const { return result_; }

  // Landed hits of this frame (at most eight; more are counted, not kept).
  uint32_t landed_count() const { return landed_count_; }
  const LandedHit& landed(uint32_t i) const { return landed_[i]; }
  uint32_t landed_dropped() const { return landed_dropped_; }
  // Called on the attacker when one of its attacks landed.
  void RecordLandedHit(uint32_t actor_id, uint32_t attack_id);
  // The damage record of an accepted hit from its attack parameter: the reaction kind,
  // the knock-back along the hit's horizontal direction plus the upward speed, and the
  // blow facing back toward the attack. Our own until the damage rules land.
  void RecordReaction(const AttackCollisionParam& param, const float* direction);

  // hit_points and flags_word side by side: IsDead, asked every frame, reads one line.
  HitPointRecord hit_points;
  uint32_t flags_word = 0;
  float attack_factor_a = 1.0f;
  float attack_factor_b = 1.0f;
  float attack_power_factor = 1.0f;
  uint32_t attack_attribute_bits = 0;
  uint32_t state_word = 0;
  uint32_t phase_word = 0;
  int32_t pending = 0;
  uint8_t pending_down = 0;
  uint32_t last_attacker_id = 0;
  uint32_t current_attack_id = 0;
  int32_t frame_damage = 0;  // hit points lost this frame
  int32_t secondary_damage = 0;
  float hit_point[3] = {};
  // Set by CommitHits with hit_point whenever a hit landed this frame.
  BeamInterruptRecord beam_interrupt;
  DamageRecord damage;
  uint32_t reaction_kind = 0;  // the reaction under way
  // What the damage reactions read beside the damage record: the reaction's length in
  // frames, the lift-off and reaction-invulnerable bytes, the hit counter, the damage
  // gauge with its hold value, the down gauge, the status record's shortest and longest
  // lying times (milliseconds) and the aerial aim turn rate (radians per frame).
  struct DownGauge {
    uint32_t enabled = 0;
    float accumulated = 0.0f;
    float threshold = 0.0f;
    float duration = 0.0f;
    bool Full() const { return enabled != 0 && threshold <= accumulated; }
  };
  float reaction_frames = 0.0f;
  uint8_t lift_off = 0;
  uint8_t reaction_invulnerable = 0;
  uint16_t hit_counter = 0;
  uint32_t damage_gauge = 0;
  float damage_gauge_hold = 0.0f;
  DownGauge down_gauge;
  float lie_time_min_ms = 0.0f;
  float lie_time_max_ms = 0.0f;
  float aerial_aim_turn_rate = 0.0f;
  // The status record's level byte: which of a boss's levelled attacks (0-4) it uses. No
  // loader reads the status record into the status yet: it stays 0 (the first level).
  uint8_t attack_level = 0;
  // Starts the down phase: the pending-down flag is set and the down gauge empties. The
  // damage rules' own step ends the phase (ClearPendingDown).
  void StartDown() {
    pending_down = 1;
    down_gauge.accumulated = 0.0f;
  }
  // Set by the character's own rules when it is done for good: an enemy group neither
  // revives it nor keeps its body, and one removed from play returns to its home point.
  uint8_t finish_mark = 0;
  // The enemy manager's watch slot of the character plus one; 0: not watched.
  uint32_t watch_slot = 0;
  uint8_t in_barrel = 0;
  float barrel_factor = 0.0f;
  // Read by the saved game data: two millisecond counters, a ratio, a word and when it
  // was set and last changed.
  uint32_t millis_a = 0;
  uint32_t millis_b = 0;
  int32_t ratio_numerator = 0;
  int32_t ratio_denominator = 0;
  uint32_t stamped_word = 0;
  uint64_t stamped_word_times[2] = {};
  ExtraGauge extra_gauge;
  int32_t special_gauge = 0;  // thousandths
  uint8_t form3_active = 0;
  uint8_t form3_lock = 0;
  uint8_t slow_time_guard = 0;  // the hero's slow-time guard (set and cleared by his behaviour commands)
  uint32_t form_flags = 0;
  uint8_t stage_bytes[kStageByteCount] = {};
  uint8_t ability_levels[kAbilityLevelCount] = {};
  const void* ability_level_holder = nullptr;  // what filled the table (not owned)
  float ability_values[kAbilityValueCount] = {};  // ability values 1-21
  uint32_t locked_actions_all = 0;   // action bits locked in every form
  uint32_t locked_actions_form = 0;  // action bits locked in the current form
  uint8_t levels[4] = {1, 1, 1, 1};
  uint32_t accessory_slot_count = 1;
  AdjustmentBlock adjustments[kAdjustmentBlockCount];
  AccessoryResult accessory_result;
  IStatusModifier* modifier = nullptr;
  float aura_values[2] = {};
  uint8_t hit_guard = 0;
  uint8_t hit_flags = 0;  // kHitFlag; cleared by ResetHits
  uint8_t stage_end = 0;
  // hit_guard bit 0: the hits are held off (a staged boss's invulnerable stages).
  static constexpr uint8_t kHitGuardHeld = 0x1;
  // The aura's switch bytes beside its values (aura_values[0] is its strength).
  uint8_t aura_on = 0;
  uint8_t aura = 0;
  IStatusEventHandler* handler = nullptr;
  // Asked by CommitHits for a frame's hit with a non-zero reaction kind (not owned; the
  // component that installs it clears it before it goes).
  StatusDamageFilter* damage_filter = nullptr;

 private:
  struct OwnedAttack {
    AttackCollisionParam param;
    bool instant = false;
  };
  static uint32_t TargetId(const ActorStatus* target) { return target != nullptr ? target->owner_id : 0; }
  // The first free slot with a parameter of its own, then the shape from add.
  template <class Add>
  StatusShape* AddOwnedAttack(int32_t damage, uint32_t target, uint32_t attack, bool instant, Add add);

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
  // An active status effect: its key, kind and two words. A kind-5 effect overrides a
  // level byte: its key is the level kind, its first word packs byte index (>> 4) and
  // level (& 15).
  struct StatusEffect {
    uint32_t key = 0;
    uint32_t kind = 0;
    uint32_t first = 0;
    uint32_t second = 0;
  };
  static constexpr uint32_t kMaxStatusEffects = 8;
  static constexpr uint32_t kLevelOverrideKind = 5;
  struct TimedGauge {
    float value = 0.0f;
    float max = 0.0f;
    uint8_t locked = 0;
    uint8_t rising = 0;
  };

  using CharacterStatus::CharacterStatus;
  // Replaces the effect of the same key; false when the table is full or the key is 0.
  bool AddStatusEffect(const StatusEffect& effect);
  void RemoveStatusEffect(uint32_t key);
  const StatusEffect* GetStatusEffectEntry(uint32_t key) const;
  uint32_t status_effect_count() const { return effect_count_; }
  const StatusEffect& status_effect(uint32_t i) const { return effects_[i < effect_count_ ? i : 0]; }
  // The byte index and level a kind-5 effect for level_kind sets; false without one.
  bool GetStatusLevelOverride(uint32_t level_kind, uint32_t* byte_index, uint32_t* level) const;

  uint32_t special_mode = 0;  // non-zero while a special state behaviour runs
  uint8_t in_mission = 0;
  // Two concealment bytes; with both set the gimmicks cannot see the player.
  uint8_t concealment[2] = {};
  TimedGauge timed_gauges[2];

 private:
  StatusEffect effects_[kMaxStatusEffects];
  uint32_t effect_count_ = 0;
};

class AttackObjectStatus : public ActorStatus {
 public:
  static constexpr uint32_t kKind = qor::util::NameHashConst("AttackObjectStatus");
  AttackObjectStatus(Actor* owner, uint32_t allocator_number) : ActorStatus(owner, 0, allocator_number) {}
  uint32_t StatusKind() const override { return kKind; }
  uint32_t owner_actor_id = 0;
  // The owner actor's status, set by whoever spawns the object (null when none).
  ActorStatus* owner_status = nullptr;
  // The attack's parameter, carried by the shapes the object attacks with.
  AttackCollisionParam param;
};

// A status phase record's state word is the final phase.
inline bool IsStatusPhaseFinal(uint32_t state_word) { return state_word == CharacterStatus::kFinalPhase; }

// The hit's acceptance common to every status that takes hits: refused (false) when the
// status hits itself, when the attack names another target, or when its own attack object
// hits it; otherwise *by is the character behind the hit (the attacker, or an attack
// object's owner), null when no character is.
bool AcceptHitFrom(const ActorStatus* self, uint32_t self_id, ActorStatus* attacker,
                   const AttackCollisionParam* param, CharacterStatus** by);

}  // namespace app::actor
