#pragma once
// An actor's part in collision dispatch: its shapes sorted into groups by the group bit
// they carry as checker category (damage, body, attack, 0x80000, 0x100000, proximity),
// attack shapes held by slot and shape id, the invulnerability mask that switches the
// damage shapes off while non-zero, and the attack parameters its attack shapes carry.
#include <cstdint>
#include <memory>

#include "entity/dispatch/entity_collision_worker.h"
#include "runtime/name_hash.h"

namespace app::actor {

class Actor;

// Shape-group bits, used as the shapes' checker categories.
namespace ActorCollisionGroup {
inline constexpr uint32_t kDamage = 0x10000;
inline constexpr uint32_t kBody = 0x20000;
inline constexpr uint32_t kAttack = 0x40000;
// An NPC's hearing sphere, switched by its sense record. Noise shapes (group 0x100000)
// would write a noise into the status through it; the game builds no noise shape.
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
  // What the hit does to the target's reaction (our own until the damage rules land):
  // the reaction kind it asks for and the knock-back, a speed along the hit's horizontal
  // direction and an upward speed.
  uint32_t reaction_kind = 0;
  float knock_back[2] = {};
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

  // A leaf shape of one group; attack shapes also hold their slot, parameter and option.
  // A shape following a node sits on it, or on a child node of its own at an offset.
  class StatusShape : public CollisionShape {
   public:
    StatusShape(ActorStatus* owner, zk::CollisionShape3D* leaf, uint32_t group_bit, qor::node::TransformNode* follow);
    ~StatusShape() override;
    uint32_t group;
    uint32_t slot = 0xFFFFFFFFu;
    AttackCollisionParam* param = nullptr;
    uint8_t option = 0;  // the attack's option byte, kept for whoever reads the hit
    std::unique_ptr<qor::node::TransformNode> offset_node;
  };

  ActorStatus(Actor* owner, uint32_t flags, uint32_t allocator_number);
  ~ActorStatus() override;

  // The NameHash of the status class's short name.
  virtual uint32_t StatusKind() const { return qor::util::NameHashConst("ActorStatus"); }
  bool IsKind(uint32_t hash) const { return StatusKind() == hash; }
  // The two 3-bit side queries (bits 1, 2, 4): the sides this status takes for a kind of
  // query, and the sides it opposes. Each status class answers its own; a plain status
  // none.
  virtual uint32_t SideMask(uint32_t kind) const {
    (void)kind;
    return 0;
  }
  virtual uint32_t OpposedSideMask() const { return 0; }
  // Collision parameters: first word the kind bits and team mask, second the sides opposed.
  // An attack lands only where the attacker's second word shares a bit with the target's
  // first; a status whose first word is 0 takes no side (it hits and is hit by anyone).
  uint32_t collision_kind_bits = 0;
  uint32_t collision_opposed_sides = 0;
  void SetCollisionSides(uint32_t kind_bits, uint32_t opposed_sides) {
    collision_kind_bits = kind_bits;
    collision_opposed_sides = opposed_sides;
  }
  static bool SidesOppose(const ActorStatus& attacker, const ActorStatus& target) {
    return attacker.collision_kind_bits == 0 || target.collision_kind_bits == 0 ||
           (attacker.collision_opposed_sides & target.collision_kind_bits) != 0;
  }

