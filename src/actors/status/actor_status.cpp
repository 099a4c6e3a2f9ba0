#include "actors/status/actor_status.h"

#include <cmath>

#include "collision/collision_checker.h"
#include "collision/collision_shape_sphere.h"
#include "runtime/memory/allocator.h"

namespace app::actor {

ActorStatus::ActorStatus(Actor* owner, uint32_t flags, uint32_t allocator_number)
    : owner_(owner), flags_(flags), allocator_number_(allocator_number) {}

ActorStatus::~ActorStatus() { RemoveShapes(ActorCollisionGroup::kAll); }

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
