#pragma once
// What the game event manager needs of event actors until the character kinds provide
// them: creating one for a located event record, hiding, showing and discarding it. Our
// own narrow interface; the character kinds implement it and install it once. Without
// it no event actor appears and the records stay without one.
#include <cstdint>

namespace app::system {

struct EventSphere {
  float position[3];  // world position (chunk origin + offset)
  float radius;
};
struct EventBox {
  float position[3];  // world position
  float rotation[3];  // about X, Y, Z, radians
  float half_extents[3];
};

struct EventActorSpawn {
  uint32_t event_id;     // 0 = the actor keeps no event id
  uint32_t kind;
  uint32_t second, third, fourth;
  uint32_t event_value;  // the value the actor pushes, chosen by kind
  uint32_t extra;        // the fourth word again, the actor's extra word
  float first_vector[3];
  float second_vector[3];
  const EventSphere* spheres;
  uint32_t sphere_count;
  const EventBox* boxes;
  uint32_t box_count;
};

class EventActorSpawner {
 public:
  virtual ~EventActorSpawner() = default;
  // Creates, places and shows the actor; null when it cannot.
  virtual void* SpawnEventActor(const EventActorSpawn& spawn) = 0;
  virtual void SetEventActorVisible(void* actor, bool visible) = 0;
  virtual void DiscardEventActor(void* actor) = 0;
};

void SetEventActorSpawner(EventActorSpawner* spawner);
EventActorSpawner* GetEventActorSpawner();

}  // namespace app::system
