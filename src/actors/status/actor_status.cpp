#include "actors/status/actor_status.h"

#include <cmath>

#include "actors/status/actor_collision_manager.h"
#include "collision/collision_checker.h"
#include "collision/collision_shape_sphere.h"
#include "runtime/memory/allocator.h"

namespace app::actor {

ActorStatus::ActorStatus(Actor* owner, uint32_t flags, uint32_t allocator_number)
    : owner_(owner), flags_(flags), allocator_number_(allocator_number) {
  if (ActorCollisionManager* manager = ActorCollisionManager::GetManager()) manager->RegisterStatus(this);
}

ActorStatus::~ActorStatus() {
  if (ActorCollisionManager* manager = ActorCollisionManager::GetManager()) manager->UnregisterStatus(this);
  RemoveShapes(ActorCollisionGroup::kAll);
}

ActorStatus::StatusShape* ActorStatus::AddSphere(uint32_t group, const float position[3], float radius) {
  zk::CollisionChecker* checker = zk::CollisionChecker::Get();
  if (checker == nullptr || !(radius > 0.0f) || !std::isfinite(radius)) return nullptr;
  auto* sphere = checker->CreateShape<zk::CollisionShapeSphere>(uint64_t{group});
  if (sphere == nullptr) return nullptr;
  sphere->SetRadius(radius);
  sphere->SetPosition(position, true);
  qor::memory::AllocatorBase* allocator = qor::memory::GlobalAllocator();
  auto* node = qor::memory::New<StatusShape>(allocator, this, sphere, group);
  node->allocator = allocator;
  AppendNode(node);
  ApplyShapeState(node);
  return node;
}

// A shape takes part while collision is on, and a damage shape only while the actor is
// not invulnerable.
void ActorStatus::ApplyShapeState(StatusShape* shape) {
  const bool on = collision_enabled_ && !(shape->group == ActorCollisionGroup::kDamage && invulnerable_mask_ != 0);
  shape->shape->SetEnabled(on);
  shape->shape->SetActive(on);
}

ActorStatus::StatusShape* ActorStatus::AddAttackSphere(const float position[3], float radius,
                                                       AttackCollisionParam* param, uint32_t slot, int32_t shape_id) {
  if (slot >= kAttackSlots) return nullptr;
  DisableAttackShape(slot, shape_id);
  StatusShape* node = AddSphere(ActorCollisionGroup::kAttack, position, radius);
  if (node == nullptr) return nullptr;
  node->slot = slot;
  node->id = shape_id;
  node->param = param;
  return node;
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
