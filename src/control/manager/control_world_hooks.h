#pragma once
// All that character control and the cameras ask of the running world. The action world
// implements it and installs it while it exists; none installed: the calls below answer
// "nothing there" (no event, no display link, no stage, no positions, no talks).
#include <cstdint>

namespace zk {
class TickProxy;
}

namespace app::game::action {

// The oldest queued game event: id 0 = none.
struct PeekedGameEvent {
  uint32_t id = 0;
  int32_t value = 0;
  uint32_t kind = 0;
};

// One interaction point of the nearby list: where it lies, its squared distance from the
// hero and the interaction its actor offers.
struct NearbyPoint {
  float position[3];
  float d2;
  uint32_t kind;
};

// The nearby actor the hero may interact with: actor id 0 = none.
struct NearbyInteraction {
  uint32_t actor_id = 0;
  uint32_t interaction_type = 0;  // 1-6, 0 while any of its state words is set
  float access_value = 0.0f;      // its AccessLock value, 0 while the lock flag is clear
};

class ControlWorldHooks {
 public:
  virtual ~ControlWorldHooks() = default;

  // The world's layer for the control manager's tickers; each ticker the control adds is
  // listed with it so that it goes with the layer.
  virtual void AddLayerTicker(zk::TickProxy* ticker) = 0;

  // Game events (the world's event manager).
  virtual void PushGameEvent(uint32_t id, int32_t value, uint32_t kind) = 0;
  virtual void RemoveGameEvent(uint32_t id) = 0;
  virtual PeekedGameEvent PeekGameEvent() const = 0;
  // Whether the player may use the event object of a game event now: a mission that
  // forbids interruptions allows only its own target. Allowed by default.
  virtual bool IsInteractionAllowed(uint32_t /*event_object_id*/) const { return true; }
  // The id the field display's shown entry is linked to; 0 when it shows none.
  virtual uint32_t FieldDisplayLinkedId() const = 0;
  // The interaction points within `radius` of `position`: up to `capacity` listed,
  // nearest first, with their count; the answer is the actor of the nearest point the hero
  // may use, within the facing cosine `factor` of `facing` (0: none).
  virtual uint32_t FindNearbyInteractionPoint(const float position[3], float radius, float factor,
                                              const float facing[3], NearbyPoint* out, uint32_t capacity,
                                              uint32_t* out_count) const = 0;
  // What an actor offers: its interaction type (0 while any of its state words is set)
  // and its AccessLock value; actor id 0 for an unknown actor.
  virtual NearbyInteraction DescribeInteraction(uint32_t actor_id) const = 0;

  // Sets StandardAction input bits of another actor (the one the hero interacts with).
  virtual void SetActorInputBits(uint32_t actor_id, uint32_t bits) = 0;

  // The stage's current base id and a request for another.
  virtual uint32_t CurrentBaseStage() const = 0;
  virtual void RequestBaseStage(uint32_t base_id) = 0;
  // The terrain's height under (x, z): a ray from height 10000 straight down over 20000
  // units against the terrain collision world, 50 higher on a surface with the water
  // bit. False when it meets nothing (and without a world).
  virtual bool FindTerrainHeight(float /*x*/, float /*z*/, float* /*height*/) const { return false; }

  // Positions of the world's present group members, enemy groups and crowd characters;
  // false when unknown.
  virtual bool IsMemberPresent(uint32_t actor_id) const = 0;
  virtual bool GetGroupPosition(uint32_t group_id, float out[3]) const = 0;
  virtual bool GetMobPosition(uint32_t mob_id, float out[3]) const = 0;

  // Move routes and path requests of the NPC controllers: opaque handles, null = none.
  virtual const void* AcquireMoveRoute(uint32_t route_id) = 0;
  virtual void ReleaseMoveRoute(const void* route) = 0;
  // A path request from the world's path finder between two ground points over the
  // navigation areas of `include_flags` (null: none queued); polled each frame, cancelled
  // or handed back with ReleasePath.
  struct PathAnswer {
    enum State : uint32_t { kRunning = 0, kFound = 1, kFailed = 2 };
    uint32_t state = kFailed;
    int32_t point_count = 0;
    const float* points = nullptr;       // 3 floats per point
    const uint8_t* point_flags = nullptr;  // per point; kJumpLink marks a jump link
    static constexpr uint8_t kJumpLink = 4;
  };
  // A bound route's record as the registry holds it: point count, end-stop byte and the
  // 24-byte points {f32 x, y, z, yaw, u8 value, ...}; an empty view for an unknown handle.
  struct MoveRouteView {
    uint32_t point_count = 0;
    uint8_t end_stop = 0;
    const uint8_t* points = nullptr;
    static constexpr uint32_t kPointSize = 24;
  };
  virtual MoveRouteView ViewMoveRoute(const void* route) const = 0;
  virtual void* RequestPath(const float from[3], const float to[3], uint32_t include_flags) = 0;
  virtual PathAnswer PollPath(const void* request) const = 0;
  virtual void ReleasePath(void* request) = 0;

  // Talks and cut scenes.
  virtual uint32_t TalkCounter() const = 0;
  virtual bool RequestTalk(uint32_t talk_id) = 0;
  virtual bool IsTalkRunning(uint32_t talk_id) const = 0;
  // The talk id of the talk condition the talk manager selects for a character's keys
  // and kind (0 when none qualifies, or without a talk manager).
  virtual uint32_t SelectTalk(uint32_t /*key1*/, uint32_t /*key2*/, uint32_t /*kind*/) const { return 0; }
  virtual bool StartCutSceneScript(uint32_t script_id) = 0;

  // A character event's cut scene: its script started at a point and rotation word gives
  // a handle (0: none started); the handle is asked whether its script still waits to
  // run, cancelled, and dropped once the event is over. The cut-scene player answers
  // its active cut scene, whether it started and whether it ended with its resources
  // released.
  virtual uint32_t StartEventCutScene(uint32_t cut_scene_id, const float position[3], uint32_t rotation) = 0;
  virtual bool IsEventScriptWaiting(uint32_t handle) const = 0;
  virtual void CancelEventScript(uint32_t handle) = 0;
  virtual void DropEventScript(uint32_t handle) = 0;
  virtual uint32_t ActiveCutSceneId() const = 0;
  virtual bool IsCutSceneStarted() const = 0;
  virtual bool IsCutSceneEnded() const = 0;
  // The stage's location points within `radius` (height tolerance `height`) of a point:
  // up to `max` written (x, y, z and the rotation word as a float's bits), the count
  // answered; 0 without a location index.
  virtual uint32_t CollectLocationPoints(const float centre[3], float radius, float height, float (*out)[4],
                                         uint32_t max) const = 0;

  // Groups: the missions hear that a group with a discovery code started fighting; the
  // enemy manager's count of waiting and active members (-1 without an enemy manager).
  virtual void OnGroupDiscovered(uint32_t code) = 0;
  virtual int32_t CountPresentEnemyMembers() const = 0;

  // Pad vibration (pad 0 only; kinds 0 weak, 1 medium, 2 strong), as the application
  // engine drives it. The default (no world) vibrates nothing.
  virtual void RequestVibration(uint32_t /*pad*/, float /*seconds*/, uint32_t /*kind*/) {}
};

// Installed by the action world, null when it goes.
void SetControlWorldHooks(ControlWorldHooks* hooks);
ControlWorldHooks* GetControlWorldHooks();

}  // namespace app::game::action
