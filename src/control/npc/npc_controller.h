#pragma once
// The controller of one non-player character (enemy, crowd character or fellow). It
// drives its character only through the character's components, as a pad drives the
// player: an alert fed by perception, eight modes, the choice of target, the group's
// tokens and territory, and two data graphs (pursuit for modes 0-3, calm for 4-7) that
// decide step by step which action command runs.
//
// Threads: the manager runs Perceive of every active controller as one parallel loop
// and Update of every controller as a second; in each a controller writes only itself,
// its own character and (under the group's spin word) its group's token count. Random
// choices come from the controller's own generator, seeded from its character, so a
// tick gives the same states whatever thread runs which controller.
#include <atomic>
#include <cstdint>

#include "control/npc/behavior_graph.h"
#include "control/npc/npc_controller_group.h"
#include "control/npc/perception_record.h"
#include "game_data/param_view.h"

namespace app::actor {
class Character;
class ActorComponentForStandardAction;
class ActorComponentForAttackAction;
class ActorComponentForActionTarget;
}

namespace app::game::action {

class CharacterControlManager;

enum ControllerKind : uint32_t { kControllerEnemy = 0, kControllerCrowd = 1, kControllerFellow = 2 };

enum ControllerMode : uint32_t {
  kModeCombat = 0,
  kModeSearch = 1,
  kModeCombatBeyondTerritory = 2,
  kModeReturn = 3,
  kModeNormal = 4,
  kModePartner = 5,
  kModeReaction = 6,
  kModeStandby = 7,
};

// The game-wide values the controllers read (the game-wide parameter record).
struct ControllerGameValues {
  float alert_threshold = 100.0f;
  float noise_alert = 50.0f;
  float dead_ally_alert = 80.0f;
  float alerted_ally_alert = 60.0f;
  float sneaking_sight_factor = 0.5f;
  uint8_t alert_band[2] = {30, 70};
  float priority_decay = 1.0f;
};

// A "character_sense_param" record as the controller reads it.
struct SenseParams {
  float far_gain = 0.0f, near_gain = 0.0f, near_distance = 0.0f, sight_range = 0.0f;
  float cone_cosine = 1.0f, pitch = 0.0f, hearing_radius = 0.0f, proximity_radius = 0.0f;
  uint8_t enable[kStimulusSlotCount] = {};
  static SenseParams From(app::system::ParamView record);
};

struct ControllerCreation {
  uint32_t pursuit_graph_id = 0;
  uint32_t calm_graph_id = 0;
  ControllerKind kind = kControllerEnemy;
  uint32_t route_id = 0;
};

// The steering along a found path: the active and pending path requests of the world's
// path finder, the waypoint and direction, the jump toward a link point and the timers of
// back-off, re-path and being stuck. Lives for one action.
struct PathSteering {
  void* handles[2] = {nullptr, nullptr};  // handles[active] the active path, the other pending
  float active_goal[3] = {};
  float pending_goal[3] = {};
  float waypoint[3] = {};
  float direction[3] = {};  // zero: stop
  float to_end[3] = {};
  float jump_target[3] = {};
  float height_delta = 0.0f;
  float age = 0.0f;           // frames since the active path was taken
  float failure_time = 0.0f;  // age at the last failure, 0 none
  float stuck_time = 0.0f;
  int16_t point = 0;
  uint8_t active = 0;
  uint8_t jump_flags = 0;  // bit 0 ready to launch, bit 1 launched, bit 2 pending
};

class NonPlayableCharacterController {
 public:
  static constexpr float kNoPosition = 3.4028235e38f;
  static constexpr uint32_t kTimerCount = 5;
  static constexpr uint32_t kNoSource = 0xFFFFFFFFu;
  // Flag bits.
  enum FlagA : uint8_t {
    kAHold = 1, kAPursuitGraph = 2, kASpawnedAlerted = 4, kAAlertRanOut = 8, kAWaitTag = 16,
    kALightInterrupt = 32, kAHeavyInterrupt = 64, kAInterruptNoted = 128,
  };
  enum FlagB : uint8_t {
    kBInterrupted = 1, kBRecoverOnInterrupt = 2, kBRestartOnInterrupt = 4, kBRecoveryPending = 8,
    kBDown = 16, kBChooseTarget = 32, kBDeadAllySeen = 64, kBAlertedAllySeen = 128,
  };
  enum FlagC : uint8_t {
    kCNoRoute = 1, kCRouteEnd = 2, kCResumePatrol = 4, kCAlertReaction = 8, kCArrived = 16,
    kCInsideOverride = 32, kCCalmAlert = 64, kCAlertedNotNoise = 128,
  };
  enum FlagD : uint8_t {
    kDNotice = 1, kDToken = 2, kDSavedNode = 4, kDRefused = 8, kDPartner = 16, kDPartnerDone = 32,
  };

