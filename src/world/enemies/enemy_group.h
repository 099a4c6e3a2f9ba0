#pragma once
// One enemy group built from a placement record: its own translated copy of the record,
// its members' works in three lists (waiting to be activated, active, down), the spawn
// steps that create and activate them, and the per-tick update that retires fallen
// members, revives them up to the record's reinforcement count and releases the group
// when the player walks away. A located group stands at its place and owns the NPC
// controller group of its members; a child group joins a located group when a
// reinforce order links it.
#include <cstdint>
#include <vector>

#include "world/enemies/enemy_placement.h"

namespace app::actor {
class Character;
}
namespace app::game::action {

class EnemyManager;
class EnemyLocateGroup;
class NonPlayableCharacterController;
class NonPlayableCharacterControllerGroup;

// Which of the manager's lists holds a group.
enum class EnemyListKind : uint8_t { kNone, kRegistered, kStandby, kActivating, kActive, kReleased };

struct EnemyWorkData {
  static constexpr uint32_t kNoWatchSlot = 0xFFFFFFFFu;
  // Played where a member removed from play comes back, and the state a finished
  // member's body restarts in there.
  static constexpr uint32_t kReturnEffect = 0x39FEA5FBu;
  static constexpr uint32_t kFinishedReturnState = 0x1FB22B33u;
  const uint8_t* member = nullptr;  // inside the group's record copy
  actor::Character* character = nullptr;
  NonPlayableCharacterController* controller = nullptr;
  uint32_t character_id = 0;
  uint32_t group_id = 0;
  uint32_t watch_slot = kNoWatchSlot;
  int32_t character_index = -1;
  float return_timer = 0.0f;
  uint16_t member_index = 0;
  uint8_t remove_mark = 0;
  uint8_t order_sent = 0;
  uint8_t revival = 0;
  uint8_t engaged = 0;
  uint8_t death_counted = 0;
  uint8_t defeat_recorded = 0;  // its defeat is in the Database's records (once a work)
  uint8_t event_queued = 0;  // its defeat event waits in the manager's queue
};

// A stage location point near the group: where its cut-scene defeat events play.
struct EnemyLocationPoint {
  float x, y, z, yaw;
};

class EnemyGroup {
 public:
  // `record` is checked (CheckEnemyGroupRecord) and `size` bytes long; the group keeps a
  // translated copy.
  EnemyGroup(EnemyManager* manager, const uint8_t* record, uint32_t size, const EnemyRecordLayout& layout,
             uint32_t group_id, const float offset[3], bool child);
  virtual ~EnemyGroup();
  EnemyGroup(const EnemyGroup&) = delete;
  EnemyGroup& operator=(const EnemyGroup&) = delete;

  virtual void Reset() { state = 0; }
  virtual void Update(float seconds);

  // Spawn steps 0-3; true once every member's character loaded and was activated.
  bool StepSpawn();
  bool AreFlagsSatisfied() const;
  // Recomputes the flag-satisfied flag when the Database's change counter moved.
  void RefreshFlags(uint32_t counter) {
    if (counter == flag_counter) return;
    flag_counter = counter;
    flags_satisfied = AreFlagsSatisfied() ? 1 : 0;
  }
  // Both bounds pass on equality. Inline: the tick tests every standby group.
  bool IsInsideActivation(const float p[3], float extra_radius = 0.0f, float extra_height = 0.0f) const {
    return InsideOwnCylinder(p, activation[0] + extra_radius, activation[1] + extra_height);
  }
  bool IsInsideDeactivation(const float p[3]) const { return InsideOwnCylinder(p, deactivation[0], deactivation[1]); }
  bool IsInsideArea(const float p[3], float extra) const;
  bool ShouldDeactivate() const;
  void ReleaseAllMembers();
  void ForEachCharacter(bool include_waiting, void (*visit)(actor::Character*, void*), void* context) const;
  uint32_t MemberCount() const { return layout.member_count; }
  uint32_t ReinforcementCount() const { return layout.reinforcement_count; }
  uint32_t parent_id() const { return RecordU32(record.data(), enemy_record::kParentId); }
  const uint8_t* member_record(uint32_t i) const { return record.data() + layout.members + kEnemyMemberSize * i; }
  const uint8_t* record_data() const { return record.data(); }
  void ChooseSpawnPoint(float out[3]) const;
  // Moves a fallen member to the down list (its body stays unless it left the area) and
  // grants its reward unless the annihilation is forced; the defeat events call it too.
  // It records nothing: a defeat is recorded where the member's death is counted.
  void RetireMember(EnemyWorkData* work, bool left_area);

