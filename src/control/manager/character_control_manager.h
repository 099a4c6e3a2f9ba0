#pragma once
// Owns every character controller of one running game: the player control block, the
// fellow's controller, the NPC controllers of the enemy and crowd managers with their
// groups, and the photo-mode block. Creation and destruction may be requested from any
// thread; requests are queued on lock-free lists and take effect at the start of the
// next tick of "CharacterControl(Management)" (tick phase 2), which then runs, in a
// fixed order, the photo step, the character event orders, the player's step, the group
// pass and every NPC controller's perception and update as two parallel loops.
//
// World notifications come through AcceptsNotification / OnNotification: the action
// world's observer hands them on with the payloads of control_notifications.h.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "control/manager/character_event_order.h"
#include "control/manager/control_notifications.h"
#include "control/manager/photo_mode_control.h"
#include "control/manager/player_control.h"
#include "control/manager/player_hit_feedback.h"
#include "control/npc/npc_controller.h"
#include "engine/tick/tick_proxy.h"
#include "runtime/async/atomic_list.h"
#include "runtime/async/critical_section.h"

namespace zk {
class TickProxyTray;
}
namespace core {
class CameraManager;
class CollisionMeshWorld;
}  // namespace core
namespace app::system {
class Database;
}
namespace app::actor {
class Actor;
class Character;
class CharacterComponentForLookatIKFace;
}  // namespace app::actor

namespace app::game::action {

class FellowCharacterController;

// Where the controllers' records come from: the database by default; tests give records
// they wrote. Our own seam.
class ControllerRecordSource {
 public:
  virtual ~ControllerRecordSource() = default;
  virtual app::system::ParamView PursuitGraph(uint32_t id) const = 0;
  virtual app::system::ParamView CalmGraph(uint32_t id) const = 0;
  virtual app::system::ParamView FellowGraph(uint32_t id) const = 0;
  virtual app::system::ParamView SenseParam(uint32_t id) const = 0;
  virtual ControllerGameValues GameValues() const = 0;
};
// The database's tables (null: no records, default values).
std::unique_ptr<ControllerRecordSource> MakeDatabaseRecordSource(const app::system::Database* database);

class CharacterControlManager {
 public:
  static constexpr uint32_t kSuspendBlocking = 0x1;
  static constexpr uint32_t kSuspendState = 0x10000;
  static constexpr uint32_t kSuspendLoading = 0x20000;
  static constexpr uint32_t kSuspendPhoto = 0x40000000;
  static constexpr uint32_t kSuspendNotStarted = 0x80000000;
  static constexpr uint32_t kTargetKindBits = 0x30003;
  static constexpr uint32_t kNpcKindBits = 0x30000;
  // The in-fog bit of a character's control flags.
  static constexpr uint32_t kInFogBit = 1u << 1;

  class BehaviorTicker : public zk::TickProxy {
   public:
    static const zk::TypeTag kTypeTag;
    static constexpr const char* kName = "CharacterControl(Management)";
    static constexpr uint32_t kPhase = 2;
    explicit BehaviorTicker(CharacterControlManager* manager) : zk::TickProxy(kName, kPhase), manager_(manager) {}
    bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || zk::TickProxy::IsA(tag); }
    void Tick(const zk::TickArgument& argument) override;

   private:
    CharacterControlManager* manager_;
  };

  // `tray` (may be null) takes the ticker, which is also listed with the world's layer
  // through the control world hooks; `cameras` (may be null) the photo camera; `records`
  // (null: the database's) the graphs and senses.
  CharacterControlManager(zk::TickProxyTray* tray, core::CameraManager* cameras, app::system::Database* database,
                          std::unique_ptr<ControllerRecordSource> records = nullptr);
  ~CharacterControlManager();
  CharacterControlManager(const CharacterControlManager&) = delete;
  CharacterControlManager& operator=(const CharacterControlManager&) = delete;

  // World notifications.
  bool AcceptsNotification(uint32_t kind) const;
  void OnNotification(uint32_t kind, const void* payload);