  // Both graphs come as records (null or bad: no graph); a fellow passes its one graph as
  // the pursuit graph.
  NonPlayableCharacterController(CharacterControlManager* manager, NonPlayableCharacterControllerGroup* group,
                                 app::actor::Character* character, const ControllerCreation& creation,
                                 app::system::ParamView pursuit_graph, app::system::ParamView calm_graph);
  virtual ~NonPlayableCharacterController();
  NonPlayableCharacterController(const NonPlayableCharacterController&) = delete;
  NonPlayableCharacterController& operator=(const NonPlayableCharacterController&) = delete;

  // The four overridable operations.
  virtual void Update();
  virtual void SetTargetFromManager();
  virtual uint32_t ChooseTargetId();

  // What the manager calls each pass.
  void ClearRequests();
  // After the update: the character's MoveInput from its StandardAction's move request
  // (the amount, the world yaw and the yaw relative to its facing), which its behaviours
  // read. Our own bridge: the commands write the request, the behaviours read the input.
  void WriteMoveInput();
  void ResolveRoute();
  void Perceive();
  bool IsNoticing(uint32_t actor_id, float distance) const;
  void StartNotice();
  bool FindChatPartner(NonPlayableCharacterController** partner);
  void SetPartnerId(uint32_t id);
  void LoadTalkRecords(uint32_t counter);
  bool OffersTalk(uint32_t counter, float* best) const;
  uint32_t GetTalkId(uint32_t counter) const;
  uint32_t GetTalkEventValue() const;

  // Modes.
  bool EnterMode(uint32_t mode, bool force);
  bool StepModes();
  void ResetGraph();
  void SelectGraph(bool pursuit);
  bool HandleInterrupts(bool graph_switched, bool restart);
  void RunBehaviorGraph();
  void StepDecision();
  void EndAction();

  // Perception and alert.
  void UpdateAlert();
  void SelectSense();
  bool CanSee(const app::actor::Character* target, const float point[3], float* distance, bool sneaking) const;
  bool IsLineBlocked(uint8_t* cache, const float point[3]) const;

  // Groups and territory.
  uint32_t AcquireAttackToken();
  void ReleaseAttackToken();
  bool IsSelfInTerritory();
  bool IsTargetInTerritory();

  // Queries.
  // Our own: a restart request from the controller's owner (an enemy group that put its
  // character back at its home point). It rides the suspended flag: the next update
  // restarts the graph from its root and runs no node that frame.
  void RequestRestart() { suspended = 1; }

  bool IsInPursuit() const { return mode == kModeCombat || mode == kModeCombatBeyondTerritory; }
  bool IsEngaged() const;
  // Our own: the controller has detected a character (its perception has raised its
  // alert above 0, the alert the character's alerted flag mirrors) or it is engaged. The
  // player's lock-on takes only enemies whose controller answers it.
  bool HasDetected() const { return alert > 0.0f; }
  bool IsDetectedOrEngaged() const { return HasDetected() || IsEngaged(); }
  // A mode change without the checks of EnterMode (tests and the group's callers).
  void ChangeModeInPlaceForTest(uint32_t new_mode) { ChangeModeInPlace(new_mode); }
  bool IsSearching() const { return mode == kModeSearch || mode == kModeReturn; }
  static bool IsPursuitModeValue(uint32_t value) { return value <= 3; }

  // Conditions and flows of the graphs (tables of the class).
  using ConditionFunction = uint32_t (*)(NonPlayableCharacterController& c, uint32_t node);
  using FlowFunction = uint32_t (*)(NonPlayableCharacterController& c, uint32_t node);
  static const ConditionFunction kConditionTable[BehaviorGraph::kConditionCount];
  static const FlowFunction kFlowTable[BehaviorGraph::kFlowCount];
  // Action commands: a start test run once when the node is entered and an execute
  // function run every frame until it reports the action finished. `args` is the node's
  // argument block (at least the row's size, checked at load) or null for none.
  using ActionStartFunction = bool (*)(NonPlayableCharacterController& c, const uint8_t* args);
  using ActionExecuteFunction = bool (*)(NonPlayableCharacterController& c, const uint8_t* args);
  struct ActionRow {
    ActionStartFunction start;  // null: passes
    ActionExecuteFunction execute;
  };
  static const ActionRow kActionTable[BehaviorGraph::kActionCount];