  EnemyManager* manager;
  EnemyListKind list = EnemyListKind::kNone;
  EnemyGroup* located = nullptr;
  std::vector<uint8_t> record;
  EnemyRecordLayout layout;
  float offset[3];
  uint32_t group_id;
  std::vector<EnemyWorkData*> waiting, active, down;
  std::vector<uint16_t> revive_queue;
  // Collected at the first cut-scene event that finds any.
  std::vector<EnemyLocationPoint> location_points;
  uint32_t state = 0;
  uint32_t spawn_step = 0;
  float addition_timer = 0.0f;
  float time_scale = 1.0f;
  uint16_t references = 1;
  uint16_t free_slots = 0, total = 0, gone = 0, dead = 0, reinforcements_spawned = 0;
  uint8_t next_addition = 0, key_members = 0, key_members_gone = 0;
  uint8_t child = 0, mesh_draw = 0, linked = 0, chosen = 0, annihilation_handled = 0, forced_annihilation = 0,
          mission_reported = 0, engaged = 0, body_clear = 0;
  uint8_t flags_satisfied = 0;
  uint32_t flag_counter = 0;
  // The translated centre and both cylinders (radius, half-height), read every tick.
  float centre[3];
  float activation[2], deactivation[2];

 protected:
  bool InsideOwnCylinder(const float p[3], float radius, float half_height) const {
    const float dy = p[1] - centre[1];
    if (dy > half_height || -dy > half_height) return false;
    const float dx = p[0] - centre[0], dz = p[2] - centre[2];
    return dx * dx + dz * dz <= radius * radius;
  }
  void UpdateMembers(float seconds);
  // `removed`: the character is out of play (disable reason 32).
  bool IsMemberFinished(EnemyWorkData* work, bool* left_area, bool* removed);
  void QueueDefeatEvent(EnemyWorkData* work, uint32_t kind, bool left_area);
  // The Database's defeat record of the member and its run-log line, once a work.
  void RecordDefeat(EnemyWorkData* work);
  void CollectLocationPoints();
  void UpdateReturningMember(float seconds, EnemyWorkData* work, uint32_t state, bool removed);
  void ReleaseMember(EnemyWorkData* work);
  void UpdateReinforcements();
  void UpdateAdditions();
  EnemyWorkData* CreateMemberWork(uint16_t index, bool revival);
  void ActivateMember(EnemyWorkData* work, bool first_spawn);
  void PlaceMember(EnemyWorkData* work);
  EnemyLocateGroup* located_group() const;
};

class EnemyLocateGroup : public EnemyGroup {
 public:
  EnemyLocateGroup(EnemyManager* manager, const uint8_t* record, uint32_t size, const EnemyRecordLayout& layout,
                   uint32_t group_id, const float offset[3]);
  ~EnemyLocateGroup() override;
  void Reset() override;
  void Update(float seconds) override;
  void OnGroupAnnihilated();

  NonPlayableCharacterControllerGroup* controller_group = nullptr;
  std::vector<EnemyGroup*> children;
  uint16_t sum_total = 0, sum_gone = 0, sum_dead = 0;
  uint8_t sum_key = 0, sum_key_gone = 0;
};

}  // namespace app::game::action
