#pragma once
// The game event manager's event actors, made by the action world while it exists: an
// EventActor of the record's kind and words, placed at the record's first sphere, box or
// vector in the "GameNonPlayableAction" layer, with the record's spheres and boxes as its
// body shapes. Hiding and showing is disable reason 1.
#include "world/game_world/event_actor_spawner.h"

namespace app::game::action {

class ActionWorld;

class EventActorSpawnerAdapter : public system::EventActorSpawner {
 public:
  explicit EventActorSpawnerAdapter(ActionWorld* world) : world_(world) {}
  void* SpawnEventActor(const system::EventActorSpawn& spawn) override;
  void SetEventActorVisible(void* actor, bool visible) override;
  void DiscardEventActor(void* actor) override;

 private:
  ActionWorld* world_;
};

}  // namespace app::game::action