  // The action state's shared steps (npc_actions.cpp).
  bool IsAcceptingInput() const;
  // Passes once (action flag bit 4) and stays passed for the action.
  bool GroundedCheck() { return (action_flags & 16) != 0 || GroundedCheckNow(); }
  bool GroundedCheckNow();
  bool ReadyWait(bool grounded);
  void SyncActionTarget();
  uint32_t RandomCount(uint32_t min, uint32_t max);
  void NoteRefusal();
  // Attack input `input_bit` with the variant and a repeat count from [count_min,
  // count_max]; while the attack runs the attack state bit `state_bit` is held. With
  // `resend` the input bit and the count are written every frame until finished.
  bool AttackRequest(uint32_t input_bit, uint32_t variant, uint32_t count_min, uint32_t count_max,
                     uint32_t state_bit = 1, bool resend = false);
  // A hit request; the ActionTarget destination follows the target unless it holds a
  // picked point (`follow` false).
  bool HitRequest(uint32_t input_bit, uint32_t count_min, uint32_t count_max, uint8_t look, bool follow = true);
  bool LivingActionRequest(uint32_t living_hash, uint32_t sense_id, uint32_t duration);
  // Move to `destination` (stop distance r, frame window, path use, approach or move away,
  // strict: no direct fallback); true when finished.
  bool MoveTo(const float destination[3], float r, float min_time, float max_time, bool use_path, bool approach,
              bool strict);
  // Strafe toward (or away from) the target: the S rows' blocks.
  bool Strafe(const uint8_t* args, bool away);
  // Circle the target at a distance: the C rows' blocks; `amount` walk or run.
  bool Circle(const uint8_t* args, float amount);
  // A wall contact of the move part moves the action time to `end` (after the first
  // frame, or at once when `yaw` heads into the wall).
  void EndAtWall(float yaw, float end);
  // The start test of the attack rows: the attack position record `id` gives an aim
  // point on the target that the eye sees (`aim` gets it when not null).
  bool CheckAttackPosition(uint32_t id, bool skip, float aim[3] = nullptr);
  // Picks a destination among the ActionDataLocation points of a kind (cone > 0: only
  // those behind the character within the cone) into the ActionTarget component.
  bool PickLocationPoint(uint32_t kind_hash, bool direct, float cone);
  // The character's collision radius and height of its move part (radius: the body
  // radius without one).
  float MoveRadius() const;
  float MoveHeight() const;
  // A ray from `origin` along `delta` hits the controllers' collision world.
  bool RayHits(const float origin[3], const float delta[3], uint32_t include, uint32_t exclude) const;

  // Routes (npc_patrol.cpp).
  void ReleaseRoute();
  void AdvanceRoutePoint();
  // The route's point nearest to the character becomes the route point (none: unchanged).
  void TakeNearestRoutePoint();
  // The character stands farther than `reach` (flat) from its current route point; false
  // without a route or point.
  bool IsAwayFromRoutePoint(float reach) const;
  bool PatrolStep();
  bool TurnToHomeYaw(uint32_t turn_mode);
  void WalkRequest(float yaw);

  // Path steering (npc_path_steering.cpp).
  bool SteerTo(const float from[3], const float goal[3], bool direct, bool wide_area);
  bool NeedRepath(const float goal[3]);
  void NextPathPoint();
  bool FollowPathStep(bool run);
  bool IsStepClear(const float direction[3]);
  bool SteerToPoint(const float point[3], float look[3], bool wide_area);
  void WalkToPoint(const float point[3]);
  bool ReturnCheck(float frames, bool stay);
  bool PostCheck(float point[3], bool keep_going, bool direct);
  // The current route point, else the placement position.
  void PostPoint(float out[3]) const;
  // Hands both path requests back and clears the record.
  void ClearPathSteering();
  bool HasFoundPath() const { return path.handles[path.active] != nullptr && ActivePathFound(); }
  bool PathAtLastPoint() const { return path.handles[path.active] != nullptr && ActivePathAtLastPoint(); }
  bool ActivePathFound() const;
  bool ActivePathAtLastPoint() const;

  app::actor::Character* character() const { return character_; }
  // The character's command components (null while it has none). An actor keeps its
  // components for its life, so one found is remembered (npc_components.h).
  inline app::actor::ActorComponentForStandardAction* standard_action();
  inline app::actor::ActorComponentForAttackAction* attack_action();
  inline app::actor::ActorComponentForActionTarget* action_target();
  NonPlayableCharacterControllerGroup* group() const { return group_; }
  CharacterControlManager* manager() const { return manager_; }
  const BehaviorGraph& current_graph() const { return *current_graph_; }
  bool has_graph() const { return current_graph_ != nullptr && current_graph_->valid(); }
  uint32_t NextRandom();

