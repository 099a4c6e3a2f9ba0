#include "characters/attack/attack_object.h"

#include <cstring>

#include "characters/attack/attack_object_container.h"
#include "entity/core/entity_operations.h"

namespace app::actor {

const zk::TypeTag AttackObject::kTypeTag = {"app::actor::AttackObject"};

AttackObject::AttackObject(const AttackSpawnRequest& request, AttackHandle handle)
    : Actor("AttackObject", false), handle_(handle), request_(request), status_(this, kAllocatorNumber) {
  effect_group = request.effect_group;
  status = &status_;
  status_.owner_actor_id = request.owner_id;
  // The request no longer names the owner by pointer: it may have gone since.
  core::Entity* owner = request.owner_id != 0 ? core::FindActorById(request.owner_id) : nullptr;
  if (owner != nullptr && owner->HasTypeHash(Actor::kTypeHash)) status_.owner_status = static_cast<Actor*>(owner)->status;
  // It strikes for its owner's side: an enemy's attack object passes over its own side.
  if (const ActorStatus* sides = status_.owner_status)
    status_.SetCollisionSides(sides->collision_kind_bits, sides->collision_opposed_sides);
  status_.param.attack_id = request.attack_id;
  core::SetActorPosition(this, request.origin);
  core::SetActorEulerAnglesV(this, request.angles);
}

AttackObject::~AttackObject() { status = nullptr; }

bool AttackObject::ExecuteCommand(uint32_t category, uint32_t name, const void* data) {
  if (category != ActionCategory::kAttackObject) return Actor::ExecuteCommand(category, name, data);
  if (name != kCommandRelease) return false;
  return SetAttackObjectFlags(handle_, kFlagRelease);
}

bool AttackObject::TestCondition(uint32_t category, uint32_t name, const void* data, uint32_t size) {
  if (category != ActionCategory::kAttackObject) return Actor::TestCondition(category, name, data, size);
  if (name != kConditionAgeOver || data == nullptr || size < sizeof(float)) return false;
  float limit = 0.0f;
  std::memcpy(&limit, data, sizeof limit);
  const float age = GetAttackObjectAge(handle_);
  return age != kAttackObjectGone && age >= limit;
}

}  // namespace app::actor