  // Requests (any thread).
  NonPlayableCharacterController* CreateController(NonPlayableCharacterControllerGroup* group,
                                                   app::actor::Character* character, const ControllerCreation& values);
  NonPlayableCharacterControllerGroup* CreateControllerGroup(uint8_t token_limit);
  void DestroyController(NonPlayableCharacterController* controller);
  void DestroyControllerGroup(NonPlayableCharacterControllerGroup* group);
  void CreateFellowController(app::actor::Character* fellow, uint32_t pursuit_graph_id);
  // Counts one pending creation: at the next tick every controller binds its move route
  // again. The move routes' hand-over calls it, so that a controller created before its
  // route's chunk arrived finds the route.
  void CountPendingCreation() { pending_creations_.fetch_add(1, std::memory_order_acq_rel); }
  void DestroyFellowController();
  void SuspendFellowController();

  // Talks.
  void BeginTalkControl(const uint32_t* ids, uint32_t count, bool freeze);
  void EndTalkControl(const uint32_t* ids, uint32_t count, bool freeze);
  void SetTalkCharacterState(uint32_t talk_character_id, uint32_t state_hash);
  void ClearTalkMotions();
  // Under the controller lock: the talk character's (or the player's, for its actor id)
  // living-action motion key, its expression key with the changed flag, and every
  // character's expression key back to 0.
  void SetTalkMotion(uint32_t talk_character_id, uint32_t motion_key);
  void SetTalkExpression(uint32_t talk_character_id, uint32_t expression_key);
  void ClearTalkExpressions();
  app::actor::Character* FindTalkCharacter(uint32_t talk_character_id);
  // Calls `visit` with the talk character found (or null) under the controller lock.
  template <class F>
  void VisitTalkCharacter(uint32_t talk_character_id, F&& visit) {
    qor::async::ScopedCriticalSection hold(controller_lock_);
    visit(FindTalkCharacter(talk_character_id));
  }
  static app::actor::CharacterComponentForLookatIKFace* GetLookatIKFaceComponent(const app::actor::Actor* actor);
  // The actor of a notification's actor id, null when none.
  static app::actor::Actor* FindEventActor(uint32_t actor_id);
  bool IsPlayerActionSetReady() const;
  // The alarm gimmick's question; the manager answers it through the gimmicks' control
  // link, installed for its life (the last manager made holds it).
  bool IsAnyControllerAlerted(uint32_t alarm_id);

  void ReleaseTicker();
  void UpdateBehavior(float frame_seconds);

  // The action world's writes.
  void SetSuspendBits(uint32_t bits, bool on);
  uint32_t suspension_mask() const { return suspension_.load(std::memory_order_acquire); }
  // The player's actor and the playable character the step drives (null: the actor has no
  // hero side). The tick binds its hero view to the character while the id names it.
  void SetPlayer(uint32_t actor_id, app::actor::PlayableCharacter* hero);
  // Takes the player back (before its character is discarded): no player from the next tick.
  void WithdrawPlayer() { SetPlayer(0, nullptr); }
  void SetCollisionWorld(core::CollisionMeshWorld* world) { collision_world_ = world; }

  // What the controllers read.
  app::actor::Character* player_character() const { return player_character_; }
  uint32_t player_actor_id() const { return player_actor_id_.load(std::memory_order_acquire); }
  uint32_t controller_count() const { return static_cast<uint32_t>(controllers_.size()); }
  NonPlayableCharacterController* controller(uint32_t i) const { return controllers_[i]; }
  uint32_t group_count() const { return static_cast<uint32_t>(groups_.size()); }
  NonPlayableCharacterControllerGroup* group(uint32_t i) const { return groups_[i]; }
  FellowCharacterController* fellow() const { return fellow_; }
  const ControllerGameValues& game_values() const { return values_; }
  const ControllerRecordSource& records() const { return *records_; }
  // The world the controllers' rays read: the one set, else the terrain collision world
  // (null while none exists: no ray hits).
  core::CollisionMeshWorld* collision_world() const;
  float frame_seconds() const { return frame_seconds_; }

  PlayerControl& player_control() { return player_control_; }
  PhotoModeControl& photo_mode() { return photo_; }
  // The gimmick markers the minimap screen reads. The list is our own home for them:
  // nothing in the game adds markers yet, so the minimap shows none.
  struct MinimapGimmick {
    float x = 0.0f, y = 0.0f, direction = 0.0f;
    uint32_t id = 0;
  };
  std::vector<MinimapGimmick>& minimap_gimmicks() { return minimap_gimmicks_; }
  // Where the player arrives on the sky stage the game scripts sent it to. Our own home
  // for the point: nothing reads it yet.
  float sky_position[3] = {};
  CharacterEventOrder& event_order() { return event_; }
  BehaviorTicker* ticker() const { return ticker_.get(); }
  bool detected_outside_fog() const { return detected_outside_fog_ != 0; }
  uint8_t group_fighting() const { return group_fighting_; }
  uint32_t fighter_actor_id() const { return fighter_actor_id_; }
  NonPlayableCharacterController* talk_candidate() const { return talk_candidate_; }
  uint32_t union_actor_id() const { return union_actor_; }
  // This frame's target list as the player's step saw it.
  PlayerTargetList frame_targets() const {
    return PlayerTargetList{frame_targets_.data(), static_cast<uint32_t>(frame_targets_.size())};
  }
  // Workers of the parallel loops (0: the task system's).
  void SetLoopWorkers(uint32_t workers) { loop_workers_ = workers; }

