#pragma once
// The enemy groups of one running game. Chunks hand their ".enlc" placements in and take
// them back; the tick moves each group through four lists as the player comes and goes
// (registered -> standby when linked, chosen and its flags hold; standby -> activating
// inside its activation cylinder; activating -> active once its members spawned; active ->
// standby when it released them) and creates at most two characters per tick. Fallen
// members with a defeat event pause the game for a cut scene or a talk; while those
// events run, the tick serves only its queues.
#include <atomic>
#include <cstdint>
#include <string_view>
#include <vector>

#include "effects_sound/service/id_name_index.h"
#include "engine/tick/tick_proxy.h"
#include "runtime/async/critical_section.h"
#include "world/enemies/enemy_group.h"

namespace app::system {
class Database;
class EffectService;
class GameSceneManager;
class MoveRouteRegistry;
}  // namespace app::system
namespace app::game {
class LocationPointSlots;
}
namespace core {
class CameraManager;
class CollisionMeshWorld;
class Entity;
}
namespace zk {
class Layer;
}
namespace app::game::action {

class BattleTalkConditionRegistry;
class CharacterControlManager;

// Creates and discards the members' characters. The default builds an
// `app::actor::EnemyCharacter` in the given layer; tests put their own in its place.
class EnemyCharacterFactory {
 public:
  virtual ~EnemyCharacterFactory() = default;
  virtual actor::Character* Create(std::string_view name, uint32_t name_hash, uint32_t character_id, int32_t index,
                                   uint32_t group_id, uint8_t construction_byte, uint32_t construction_flag) = 0;
  // default is the game's answer: the game's characters report their own loaded bit.
  virtual bool IsLoaded(const actor::Character* character) const;
  // default is the game's answer: a character in a layer goes through the release queue.
  virtual void Discard(actor::Character* character);
};

class LayerEnemyCharacterFactory : public EnemyCharacterFactory {
 public:
  explicit LayerEnemyCharacterFactory(zk::Layer* layer) : layer_(layer) {}
  actor::Character* Create(std::string_view name, uint32_t name_hash, uint32_t character_id, int32_t index,
                           uint32_t group_id, uint8_t construction_byte, uint32_t construction_flag) override;

 private:
  zk::Layer* layer_;
};

// What the manager reads of the running game; any of them may be null.
struct EnemyManagerServices {
  system::Database* database = nullptr;
  CharacterControlManager* control = nullptr;
  system::MoveRouteRegistry* routes = nullptr;
  core::CameraManager* cameras = nullptr;
  EnemyCharacterFactory* factory = nullptr;
  // Pauses for the defeat events; without one a pause is granted and released at once.
  system::GameSceneManager* scenes = nullptr;
  // Where the members' battle-talk conditions are registered (records from the
  // database); asked each time, as the registry may go before the manager. Null: none.
  BattleTalkConditionRegistry* (*battle_talks)(void* context) = nullptr;
  // Plays the effect of a member put back at its home point. Null: none is played.
  system::EffectService* effects = nullptr;
  // Placed members stand on the ground found here; spawn points behind it count as hidden.
  core::CollisionMeshWorld* terrain = nullptr;
  // The stage's location points, where cut-scene defeat events play.
  game::LocationPointSlots* location_points = nullptr;
  // Told once when a located group and its linked children have all died (the missions).
  void (*on_group_annihilated)(void* context, uint32_t group_id) = nullptr;
  // Posts a world notification (kinds 64 and 128) whose payload is the group id; the
  // world's handler re-enters the manager on this thread. Null: nothing is posted.
  void (*post_notification)(void* context, uint32_t kind, uint32_t group_id) = nullptr;
  // The player character, null while there is none. Null: the control manager's.
  actor::Character* (*player)(void* context) = nullptr;
  // False while the world's fast travel runs: no defeat event starts. Null: true.
  bool (*may_start_event)(void* context) = nullptr;
  void* context = nullptr;
};

// A fallen member's defeat event, queued by its group's update.
struct EnemyEvent {
  static constexpr uint32_t kTalk = 2, kCutScene = 3;
  EnemyWorkData* work = nullptr;
  EnemyGroup* group = nullptr;
  uint32_t kind = 0;
  float position[3] = {0.0f, 0.0f, 0.0f};
  float yaw = 0.0f;
  uint8_t left_area = 0;
};

class EnemyManager {
 public:
  static constexpr uint32_t kWatchSlots = 32;
  static constexpr uint32_t kMaxGroupDeletionsPerTick = 5;
  static constexpr uint32_t kMaxSpawnsPerTick = 2;
  static constexpr uint32_t kKeptBodies = 3;
  static constexpr uint16_t kIndexCapacity = 600;
  // Defeat events.
  static constexpr uint32_t kEventIdle = 10;
  static constexpr uint32_t kEventPauseId = 0x6DB2F3E9u;
  static constexpr uint32_t kCutSceneIdle = 4, kTalkIdle = 3;

