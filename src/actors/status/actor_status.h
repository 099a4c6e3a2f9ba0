#pragma once
// An actor's part in collision dispatch: its shapes sorted into groups by the group bit
// they carry as checker category (damage, body, attack, 0x80000, 0x100000, proximity),
// attack shapes held by slot and shape id, the invulnerability mask that switches the
// damage shapes off while non-zero, and the attack parameters its attack shapes carry.
#include <cstdint>

#include "entity/dispatch/entity_collision_worker.h"
#include "runtime/name_hash.h"

namespace app::actor {

class Actor;

// Shape-group bits, used as the shapes' checker categories.
namespace ActorCollisionGroup {
inline constexpr uint32_t kDamage = 0x10000;
inline constexpr uint32_t kBody = 0x20000;
inline constexpr uint32_t kAttack = 0x40000;
inline constexpr uint32_t k80000 = 0x80000;
inline constexpr uint32_t k100000 = 0x100000;
inline constexpr uint32_t kProximity = 0x200000;
inline constexpr uint32_t kAll = 0x3F0000;
}  // namespace ActorCollisionGroup

// What the dispatcher sorts an actor pair into.
enum class ContactKind : uint32_t {
  kAttackOnDamage = 0,
  kProximityEnter = 1,
  kAttackOnBody = 2,
  kProximityLeave = 3,
  k100000On80000 = 4,
};
inline constexpr uint32_t kContactKindCount = 5;

// The parameter an attack shape carries: a damage value and the one actor it may hit
// (0: any).
class AttackCollisionParam : public core::EntityCollisionWorker::CollisionParameter {
 public:
  static constexpr uint32_t kKindId = qor::util::NameHashConst("AttackCollisionParam");
  virtual uint32_t KindId() const { return kKindId; }
  void Apply() override {}
  int32_t damage = 0;
  uint32_t target_actor_id = 0;
  uint32_t attack_id = 0;
  float hit_scale = 1.0f;  // scales the damage of each hit
};
// The same for a one-frame attack shape; it reports the same kind id.
class InstantAttackCollisionParam : public AttackCollisionParam {};

// The hit effect level a hit plays: the status's own level 1-5 replaces the damage's, a
// level outside 0-5 or a status without hit effects plays none (-1).
int32_t HitEffectLevel(int32_t damage_level, uint8_t status_level, bool no_hit_effect);

class ActorStatus : public core::EntityCollisionWorker {
 public:
  static constexpr uint32_t kAttackSlots = 8;
  static constexpr uint32_t kInvulnerableBehaviour = 0x4;

  // A leaf sphere of one group; attack shapes also hold their slot and parameter.
  class StatusShape : public CollisionShape {
   public:
    StatusShape(ActorStatus* owner, zk::CollisionShape3D* leaf, uint32_t group_bit)
        : CollisionShape(owner, leaf, nullptr), group(group_bit) {}
    uint32_t group;
    uint32_t slot = 0xFFFFFFFFu;
    AttackCollisionParam* param = nullptr;
  };

  ActorStatus(Actor* owner, uint32_t flags, uint32_t allocator_number);
  ~ActorStatus() override;

  // The NameHash of the status class's short name.
  virtual uint32_t StatusKind() const { return qor::util::NameHashConst("ActorStatus"); }
  bool IsKind(uint32_t hash) const { return StatusKind() == hash; }
  // Sides (bits 1, 2, 4) this status belongs to and the sides it opposes.
  virtual uint32_t SideMask() const { return 0; }
  virtual uint32_t OpposedSideMask() const { return 0; }
  // Collision parameters: first word the kind bits and team mask, second the sides opposed.
  uint32_t collision_kind_bits = 0;
  uint32_t collision_opposed_sides = 0;

