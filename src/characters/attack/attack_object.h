#pragma once
// An attack that outlives the motion event that started it: an actor of its own, spawned
// from a spawn request into the process-wide attack-object container
// (attack_object_container.h) and driven by the shared state machine. It keeps the
// spawn's transform and ages; its state machine reaches it through the category
// "attack_object" of the command and condition interface.
#include <cstdint>

#include "actors/actor.h"
#include "actors/attack_spawner.h"
#include "characters/character_status.h"
#include "runtime/name_hash.h"

namespace app::actor {

class AttackObject : public Actor {
 public:
  static const zk::TypeTag kTypeTag;
  static constexpr uint32_t kTypeHash = qor::util::NameHashConst("app::actor::AttackObject");

  // Flag bit 1 of a node releases the object at the next attack-object tick; the other
  // bits are the object's own.
  static constexpr uint32_t kFlagRelease = 0x1;

  // What the container keeps for each attack object. Until the next attack-object tick
  // creates the actor, `object` is null and `request` is what it will be made from.
  struct ManageNode {
    AttackObject* object = nullptr;
    uint32_t owner_id = 0;
    uint32_t attack_id = 0;
    uint32_t group_key = 0;
    uint32_t flags = 0;
    // One bit: 0x100 objects of the player, 0x4 the others (they follow the
    // environment's scale).
    uint32_t time_scale_group = 0;
    float time_scale = 1.0f;
    // Seconds of the object's own (scaled) time since it was spawned.
    float age = 0.0f;
    uint8_t discard = 0;  // removal at the next tick asked for
    AttackHandle handle;
    AttackSpawnRequest request;
  };

  // Our own names of category "attack_object": the command releases the object at the
  // next tick; the condition holds once the object's age reaches the f32 of its data
  // (no data: never).
  static constexpr uint32_t kCommandRelease = qor::util::NameHashConst("Release");
  static constexpr uint32_t kConditionAgeOver = qor::util::NameHashConst("AgeOver");

  // Placed at the request's origin and angles; its status carries the attack's parameter
  // and names the owner (found by id: its status when it is still an actor).
  AttackObject(const AttackSpawnRequest& request, AttackHandle handle);
  ~AttackObject() override;

  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || Actor::IsA(tag); }
  // "app::actor::AttackObject", "app::actor::Actor" and "core::Entity".
  bool HasTypeName(uint32_t hash) const override { return hash == kTypeHash || Actor::HasTypeName(hash); }
  bool ExecuteCommand(uint32_t category, uint32_t name, const void* data) override;
  bool TestCondition(uint32_t category, uint32_t name, const void* data, uint32_t size) override;

  AttackHandle handle() const { return handle_; }
  const AttackSpawnRequest& request() const { return request_; }
  AttackObjectStatus& attack_status() { return status_; }

 private:
  AttackHandle handle_;
  AttackSpawnRequest request_;
  AttackObjectStatus status_;
};

}  // namespace app::actor