  // Shapes. Each answers the new node, or null without a checker or with a bad size.
  // Without a node `position` is a world point; with one it is an offset from the node,
  // whose world matrix the shape then follows.
  StatusShape* AddSphere(uint32_t group, const float position[3], float radius,
                         qor::node::TransformNode* node = nullptr);
  StatusShape* AddDamageSphere(const float position[3], float radius) {
    return AddSphere(ActorCollisionGroup::kDamage, position, radius);
  }
  // On the owner's root node (position an offset from it), at a world point without one.
  StatusShape* AddBodySphere(const float position[3], float radius);
  // A box of half extents turned by rotation (x, y, z, w) at centre, in the body group.
  StatusShape* AddBodyBox(const float centre[3], const float half_extents[3], const float rotation[4]);
  // The same box as a closed mesh of 12 triangles (a shape along a beam): its surface
  // touches, a shape wholly inside it does not.
  StatusShape* AddBodyMesh(const float centre[3], const float half_extents[3], const float rotation[4]);
  StatusShape* AddSphere80000(const float position[3], float radius) {
    return AddSphere(ActorCollisionGroup::k80000, position, radius);
  }
  // Centred on node.
  StatusShape* AddSphere80000(qor::node::TransformNode* node, float radius) {
    static const float kZero[3] = {0.0f, 0.0f, 0.0f};
    return AddSphere(ActorCollisionGroup::k80000, kZero, radius, node);
  }
  StatusShape* AddSphere100000(const float position[3], float radius) {
    return AddSphere(ActorCollisionGroup::k100000, position, radius);
  }
  // Centred on node.
  StatusShape* AddSphere100000(qor::node::TransformNode* node, float radius) {
    static const float kZero[3] = {0.0f, 0.0f, 0.0f};
    return AddSphere(ActorCollisionGroup::k100000, kZero, radius, node);
  }
  StatusShape* AddProximitySphere(const float position[3], float radius) {
    return AddSphere(ActorCollisionGroup::kProximity, position, radius);
  }
  // An attack sphere in a slot (below kAttackSlots) under a shape id, carrying param
  // (not owned); a shape of the same slot and id is replaced.
  StatusShape* AddAttackSphere(const float position[3], float radius, AttackCollisionParam* param, uint32_t slot,
                               int32_t shape_id, uint8_t option = 0);
  // The same for a capsule from start along axis (its far end start + axis).
  StatusShape* AddAttackCapsule(const float start[3], float radius, const float axis[3], AttackCollisionParam* param,
                                uint32_t slot, int32_t shape_id, uint8_t option = 0);
  void DisableAttackShape(uint32_t slot, int32_t shape_id);
  bool HasAttackShape(uint32_t slot) const;
  // Removes every shape whose group bit is in mask.
  void RemoveShapes(uint32_t mask);
  void RemoveDamageGroup() { RemoveShapes(ActorCollisionGroup::kDamage); }
  void RemoveBodyGroup() { RemoveShapes(ActorCollisionGroup::kBody); }
  void RemoveGroup100000() { RemoveShapes(ActorCollisionGroup::k100000); }
  uint32_t CountShapes(uint32_t mask) const;
  // Gives every sphere whose group bit is in mask the radius (a positive finite one);
  // answers how many took it. Our own design: the hearing sphere's radius follows the
  // controller's sense record.
  uint32_t SetSphereRadius(uint32_t mask, float radius);

  // Sets (set true) or clears bits of the invulnerability mask; the damage shapes are
  // switched off when it becomes non-zero and on when it becomes zero.
  void SetStatusFlags(bool set, uint32_t bits);
  uint32_t invulnerable_mask() const { return invulnerable_mask_; }

  // Every shape on or off (the actor's EnableCollision / DisableCollision).
  void SetCollisionEnabled(bool enabled);
  bool collision_enabled() const { return collision_enabled_; }
  // The proximity shapes off or on (the others keep their state).
  void DisableProximity() { SetProximityEnabled(false); }
  void EnableProximity() { SetProximityEnabled(true); }
  bool proximity_enabled() const { return proximity_enabled_; }
  // The hearing shapes (group 0x80000) off or on, the same way; our own design for the
  // NPC controller's sense record, which switches hearing.
  void DisableHearing() { SetHearingEnabled(false); }
  void EnableHearing() { SetHearingEnabled(true); }
  bool hearing_enabled() const { return hearing_enabled_; }

  Actor* owner() const { return owner_; }
  // The owning actor's id, taken at construction (0: none), named by attack parameters
  // and landed-hit lists.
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
  // An attack shape of attacker touched this status's damage (kind 0) or body (kind 2)
  // shape. A damage contact goes to AcceptHit.
  // default is the game's answer: every status takes a contact this way; the kinds of
  // status differ in AcceptHit.
  virtual void ReceiveAttack(uint32_t kind, ActorStatus* attacker, StatusShape* attack_shape, StatusShape* own_shape,
                             const float* point);
  // Whether the hit counts, accumulating it for CommitHits; a plain status takes none.
  // direction (may be null) is the unit vector from the attack shape to the shape hit.
  virtual bool AcceptHit(ActorStatus* attacker, const AttackCollisionParam* param, const float* point,
                         const float* direction = nullptr) {
    (void)attacker, (void)param, (void)point, (void)direction;
    return false;
  }
  // Clears this frame's result and what accumulates.
  virtual void ResetHits() {}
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
  void SetProximityEnabled(bool enabled);
  void SetHearingEnabled(bool enabled);
  // Wraps a made shape of the group: on node at offset (or as placed, without a node),
  // in the list, switched by the status's state.
  StatusShape* AdoptShape(zk::CollisionShape3D* shape, uint32_t group, const float offset[3],
                          qor::node::TransformNode* node);
  StatusShape* AddAttackShape(zk::CollisionShape3D* shape, const float position[3], AttackCollisionParam* param,
                              uint32_t slot, int32_t shape_id, uint8_t option);

  Actor* owner_;
  uint32_t flags_;
  uint32_t allocator_number_;
  uint32_t invulnerable_mask_ = 0;
  bool collision_enabled_ = true;
  bool proximity_enabled_ = true;
  bool hearing_enabled_ = true;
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