 private:
  template <class T>
  void ApplyRemovals(qor::async::AtomicList& queue, std::vector<T*>& list);
  template <class T>
  void ApplyAdditions(qor::async::AtomicList& queue, std::vector<T*>& list, bool controllers);
  template <class T>
  static void DrainQueue(qor::async::AtomicList& queue, bool delete_unlisted);
  void RunLoop(std::vector<NonPlayableCharacterController*>& items, bool perceive);
  void ApplyFog(app::actor::Character* c, bool inside);
  // The listed controller driving `character`, null when none does (the tick's thread).
  NonPlayableCharacterController* ControllerOf(const app::actor::Character* character) const;
  void StepTalkCandidate(NonPlayableCharacterController* candidate, bool removed_candidate);

  std::atomic<uint32_t> suspension_{kSuspendNotStarted};
  std::unique_ptr<BehaviorTicker> ticker_;
  class AlarmLink;
  std::unique_ptr<AlarmLink> alarm_link_;
  std::unique_ptr<PlayerHitFeedback> hit_feedback_;
  PlayerControl player_control_;
  // Written by the action world, read by the tick.
  std::atomic<uint32_t> player_actor_id_{0};
  std::atomic<app::actor::PlayableCharacter*> player_given_{nullptr};
  PlayerHero hero_;  // the tick's view of the given character
  app::actor::Character* player_character_ = nullptr;
  uint8_t group_fighting_ = 0;
  uint32_t fighter_profile_ = 0;
  uint32_t fighter_actor_id_ = 0;
  std::atomic<uint8_t> player_changed_{0};
  FellowCharacterController* fellow_ = nullptr;
  qor::async::AtomicList group_add_, group_remove_;
  std::vector<NonPlayableCharacterControllerGroup*> groups_;
  qor::async::AtomicList controller_add_, controller_remove_;
  std::vector<NonPlayableCharacterController*> controllers_;
  std::atomic<uint32_t> pending_creations_{0};
  uint32_t last_talk_counter_ = 0;
  qor::async::CriticalSection target_lock_{4000};
  std::vector<uint32_t> targets_;  // actor ids, in arrival order
  float fog_[4] = {0, 0, 0, 0};
  uint8_t detected_outside_fog_ = 0;
  std::atomic<uint32_t> pending_hold_id_{0};
  NonPlayableCharacterController* talk_candidate_ = nullptr;
  bool talk_removed_ = false;
  uint32_t talk_event_id_ = 0;
  uint32_t talk_id_ = 0;
  CharacterEventOrder event_;
  uint32_t union_actor_ = 0;
  float union_radius_ = 0.0f;
  qor::async::CriticalSection controller_lock_{4000};
  PhotoModeControl photo_;
  std::vector<MinimapGimmick> minimap_gimmicks_;
  std::unique_ptr<ControllerRecordSource> records_;
  core::CameraManager* cameras_ = nullptr;  // the talk characters' reference without a player
  ControllerGameValues values_;
  core::CollisionMeshWorld* collision_world_ = nullptr;
  float frame_seconds_ = 1.0f / 60.0f;
  uint32_t loop_workers_ = 0;
  std::vector<NonPlayableCharacterController*> active_;
  std::vector<LockOnCandidate> frame_targets_;
};

// The fellow's controller: one graph, no group; it pursues the nearest living enemy or
// crowd character of the manager's controllers.
class FellowCharacterController : public NonPlayableCharacterController {
 public:
  FellowCharacterController(CharacterControlManager* manager, app::actor::Character* fellow, uint32_t graph_id,
                            app::system::ParamView graph);
  void Update() override;
  void SetTargetFromManager() override;
  uint32_t ChooseTargetId() override;
};

}  // namespace app::game::action
