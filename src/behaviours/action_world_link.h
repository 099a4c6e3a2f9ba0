#pragma once
// What the state behaviours need of the action world: its player, its time-scale
// requests, its locked actor, state slot 0, the extra-mode indicator, the frame time, its
// move routes, its gimmick finder and the view camera's facing. The frame time is the one
// the application installs for the characters (characters/character_links.h). The action world
// (world/) implements it and installs it while it exists; the gimmick finder it hands out
// is the stage's (stage/).
//
// None installed is the "no action world" path: no player, requests and the lock change
// nothing, the indicator reads 0, the frame time 0, no route and no gimmick is found, and
// there is no view camera.
#include <cstdint>

namespace app::actor {

class Actor;
class Character;

// A move route: a point count and the points, each beginning with a position.
struct MoveRouteView {
  const float* points = nullptr;  // `stride` floats per point, the first three the position
  uint32_t count = 0;
  uint32_t stride = 3;
};

// The index of the route point nearest `position` (the first of equals); 0 for an empty
// route.
uint32_t FindNearestRoutePoint(const MoveRouteView& route, const float position[3]);

class GimmickFinder {
 public:
  virtual ~GimmickFinder() = default;
  // The gimmick actor placed under `gimmick_id`, or null.
  virtual Actor* FindGimmick(uint32_t gimmick_id) = 0;
  // The gimmicks whose action archive id is `action_id` within `radius` of `centre`, at
  // most `capacity` of them into `out`; answers the number written.
  virtual uint32_t FindGimmicksByActionId(uint32_t action_id, const float centre[3], float radius, Actor** out,
                                          uint32_t capacity) = 0;
  // A found gimmick's group byte (its placement variant) and whether it is broken; 0 and
  // false for an actor that is no gimmick.
  virtual uint8_t GetGimmickGroup(const Actor* gimmick) = 0;
  virtual bool IsGimmickBroken(const Actor* gimmick) = 0;
};

class ActionWorldLink {
 public:
  virtual ~ActionWorldLink() = default;
  // The player character, or null.
  virtual Character* GetPlayer() = 0;
  // Scales are each at least 0.001 (the action world clamps them).
  virtual void SetTimeScaleRequest(uint32_t slot, float world_scale, float player_scale, float environment_scale) = 0;
  virtual void ClearTimeScaleRequest(uint32_t slot) = 0;
  // The locked actor id becomes the actor's; the clear makes it 0 only when it is the
  // actor's.
  virtual void SetActorLock(Actor* actor) = 0;
  virtual void ClearActorLock(Actor* actor) = 0;
  // Clears state slot 0 and marks the slot table changed.
  virtual void ResetWorldStateSlot() = 0;
  // 0 none, 1 reticle mode, 2 slow-time mode.
  virtual uint32_t GetExtraModeIndicator() const = 0;
  virtual void SetExtraModeIndicator(uint32_t value) = 0;
  // The route registered under `id` (under the registry's lock); false when none.
  virtual bool FindMoveRoute(uint32_t id, MoveRouteView* out) = 0;
  // The stage's gimmick finder, or null.
  virtual GimmickFinder* GetGimmickFinder() = 0;
  // The forward direction of the game's view camera; false without one.
  virtual bool GetViewCameraForward(float out[3]) = 0;
  // The far distance of the game's view camera; 0 without one (the default).
  virtual float GetViewCameraFarDistance() { return 0.0f; }
  // The camera state of the game's view: the camera slot it shows, 0 while the player's
  // game camera follows it; 10 when it shows none (the default: a world without cameras).
  virtual uint32_t GetViewCameraState() { return 10; }
};

// Installed by the action world when it is created, reset to null when it goes.
void SetActionWorldLink(ActionWorldLink* link);
ActionWorldLink* GetActionWorldLink();

// The calls the behaviours make, each the "no action world" answer without a link.
Character* GetActionWorldPlayer();
void SetTimeScaleRequest(uint32_t slot, float world_scale, float player_scale, float environment_scale);
void ClearTimeScaleRequest(uint32_t slot);
void SetActorLock(Actor* actor);
void ClearActorLock(Actor* actor);
void ResetWorldStateSlot();
uint32_t GetExtraModeIndicator();
void SetExtraModeIndicator(uint32_t value);
// The game frame's seconds, from the characters' frame-time setting.
float GameFrameTime();
bool FindMoveRoute(uint32_t id, MoveRouteView* out);
GimmickFinder* GetGimmickFinder();
bool GetViewCameraForward(float out[3]);
float GetViewCameraFarDistance();
uint32_t GetViewCameraState();

}  // namespace app::actor
