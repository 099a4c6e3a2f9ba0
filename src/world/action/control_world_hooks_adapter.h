#pragma once
// What character control and the cameras ask of the running world, answered by the
// action world while it exists. Game events go to the game event manager, move routes
// come from the world's registry, paths from the stage manager's path finder; the
// control's tickers stay with their managers. The nearby interaction points are the
// stage's gimmicks and its characters that offer an interaction type; the input bits go to
// that actor's StandardAction.
// Base stages are the world's current stage and the Database's stage word; location
// points come from the stage manager's index; groups, members and crowds from the enemy
// and crowd managers (under their locks). Talks, cut scenes, the talk counter and the
// discovery watch go through the story services, the character events' cut-scene
// scripts through the script services (control_world_hooks_story.cpp). The field
// display has no linked entries: FieldDisplayLinkedId answers 0, as with no world.
//
// Control calls these from its ticker and its task workers; the ticker runs after
// "World(Stage)" and "World(System)", so the stage and the player it reads stand still.
#include "control/manager/control_world_hooks.h"
#include "runtime/async/critical_section.h"

namespace app::game::action {

class ActionWorld;

class ControlWorldHooksAdapter : public ControlWorldHooks {
 public:
  explicit ControlWorldHooksAdapter(ActionWorld* world) : world_(world) {}

  // Forwarded to the application engine through the engine link (nothing without one).
  void RequestVibration(uint32_t pad, float seconds, uint32_t kind) override;

  // The control manager owns its ticker and deletes it itself: listing it with the
  // System layer would queue it for a second deletion when it detaches, so the world
  // keeps it out of the layer and the manager releases it with the world's end.
  void AddLayerTicker(zk::TickProxy* ticker) override;
  void PushGameEvent(uint32_t id, int32_t value, uint32_t kind) override;
  void RemoveGameEvent(uint32_t id) override;
  PeekedGameEvent PeekGameEvent() const override;
  // The missions' answer (control_world_hooks_story.cpp).
  bool IsInteractionAllowed(uint32_t event_object_id) const override;
  // No field display keeps entries linked to game events: none is ever shown, so a
  // queued event is never overridden by one.
  uint32_t FieldDisplayLinkedId() const override { return 0; }
  // The stage's interaction points around a position (none without a stage field): the
  // gimmick query's and the characters' offering an interaction type, nearest first.
  uint32_t FindNearbyInteractionPoint(const float position[3], float radius, float factor, const float facing[3],
                                      NearbyPoint* out, uint32_t capacity, uint32_t* out_count) const override;
  // As DescribeNearbyActor.
  NearbyInteraction DescribeInteraction(uint32_t actor_id) const override;
  // Our own search step over characters (by actor id): each that offers an interaction
  // type within radius is appended to the list (while it has room, `out_count` counting
  // the points already there), and the nearest one in front of the hero (facing cosine
  // at least `factor`; one closer than 1.1920929e-7 squared without the test) nearer than
  // `best_d2` replaces `best`. The list is then sorted nearest first; the answer is the
  // chosen actor id.
  static uint32_t ChooseNearbyCharacter(const uint32_t* ids, uint32_t id_count, const float position[3], float radius,
                                        float factor, const float facing[3], NearbyPoint* out, uint32_t capacity,
                                        uint32_t* out_count, uint32_t best, float best_d2);
  // ORs the bits into the actor's StandardAction word the gimmicks read (bit 0x1: the
  // player's request); nothing for an unknown actor or one without the component.
  void SetActorInputBits(uint32_t actor_id, uint32_t bits) override;
  // The world's current stage (whose "stage_base_param" record is its base).
  uint32_t CurrentBaseStage() const override;
  // The stage the world takes up at its next start: the Database's current stage word,
  // as the retire script function writes it (under the Database's lock).
  void RequestBaseStage(uint32_t base_id) override;
  // The action world's ground ray (the one the fast travel sets the player down with).
  bool FindTerrainHeight(float x, float z, float* height) const override;
  // A waiting or active member of an active enemy group is the actor's character.
  bool IsMemberPresent(uint32_t actor_id) const override;
  bool GetGroupPosition(uint32_t group_id, float out[3]) const override;
  bool GetMobPosition(uint32_t mob_id, float out[3]) const override;
  const void* AcquireMoveRoute(uint32_t route_id) override;
  void ReleaseMoveRoute(const void* route) override;
  MoveRouteView ViewMoveRoute(const void* route) const override;
  // A request of the stage's path finder (none without a stage or path finder); its
  // answer is read only once the batch that searched it published it.
  void* RequestPath(const float from[3], const float to[3], uint32_t include_flags) override;
  PathAnswer PollPath(const void* request) const override;
  void ReleasePath(void* request) override;

