#include "world/action/event_actor_spawner_adapter.h"

#include "actors/status/actor_status.h"
#include "characters/event_actor.h"
#include "engine/objects/layer.h"
#include "entity/core/entity_operations.h"
#include "runtime/math/quaternion.h"
#include "world/action/action_world.h"

namespace app::game::action {
namespace {

// The record's spheres and boxes become the actor's body shapes, placed in the world
// where the record puts them (an event actor never moves): the player's proximity finds
// them, and the contact begins. A shape of bad size or turn is left out.
void AddContactShapes(actor::EventActor* actor, const system::EventActorSpawn& spawn) {
  actor::ActorStatus* status = actor->status;
  if (status == nullptr) return;
  for (uint32_t i = 0; spawn.spheres != nullptr && i < spawn.sphere_count; ++i) {
    const system::EventSphere& sphere = spawn.spheres[i];
    status->AddSphere(actor::ActorCollisionGroup::kBody, sphere.position, sphere.radius);
  }
  for (uint32_t i = 0; spawn.boxes != nullptr && i < spawn.box_count; ++i) {
    const system::EventBox& box = spawn.boxes[i];
    qor::math::Quaternion turn;
    qor::math::EulerToQuaternion(turn, box.rotation[0], box.rotation[1], box.rotation[2]);
    const float rotation[4] = {turn.x, turn.y, turn.z, turn.w};
    status->AddBodyBox(box.position, box.half_extents, rotation);
  }
}

}  // namespace

void* EventActorSpawnerAdapter::SpawnEventActor(const system::EventActorSpawn& spawn) {
  // Event actors belong to the stage ("GameStage"), else to the world's own layer.
  zk::Layer* layer = world_->layer_at(2) != nullptr ? world_->layer_at(2) : world_->layer_at(0);
  if (layer == nullptr) return nullptr;
  auto* actor = new actor::EventActor(spawn.event_id, spawn.kind, spawn.second, spawn.third, spawn.fourth,
                                      spawn.first_vector, spawn.second_vector);
  actor->event_id = spawn.event_id;
  actor->event_value = spawn.event_value;
  actor->extra_word = spawn.extra;
  const float* at = spawn.first_vector;
  if (spawn.sphere_count != 0 && spawn.spheres != nullptr) {
    at = spawn.spheres[0].position;
  } else if (spawn.box_count != 0 && spawn.boxes != nullptr) {
    at = spawn.boxes[0].position;
  }
  core::SetActorPosition(actor, at);
  AddContactShapes(actor, spawn);
  layer->AddObject(actor);
  actor->PostInstantiate();
  actor->RemoveDisableFlags(1);  // shown
  return actor;
}

void EventActorSpawnerAdapter::SetEventActorVisible(void* actor, bool visible) {
  auto* event_actor = static_cast<actor::EventActor*>(actor);
  if (event_actor == nullptr) return;
  if (visible) {
    event_actor->RemoveDisableFlags(1);
  } else {
    event_actor->AddDisableFlags(1);
  }
}

void EventActorSpawnerAdapter::DiscardEventActor(void* actor) {
  if (actor != nullptr) static_cast<actor::EventActor*>(actor)->Discard();
}

}  // namespace app::game::action
