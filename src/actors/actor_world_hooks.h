#pragma once
// What actors need of the game world: its notifications, its actor-list lock and its game
// events. The game world implements the hooks and installs them while it exists; until
// then none is installed and every call below does nothing (an empty actor list).
#include <cstdint>

namespace app::actor {

class Actor;
class ActorWorldHooks;

// Notification kind bits posted by actors.
enum ActorWorldNotification : uint32_t {
  kNotifyActorInstantiated = 1,
  kNotifyActorDiscarded = 2,
};

// Payload of the two actor notifications.
struct ActorNotificationPayload {
  Actor* actor;
  uint32_t actor_id;
};

struct ActorIdList {
  const uint32_t* ids = nullptr;
  uint32_t count = 0;
  ActorWorldHooks* holder = nullptr;  // the hooks whose lock was entered, filled by LockWorldActorList
};

class ActorWorldHooks {
 public:
  virtual ~ActorWorldHooks() = default;
  // Delivered synchronously to the world's observers.
  virtual void PostWorldNotification(uint32_t kind, const void* payload) = 0;
  // Enters the world's actor-list lock and answers the ids of the world's actors; the
  // caller leaves it with UnlockWorldActorList. The list lock is taken before the entity
  // system's lock (FindActorById inside it is fine), never while that lock is held.
  virtual ActorIdList LockWorldActorList() = 0;
  virtual void UnlockWorldActorList() = 0;
  // Queues a game event for the world's event manager. The event actors push a
  // GameEventRequest (data and size are that record).
  virtual void PushGameEvent(uint32_t event_id, const void* data, uint32_t size) = 0;
  // Takes the queued events of an event id out of the event manager again (an event
  // actor's contact ended). Hooks that do not queue events leave it empty.
  virtual void RemoveGameEvents(uint32_t event_id) { (void)event_id; }
};

// The record an event actor pushes with its event id: the event's kind (0-8) and the
// kind's values.
struct GameEventRequest {
  uint32_t kind = 0;
  uint32_t value = 0;
  uint32_t second = 0;
  float first_vector[3] = {};   // kind 5: a position
  float second_vector[3] = {};  // kind 5: a rotation
};
static_assert(sizeof(GameEventRequest) == 36);

// Installed by the game world (world/) when it is created, reset to null when it goes.
void SetActorWorldHooks(ActorWorldHooks* hooks);
ActorWorldHooks* GetActorWorldHooks();

void PostWorldNotification(uint32_t kind, const void* payload);
// Without hooks: an empty list and no lock. The unlock leaves the lock of the hooks that
// answered the list, even when others were installed meanwhile.
ActorIdList LockWorldActorList();
void UnlockWorldActorList(const ActorIdList& list);
void PushGameEvent(uint32_t event_id, const void* data, uint32_t size);
void RemoveGameEvents(uint32_t event_id);

}  // namespace app::actor