  explicit EnemyManager(const EnemyManagerServices& services);
  ~EnemyManager();
  EnemyManager(const EnemyManager&) = delete;
  EnemyManager& operator=(const EnemyManager&) = delete;

  // A chunk's placement file at its offset. False for a null or foreign image; records
  // that do not fit their entries are skipped and the rest taken.
  bool AddLocatedGroups(const void* image, uint64_t size, const float offset[3]);
  void RemoveLocatedGroups(const void* image, uint64_t size);

  void Update(float seconds);

  bool GetGroupPosition(float out[3], uint32_t group_id);
  void Annihilate(const float position[3], float radius, float height);
  void LinkReinforcementGroup(uint32_t group_id);
  void RequestBodyClear(uint32_t group_id);
  void CountRemainingEnemies(uint32_t* count);
  uint32_t CountPresentMembers();
  // Under the group lock: the entity is the character of a waiting or active member of an
  // active group (the members CountPresentMembers counts). Only compared, never read.
  bool IsPresentMember(const core::Entity* entity);
  void SuspendMembers(uint16_t reasons);
  void ResumeMembers(uint16_t reasons);

  // The action world's writes.
  void SetPlayerPosition(const float p[3]);
  // The world's travel and respawn: the position taken even while the holds are set.
  void ForcePlayerPosition(const float p[3]);
  // The game installs none: the action world hands the services to the constructor.
  void SetServices(const EnemyManagerServices& services) { services_ = services; }
  uint32_t hold_mask_a = 0;
  uint32_t hold_mask_b = 0;
  float requested_time_scale = 1.0f;
  uint8_t requested_mesh_draw = 0;
  uint8_t flag_recheck_request = 0;

  // The last tick found no group spawning.
  bool nothing_activating() const { return nothing_activating_ != 0; }
  // The action world's readiness test: a tick found no group spawning, or the manager
  // holds no group a tick could activate.
  bool IsSettled();
  // The last tick had a group spawning under forced annihilation, an annihilation not yet
  // handled or members to retire (or Annihilate ran since): the event scripts' wait on
  // enemies (wait mode 23) holds while it is set.
  bool busy() const { return busy_.load(std::memory_order_acquire) != 0; }
  bool any_group_engaged() const { return any_engaged_ != 0; }
  uint32_t event_state() const { return event_state_.load(std::memory_order_acquire); }
  uint32_t queued_event_count();

  // State for tests and diagnostics.
  EnemyGroup* FindGroup(uint32_t group_id);
  uint32_t list_size(EnemyListKind kind);
  uint64_t character_index_mask() const { return index_mask_; }
  uint32_t spawn_queue_size() const { return static_cast<uint32_t>(spawn_queue_.size()); }
  EnemyWorkData* watched(uint32_t slot) const { return slot < kWatchSlots ? watch_[slot] : nullptr; }
  // Under the member lock: the character of the first watched member whose controller
  // pursues (modes 0 and 2), null when none; `battle_cue` (when given) receives its
  // enemy's battle cue, read under the same lock (0 when none).
  actor::Character* FindAlertedWatchedEnemy(uint32_t* battle_cue = nullptr);
  // Under the member lock: among the watched members whose controller is in a pursuit
  // mode (0-3) and whose character has a status, the character with the largest of its
  // two counters; the first slot wins ties and a value of 0 never wins. Null when none.
  actor::Character* FindLeadingAwareEnemy();
  const float* player_position() const { return player_; }
  const EnemyManagerServices& services() const { return services_; }
  qor::async::CriticalSection& group_lock() { return group_lock_; }
  actor::Character* player_character() const;