  // State (public: the manager, the group pass and the graphs' functions read and write it).
  float clock = 0.0f;
  uint32_t territory_cache = 0;
  uint32_t mode = kModeNormal;
  float last_seen[3] = {kNoPosition, kNoPosition, kNoPosition};
  float nearest_area[4] = {};
  uint32_t remembered_state = 0;
  SenseParams senses[2];  // pursuit graph's, calm graph's
  const SenseParams* current_sense = nullptr;
  const SenseParams* override_sense = nullptr;
  SenseParams override_sense_record;
  PathSteering path;  // what a living action or stance sets as override
  float alert = 0.0f;
  float decay_wait = 0.0f;
  uint32_t highest_source = kNoSource;
  float alert_position[3] = {};
  uint32_t alert_priority = 0;
  PerceptionRecord perception;
  BehaviorGraph pursuit_graph, calm_graph;
  const BehaviorGraph* current_graph_ = nullptr;
  uint32_t pursuit_graph_id, calm_graph_id;
  uint32_t node = 0;
  ControllerKind kind;
  uint8_t suspended = 0;
  float step = 0.0f;
  uint32_t stop_flags = 0;
  uint32_t route_id;
  const void* route = nullptr;
  uint8_t route_point = 255;
  uint8_t route_direction = 0;  // 0 forward, 1 backward
  uint8_t leg_first_point = 255;
  uint8_t avoid_reversed = 0;  // the route was reversed to avoid a hidden character
  uint8_t avoid_side = 0;      // 1: it stood on the right of the facing
  float route_dot = 0.0f;
  uint8_t root_flags = 0;
  float timers[kTimerCount] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
  float target_aim_time = 0.0f;
  float action_time = 0.0f;
  uint8_t action_side = 0;
  uint8_t action_flags = 0;
  uint32_t saved_node = 0;
  uint32_t played_talks[2] = {0, 0};  // per graph: pursuit, calm
  uint32_t offered_talk = 0, partner_talk = 0;
  uint32_t talk_counter_seen = 0xFFFFFFFFu;
  uint32_t talk_state = 0;
  uint32_t talk_id = 0;
  uint8_t near_perceived = 0;
  uint32_t partner_id = 0;
  float look_hold = 0.0f;
  uint32_t hold_id = 0;
  // The id this controller answers to: its enemy group's record gives it at activation
  // (0 for controllers of no enemy group). An alarm of that id alerts it through the
  // group's hold id, and the alarm stays up while it pursues.
  uint32_t share_id = 0;
  ControllerListNode group_node;
  uint32_t perceived_id = 0;
  app::actor::Character* perceived = nullptr;
  uint8_t sight_lost = 0;
  uint8_t perceived_stealth = 0;
  uint8_t alerted = 0;  // mirrors alert > 0 for the character's readers
  uint32_t target_id = 0;
  app::actor::Character* target = nullptr;
  uint32_t self_id = 0;  // the character's actor id, registered at creation
  float player_priority = 0.0f;
  uint8_t flags_a = 0, flags_b = 0, flags_c = 0, flags_d = 0;
  // Manager bookkeeping: index in its list (-1 not yet added, -2 removed before).
  int32_t index = -1;
  std::atomic<uint8_t> destroy_queued{0};

 protected:
  // Steps 1-2 of the update: time step and target.
  void AdvanceClock();
  void ResolveTarget();
  void StepPriority();
  void FeedActionTarget();
  void SkipInterruptedAction(bool graph_switched, bool restart);
  bool RootGate();
  void ResetAlert();
  void SetBeyondTerritory(bool on);
  void ChangeModeInPlace(uint32_t new_mode);
  // The current sense record's hearing on the character's status: byte 34 set enables the
  // hearing group and gives its sphere (added at the character when it has none) the
  // hearing radius; clear disables the group.
  void ApplySense(const SenseParams& sense);

  CharacterControlManager* manager_;
  NonPlayableCharacterControllerGroup* group_;
  app::actor::Character* character_;
  uint64_t random_state_;
  app::actor::ActorComponentForStandardAction* standard_action_ = nullptr;
  app::actor::ActorComponentForAttackAction* attack_action_ = nullptr;
  app::actor::ActorComponentForActionTarget* action_target_ = nullptr;
  // The hearing last applied (the override record is rewritten in place, so a change of
  // record is also seen by its hearing).
  bool sense_applied_ = false;
  uint8_t applied_hearing_ = 0;
  float applied_hearing_radius_ = 0.0f;
};

}  // namespace app::game::action