  // Talks: the story's talk counter; a request is a talk of type 0, auto-started, mode 0
  // (true when the talk manager queued it); running while the talk manager holds it.
  uint32_t TalkCounter() const override;
  bool RequestTalk(uint32_t talk_id) override;
  bool IsTalkRunning(uint32_t talk_id) const override;
  // The story's talk manager's selection.
  uint32_t SelectTalk(uint32_t key1, uint32_t key2, uint32_t kind) const override;
  // No caller passes a bare script id and the script services start no script by it
  // alone (a cut-scene script needs its point and values): nothing starts.
  bool StartCutSceneScript(uint32_t) override { return false; }
  // A character event's cut-scene script at the point, turned by the yaw whose bits the
  // rotation word holds, with the values 0, 2, 0xFFFFFFFF, 0, the cut scene's id as its
  // group and no skip. The handle names the script in a small table: 0 when none
  // started or the table is full (then nothing is started).
  uint32_t StartEventCutScene(uint32_t cut_scene_id, const float position[3], uint32_t rotation) override;
  // An unknown handle counts as waiting: its script is gone.
  bool IsEventScriptWaiting(uint32_t handle) const override;
  void CancelEventScript(uint32_t handle) override;
  // The handle goes at once; its script is removed from the event script system once it
  // has ended (a script still running, e.g. through its cancel, is removed by a later
  // start or drop once it waits).
  void DropEventScript(uint32_t handle) override;
  uint32_t ActiveCutSceneId() const override;
  bool IsCutSceneStarted() const override;
  bool IsCutSceneEnded() const override;
  // Copies of the stage's location points in the cylinder, at most `max`.
  uint32_t CollectLocationPoints(const float centre[3], float radius, float height, float (*out)[4],
                                 uint32_t max) const override;
  void OnGroupDiscovered(uint32_t code) override;
  int32_t CountPresentEnemyMembers() const override;

  // What the player's step reads of the actor the interaction query chose: a gimmick's
  // interaction kind or another actor's interaction type, 0 while any of its disable,
  // suspend and hide words is set; a gimmick's access-lock progress while its lock runs.
  // None for an unknown id.
  static NearbyInteraction DescribeNearbyActor(uint32_t actor_id);
  // The event script system is going: every handle is forgotten without a call on its
  // script (the system deletes its scripts itself).
  void ForgetEventScripts();

 private:
  // Routes handed out, by their record, so that a release finds the id again. A route
  // acquired while the table is full is given back at once and answered as none.
  static constexpr uint32_t kHeldRouteCapacity = 64;
  struct HeldRoute {
    const void* record;
    uint32_t id;
  };
  // The event scripts behind the handles. A slot is reserved while its script starts
  // and swept (no lock held) while a dropped script is asked whether it ended.
  static constexpr uint32_t kEventScriptCapacity = 8;
  struct EventScript {
    enum State : uint8_t { kFree, kStarting, kHeld, kDropped, kSweeping };
    void* script = nullptr;
    uint32_t handle = 0;
    State state = kFree;
  };
  void* HeldEventScript(uint32_t handle) const;
  // Removes the dropped scripts that have ended.
  void SweepDroppedEventScripts();

  ActionWorld* world_;
  qor::async::CriticalSection held_lock_{4000};
  HeldRoute held_[kHeldRouteCapacity] = {};
  mutable qor::async::CriticalSection event_lock_{4000};
  EventScript event_scripts_[kEventScriptCapacity] = {};
  uint32_t next_event_handle_ = 0;
};

}  // namespace app::game::action