  // The groups' side (called under the group lock).
  void QueueSpawn(EnemyWorkData* work);
  void QueueRetire(EnemyWorkData* work);
  uint32_t AddWatchedMember(EnemyWorkData* work);
  void ClearWatchedMember(EnemyWorkData* work);
  void AddBody(EnemyWorkData* work) { bodies_.push_back(work); }
  bool IsInList(const EnemyGroup* group, EnemyListKind kind) const { return group->list == kind; }
  uint32_t flag_counter() const;
  // Posts a reinforce order (kind 64) or an addition order (kind 128) for the group.
  void PostOrder(uint32_t kind, uint32_t group_id);
  void QueueCutSceneEvent(EnemyWorkData* work, EnemyGroup* group, const float position[3], float yaw);
  void QueueTalkEvent(EnemyWorkData* work, EnemyGroup* group, bool left_area);
  // Forgets the queued events of a released member or a deleted group.
  void DropEventsOf(const EnemyWorkData* work, const EnemyGroup* group);

 private:
  std::vector<EnemyGroup*>& ListOf(EnemyListKind kind);
  void MoveTo(EnemyGroup* group, EnemyListKind kind);
  void Unlink(EnemyGroup* group);
  void DeleteGroup(EnemyGroup* group);
  void SpawnEnemy(EnemyWorkData* work);
  void PromoteRegisteredGroups();
  bool ShouldActivate(const EnemyGroup* group) const;
  void ApplyTimeScaleAndMeshDraw();
  void ThinBodies();
  void UpdateEvents();
  bool StepCutSceneEvent();
  bool StepTalkEvent();
  void EndEvent(bool retire);
  static bool OnPauseGranted(uint32_t id, void* owner, uint32_t* kind);
  static void OnPauseReleased(uint32_t id, uint64_t argument);

  EnemyManagerServices services_;
  qor::async::CriticalSection group_lock_{4000};
  qor::async::CriticalSection member_lock_{4000};
  system::IdNameIndex index_;
  std::vector<EnemyGroup*> released_, registered_, standby_, activating_, active_;
  std::vector<EnemyWorkData*> retire_, spawn_queue_, bodies_;
  EnemyWorkData* watch_[kWatchSlots] = {};
  uint64_t index_mask_ = 0;
  float player_[3] = {0.0f, 0.0f, 0.0f};
  float applied_time_scale_ = 1.0f;
  uint8_t applied_mesh_draw_ = 0;
  uint32_t flag_snapshot_ = 0;
  uint8_t reevaluate_ = 0;
  uint8_t nothing_activating_ = 0;
  uint8_t any_engaged_ = 0;
  std::atomic<uint8_t> busy_{0};
  // Written by the pause callbacks on the scene manager's thread.
  std::atomic<uint32_t> event_state_{kEventIdle};
  std::vector<EnemyEvent*> events_;
  void* cut_scene_script_ = nullptr;
  uint32_t cut_scene_step_ = kCutSceneIdle;
  uint32_t talk_step_ = kTalkIdle;
};

namespace ticker {

// Runs the manager each tick after the stage and the character control, then hands the
// any-group-engaged flag to the player character once it has loaded.
class EnemyManagementTicker : public zk::TickProxy {
 public:
  static constexpr const char* kName = "EnemyManage(System)";
  static constexpr uint32_t kPhase = 2;
  EnemyManagementTicker(EnemyManager* manager, actor::Character* (*player)(void*), void* context)
      : zk::TickProxy(kName, kPhase), manager_(manager), player_(player), context_(context) {}
  void Tick(const zk::TickArgument& argument) override;

 private:
  EnemyManager* manager_;
  actor::Character* (*player_)(void*);
  void* context_;
};

}  // namespace ticker
}  // namespace app::game::action