  // Shapes. Each answers the new node, or null without a checker or with a bad radius.
  StatusShape* AddSphere(uint32_t group, const float position[3], float radius);
  StatusShape* AddDamageSphere(const float position[3], float radius) {
    return AddSphere(ActorCollisionGroup::kDamage, position, radius);
  }
  StatusShape* AddBodySphere(const float position[3], float radius) {
    return AddSphere(ActorCollisionGroup::kBody, position, radius);
  }
  StatusShape* AddSphere100000(const float position[3], float radius) {
    return AddSphere(ActorCollisionGroup::k100000, position, radius);
  }
  StatusShape* AddProximitySphere(const float position[3], float radius) {
    return AddSphere(ActorCollisionGroup::kProximity, position, radius);
  }
  // An attack sphere in a slot (below kAttackSlots) under a shape id, carrying param
  // (not owned); a shape of the same slot and id is replaced.
  StatusShape* AddAttackSphere(const float position[3], float radius, AttackCollisionParam* param, uint32_t slot,
                               int32_t shape_id);
  void DisableAttackShape(uint32_t slot, int32_t shape_id);
  bool HasAttackShape(uint32_t slot) const;
  // Removes every shape whose group bit is in mask.
  void RemoveShapes(uint32_t mask);
  void RemoveDamageGroup() { RemoveShapes(ActorCollisionGroup::kDamage); }
  void RemoveBodyGroup() { RemoveShapes(ActorCollisionGroup::kBody); }
  void RemoveGroup100000() { RemoveShapes(ActorCollisionGroup::k100000); }
  uint32_t CountShapes(uint32_t mask) const;

  // Sets (set true) or clears bits of the invulnerability mask; the damage shapes are
  // switched off when it becomes non-zero and on when it becomes zero.
  void SetStatusFlags(bool set, uint32_t bits);
  uint32_t invulnerable_mask() const { return invulnerable_mask_; }

  // Every shape on or off (the actor's EnableCollision / DisableCollision).
  void SetCollisionEnabled(bool enabled);
  bool collision_enabled() const { return collision_enabled_; }

  Actor* owner() const { return owner_; }
  // The owning actor's id (0: none), named by attack parameters and landed-hit lists.
  uint32_t owner_id = 0;
  uint32_t flags() const { return flags_; }
  uint32_t allocator_number() const { return allocator_number_; }

  // Kinds 0 and 2 hand the attack to the other status (ReceiveAttack); kind 1 adds the
  // other status to this frame's proximity set; kind 3 is not needed (see CommitHits); kind
  // 4 is counted.
  void OnCollision(core::CollisionPairRecord* record, uint32_t kind, core::EntityCollisionWorker* other,
                   CollisionNode* other_node, CollisionNode* own_node, const float* point, uint32_t phase) override;
  void ProcessContacts() override {}
  void ClearContacts() override {}
  // An attack shape of attacker touched this status's damage (kind 0) or body (kind 2) shape.
  virtual void ReceiveAttack(uint32_t kind, ActorStatus* attacker, StatusShape* attack_shape, StatusShape* own_shape,
                             const float* point) {
    (void)kind, (void)attacker, (void)attack_shape, (void)own_shape, (void)point;
  }
  // Once per frame for every live status, after the contacts: the proximity sets move on
  // (proximity is rebuilt from enter and stay reports, so a partner removed before its
  // leave report still leaves).
  virtual void CommitHits();

  // Proximity: statuses whose body is inside this status's proximity shapes.
  static constexpr uint32_t kMaxProximity = 16;
  bool IsNear(const ActorStatus* other) const;  // as of the last commit
  bool Entered(const ActorStatus* other) const;  // near now, not a commit before
  bool Left(const ActorStatus* other) const;  // near a commit before, not now
  uint32_t contacts_100000() const { return contacts_100000_; }

 private:
  void ApplyShapeState(StatusShape* shape);

  Actor* owner_;
  uint32_t flags_;
  uint32_t allocator_number_;
  uint32_t invulnerable_mask_ = 0;
  bool collision_enabled_ = true;
  // Pointers are only compared, never followed: a partner may be gone.
  const ActorStatus* near_building_[kMaxProximity] = {};
  uint32_t near_building_count_ = 0;
  const ActorStatus* near_[kMaxProximity] = {};
  uint32_t near_count_ = 0;
  const ActorStatus* near_before_[kMaxProximity] = {};
  uint32_t near_before_count_ = 0;
  uint32_t contacts_100000_ = 0;
  uint32_t contacts_100000_building_ = 0;
};

}  // namespace app::actor
