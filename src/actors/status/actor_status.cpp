#include "actors/status/actor_status.h"

#include <cmath>

#include "actors/actor.h"
#include "actors/status/actor_collision_manager.h"
#include "collision/collision_checker.h"
#include "collision/collision_shape_box.h"
#include "collision/collision_shape_capsule.h"
#include "collision/collision_shape_mesh.h"
#include "collision/collision_shape_sphere.h"
#include "entity/core/entity_operations.h"
#include "runtime/math/quaternion.h"
#include "runtime/memory/allocator.h"
#include "scene/nodes/transform_node.h"

namespace app::actor {

ActorStatus::ActorStatus(Actor* owner, uint32_t flags, uint32_t allocator_number)
    : owner_(owner), flags_(flags), allocator_number_(allocator_number) {
  // Aimed attacks name their target by this id and landed-hit lists record it, so the
  // owner takes its actor id now (0 without an owner or an entity system).
  owner_id = core::AcquireActorId(owner);
  if (ActorCollisionManager* manager = ActorCollisionManager::GetManager()) manager->RegisterStatus(this);
}

ActorStatus::~ActorStatus() {
  if (ActorCollisionManager* manager = ActorCollisionManager::GetManager()) manager->UnregisterStatus(this);
  RemoveShapes(ActorCollisionGroup::kAll);
}

ActorStatus::StatusShape::StatusShape(ActorStatus* owner, zk::CollisionShape3D* leaf, uint32_t group_bit,
                                      qor::node::TransformNode* follow)
    : CollisionShape(owner, leaf, follow), group(group_bit) {}

ActorStatus::StatusShape::~StatusShape() {
  // The checker deletes the shape at its next update: it must not keep a node that may go
  // first (its own offset node now, the owner's later).
  auto* leaf = static_cast<zk::CollisionShape3D*>(shape);
  if (leaf != nullptr && zk::CollisionChecker::Get() != nullptr && leaf->GetTransformNode() != nullptr) {
    leaf->SetTransformNode(nullptr, false);
  }
}

ActorStatus::StatusShape* ActorStatus::AdoptShape(zk::CollisionShape3D* shape, uint32_t group, const float offset[3],
                                                  qor::node::TransformNode* node) {
  std::unique_ptr<qor::node::TransformNode> child;
  qor::node::TransformNode* follow = node;
  if (node != nullptr && (offset[0] != 0.0f || offset[1] != 0.0f || offset[2] != 0.0f)) {
    child.reset(new qor::node::TransformNode());
    for (int a = 0; a < 3; ++a) child->position[a] = offset[a];
    child->SetParent(node);
    // Placed now; the owner's hierarchy update moves it from then on.
    child->UpdateSelf();
    follow = child.get();
  }
  qor::memory::AllocatorBase* allocator = qor::memory::GlobalAllocator();
  auto* leaf = qor::memory::New<StatusShape>(allocator, this, shape, group, follow);
  leaf->allocator = allocator;
  leaf->offset_node = std::move(child);
  AppendNode(leaf);
  ApplyShapeState(leaf);
  return leaf;
}

ActorStatus::StatusShape* ActorStatus::AddSphere(uint32_t group, const float position[3], float radius,
                                                 qor::node::TransformNode* node) {
  zk::CollisionChecker* checker = zk::CollisionChecker::Get();
  if (checker == nullptr || !(radius > 0.0f) || !std::isfinite(radius)) return nullptr;
  auto* sphere = checker->CreateShape<zk::CollisionShapeSphere>(uint64_t{group});
  if (sphere == nullptr) return nullptr;
  sphere->SetRadius(radius);
  if (node == nullptr) sphere->SetPosition(position, true);
  return AdoptShape(sphere, group, position, node);
}

ActorStatus::StatusShape* ActorStatus::AddBodySphere(const float position[3], float radius) {
  return AddSphere(ActorCollisionGroup::kBody, position, radius, owner_ != nullptr ? owner_->GetRootNode() : nullptr);
}

namespace {

bool Finite3(const float v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

bool PositiveExtents(const float h[3]) { return Finite3(h) && h[0] > 0.0f && h[1] > 0.0f && h[2] > 0.0f; }

// A unit rotation quaternion (x, y, z, w), within rounding.
bool UnitRotation(const float q[4]) {
  const float n = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
  return std::isfinite(n) && std::fabs(n - 1.0f) < 1e-3f;
}

qor::math::Matrix34 PlacedMatrix(const float centre[3], const float rotation[4]) {
  float r[9];
  qor::math::QuaternionToMatrix3x3(r, qor::math::Quaternion{rotation[0], rotation[1], rotation[2], rotation[3]});
  qor::math::Matrix34 m{};
  for (int row = 0; row < 3; ++row) {
    for (int c = 0; c < 3; ++c) m.m[row][c] = r[3 * row + c];
    m.m[row][3] = centre[row];
  }
  return m;
}

}  // namespace

ActorStatus::StatusShape* ActorStatus::AddBodyBox(const float centre[3], const float half_extents[3],
                                                  const float rotation[4]) {
  zk::CollisionChecker* checker = zk::CollisionChecker::Get();
  if (checker == nullptr || !Finite3(centre) || !PositiveExtents(half_extents) || !UnitRotation(rotation)) {
    return nullptr;
  }
  auto* box = checker->CreateShape<zk::CollisionShapeBox>(uint64_t{ActorCollisionGroup::kBody});
  if (box == nullptr) return nullptr;
  box->SetSizeVector(half_extents);
  box->SetRotation(qor::math::Quaternion{rotation[0], rotation[1], rotation[2], rotation[3]});
  box->SetPosition(centre, true);
  return AdoptShape(box, ActorCollisionGroup::kBody, centre, nullptr);
}

ActorStatus::StatusShape* ActorStatus::AddBodyMesh(const float centre[3], const float half_extents[3],
                                                   const float rotation[4]) {
  zk::CollisionChecker* checker = zk::CollisionChecker::Get();
  if (checker == nullptr || !Finite3(centre) || !PositiveExtents(half_extents) || !UnitRotation(rotation)) {
    return nullptr;
  }
  auto* mesh = checker->CreateShape<zk::CollisionShapeMesh>(uint64_t{ActorCollisionGroup::kBody}, checker->allocator());
  if (mesh == nullptr) return nullptr;
  static const float kAtOrigin[3] = {0.0f, 0.0f, 0.0f};
  if (!BuildBoxCollisionMesh(mesh, kAtOrigin, half_extents)) {
    zk::CollisionChecker::QueueRemove(mesh);
    return nullptr;
  }
  mesh->SetWorldMatrix(PlacedMatrix(centre, rotation), true);
  return AdoptShape(mesh, ActorCollisionGroup::kBody, centre, nullptr);
}

// A shape takes part while collision is on, a damage shape only while the actor is not
// invulnerable, a proximity shape only while proximity is on, a hearing shape only while
// hearing is on.
void ActorStatus::ApplyShapeState(StatusShape* shape) {
  const bool on = collision_enabled_ && !(shape->group == ActorCollisionGroup::kDamage && invulnerable_mask_ != 0) &&
                  !(shape->group == ActorCollisionGroup::kProximity && !proximity_enabled_) &&
                  !(shape->group == ActorCollisionGroup::k80000 && !hearing_enabled_);
  shape->shape->SetEnabled(on);
  shape->shape->SetActive(on);
}

void ActorStatus::SetProximityEnabled(bool enabled) {
  if (proximity_enabled_ == enabled) return;
  proximity_enabled_ = enabled;
  for (CollisionNode* n = head; n != nullptr; n = n->next) {
    auto* s = static_cast<StatusShape*>(n);
    if (s->group == ActorCollisionGroup::kProximity) ApplyShapeState(s);
  }
}

void ActorStatus::SetHearingEnabled(bool enabled) {
  if (hearing_enabled_ == enabled) return;
  hearing_enabled_ = enabled;
  for (CollisionNode* n = head; n != nullptr; n = n->next) {
    auto* s = static_cast<StatusShape*>(n);
    if (s->group == ActorCollisionGroup::k80000) ApplyShapeState(s);
  }
}

ActorStatus::StatusShape* ActorStatus::AddAttackShape(zk::CollisionShape3D* shape, const float position[3],
                                                      AttackCollisionParam* param, uint32_t slot, int32_t shape_id,
                                                      uint8_t option) {
  DisableAttackShape(slot, shape_id);
  shape->SetPosition(position, true);
  StatusShape* node = AdoptShape(shape, ActorCollisionGroup::kAttack, position, nullptr);
  if (node == nullptr) return nullptr;
  node->slot = slot;
  node->id = shape_id;
  node->param = param;
  node->option = option;
  return node;
}

ActorStatus::StatusShape* ActorStatus::AddAttackSphere(const float position[3], float radius,
                                                       AttackCollisionParam* param, uint32_t slot, int32_t shape_id,
                                                       uint8_t option) {
  zk::CollisionChecker* checker = zk::CollisionChecker::Get();
  if (checker == nullptr || slot >= kAttackSlots || !(radius > 0.0f) || !std::isfinite(radius) || !Finite3(position)) {
    return nullptr;
  }
  auto* sphere = checker->CreateShape<zk::CollisionShapeSphere>(uint64_t{ActorCollisionGroup::kAttack});
  if (sphere == nullptr) return nullptr;
  sphere->SetRadius(radius);
  return AddAttackShape(sphere, position, param, slot, shape_id, option);
}

ActorStatus::StatusShape* ActorStatus::AddAttackCapsule(const float start[3], float radius, const float axis[3],
                                                        AttackCollisionParam* param, uint32_t slot, int32_t shape_id,
                                                        uint8_t option) {
  zk::CollisionChecker* checker = zk::CollisionChecker::Get();
  if (checker == nullptr || slot >= kAttackSlots || !(radius > 0.0f) || !std::isfinite(radius) || !Finite3(start) ||
      !Finite3(axis)) {
    return nullptr;
  }
  auto* capsule = checker->CreateShape<zk::CollisionShapeCapsule>(uint64_t{ActorCollisionGroup::kAttack});
  if (capsule == nullptr) return nullptr;
  capsule->SetSizeVector(axis);
  capsule->SetRadius(radius);
  return AddAttackShape(capsule, start, param, slot, shape_id, option);
}

void ActorStatus::DisableAttackShape(uint32_t slot, int32_t shape_id) {
  for (CollisionNode* n = head; n != nullptr;) {
    CollisionNode* next = n->next;
    auto* s = static_cast<StatusShape*>(n);
    if (s->group == ActorCollisionGroup::kAttack && s->slot == slot && s->id == shape_id) RemoveCollisionNode(n);
    n = next;
  }
}

bool ActorStatus::HasAttackShape(uint32_t slot) const {
  for (CollisionNode* n = head; n != nullptr; n = n->next) {
    auto* s = static_cast<StatusShape*>(n);
    if (s->group == ActorCollisionGroup::kAttack && s->slot == slot) return true;
  }
  return false;
}

void ActorStatus::RemoveShapes(uint32_t mask) {
  for (CollisionNode* n = head; n != nullptr;) {
    CollisionNode* next = n->next;
    if ((static_cast<StatusShape*>(n)->group & mask) != 0) RemoveCollisionNode(n);
    n = next;
  }
}

uint32_t ActorStatus::CountShapes(uint32_t mask) const {
  uint32_t count = 0;
  for (CollisionNode* n = head; n != nullptr; n = n->next) count += (static_cast<StatusShape*>(n)->group & mask) != 0;
  return count;
}

uint32_t ActorStatus::SetSphereRadius(uint32_t mask, float radius) {
  if (!(radius > 0.0f) || !std::isfinite(radius)) return 0;
  uint32_t count = 0;
  for (CollisionNode* n = head; n != nullptr; n = n->next) {
    auto* s = static_cast<StatusShape*>(n);
    auto* leaf = static_cast<zk::CollisionShape3D*>(s->shape);
    if ((s->group & mask) == 0 || leaf == nullptr || !leaf->IsA(&zk::CollisionShapeSphere::kTypeTag)) continue;
    static_cast<zk::CollisionShapeSphere*>(leaf)->SetRadius(radius);
    ++count;
  }
  return count;
}

void ActorStatus::SetStatusFlags(bool set, uint32_t bits) {
  const bool was = invulnerable_mask_ != 0;
  invulnerable_mask_ = set ? (invulnerable_mask_ | bits) : (invulnerable_mask_ & ~bits);
  if (was == (invulnerable_mask_ != 0)) return;
  for (CollisionNode* n = head; n != nullptr; n = n->next) {
    auto* s = static_cast<StatusShape*>(n);
    if (s->group == ActorCollisionGroup::kDamage) ApplyShapeState(s);
  }
}

void ActorStatus::SetCollisionEnabled(bool enabled) {
  if (collision_enabled_ == enabled) return;
  collision_enabled_ = enabled;
  for (CollisionNode* n = head; n != nullptr; n = n->next) ApplyShapeState(static_cast<StatusShape*>(n));
}

}  // namespace app::actor

namespace app::actor {
namespace {
bool Holds(const ActorStatus* const* list, uint32_t count, const ActorStatus* s) {
  for (uint32_t i = 0; i < count; ++i) {
    if (list[i] == s) return true;
  }
  return false;
}
}  // namespace

void ActorStatus::OnCollision(core::CollisionPairRecord* record, uint32_t kind, core::EntityCollisionWorker* other,
                              CollisionNode* other_node, CollisionNode* own_node, const float* point, uint32_t phase) {
  (void)phase;
  auto* other_status = static_cast<ActorStatus*>(other);
  switch (static_cast<ContactKind>(kind)) {
    case ContactKind::kAttackOnDamage:
    case ContactKind::kAttackOnBody:
      other_status->ReceiveAttack(kind, this, static_cast<StatusShape*>(own_node), static_cast<StatusShape*>(other_node),
                                  point);
      record->Append(this);
      record->Append(other);
      break;
    case ContactKind::kProximityEnter:
      if (!Holds(near_building_, near_building_count_, other_status) && near_building_count_ < kMaxProximity) {
        near_building_[near_building_count_++] = other_status;
      }
      break;
    case ContactKind::kProximityLeave:
      break;
    case ContactKind::k100000On80000:
      ++contacts_100000_building_;
      break;
  }
}

void ActorStatus::ReceiveAttack(uint32_t kind, ActorStatus* attacker, StatusShape* attack_shape, StatusShape* own_shape,
                                const float* point) {
  if (kind != static_cast<uint32_t>(ContactKind::kAttackOnDamage)) return;
  // The hit's direction: from the attack shape's origin to the origin of the shape hit
  // (none when they coincide).
  float direction[3] = {0.0f, 0.0f, 0.0f};
  if (attack_shape != nullptr && own_shape != nullptr) {
    float from[3], to[3];
    static_cast<const zk::CollisionShape3D*>(attack_shape->shape)->GetPosition(from);
    static_cast<const zk::CollisionShape3D*>(own_shape->shape)->GetPosition(to);
    float length2 = 0.0f;
    for (int a = 0; a < 3; ++a) {
      direction[a] = to[a] - from[a];
      length2 += direction[a] * direction[a];
    }
    const float length = std::sqrt(length2);
    for (float& d : direction) d = length > 1.1920929e-7f && std::isfinite(length) ? d / length : 0.0f;
  }
  AcceptHit(attacker, attack_shape != nullptr ? attack_shape->param : nullptr, point, direction);
}

void ActorStatus::CommitHits() {
  for (uint32_t i = 0; i < near_count_; ++i) near_before_[i] = near_[i];
  near_before_count_ = near_count_;
  for (uint32_t i = 0; i < near_building_count_; ++i) near_[i] = near_building_[i];
  near_count_ = near_building_count_;
  near_building_count_ = 0;
  contacts_100000_ = contacts_100000_building_;
  contacts_100000_building_ = 0;
}

bool ActorStatus::IsNear(const ActorStatus* other) const { return Holds(near_, near_count_, other); }
bool ActorStatus::Entered(const ActorStatus* other) const {
  return IsNear(other) && !Holds(near_before_, near_before_count_, other);
}
bool ActorStatus::Left(const ActorStatus* other) const {
  return !IsNear(other) && Holds(near_before_, near_before_count_, other);
}

}  // namespace app::actor

namespace app::actor {

int32_t HitEffectLevel(int32_t damage_level, uint8_t status_level, bool no_hit_effect) {
  if (no_hit_effect) return -1;
  const int32_t level = status_level >= 1 && status_level <= 5 ? status_level : damage_level;
  return level >= 0 && level <= 5 ? level : -1;
}

}  // namespace app::actor
