#pragma once
// The townspeople of the streamed chunks. Chunks hand their ".mblc" placements in and take
// them back; a group whose flags hold comes alive when the player enters its activation
// cylinder, its mobs spawn one every two frames with a crowd controller each, and they
// leave when the player walks away, when they stray 30 beyond the deactivation cylinder
// or when they fall. At most three bodies stay in view.
#include <cstdint>
#include <string_view>
#include <vector>

#include "effects_sound/service/id_name_index.h"
#include "engine/tick/tick_proxy.h"
#include "runtime/async/critical_section.h"

namespace app::actor {
class Character;
}
namespace app::system {
class Database;
}
namespace core {
class CameraManager;
class CollisionMeshWorld;
}
namespace zk {
class Layer;
}
namespace app::game::action {

class CharacterControlManager;
class NonPlayableCharacterController;
class NonPlayableCharacterControllerGroup;

inline constexpr uint32_t kMobPlacementMagic = 0x636C626Du;  // "mblc"
inline constexpr uint32_t kMobHeaderEntryId = 0x2FF35C64u;
inline constexpr uint32_t kMobGroupsEntryId = 0x82D991F8u;
inline constexpr uint32_t kMobRecordHeaderSize = 0x3C;
inline constexpr uint32_t kMobEntrySize = 40;
inline constexpr uint32_t kNoMobIndex = 0xFFFFFFFFu;

// Creates and discards the mobs' characters; the default builds `app::actor::MobCharacter`s
// in the given layer.
class MobCharacterFactory {
 public:
  virtual ~MobCharacterFactory() = default;
  virtual actor::Character* Create(std::string_view name, uint32_t name_hash, uint32_t character_id,
                                   uint8_t construction_byte, uint32_t index) = 0;
  // default is the game's answer: the game's characters report their own loaded bit.
  virtual bool IsLoaded(const actor::Character* character) const;
  // default is the game's answer: a character in a layer goes through the release queue.
  virtual void Discard(actor::Character* character);
};

class LayerMobCharacterFactory : public MobCharacterFactory {
 public:
  explicit LayerMobCharacterFactory(zk::Layer* layer) : layer_(layer) {}
  actor::Character* Create(std::string_view name, uint32_t name_hash, uint32_t character_id,
                           uint8_t construction_byte, uint32_t index) override;

 private:
  zk::Layer* layer_;
};

struct MobManagerServices {
  system::Database* database = nullptr;
  CharacterControlManager* control = nullptr;
  core::CameraManager* cameras = nullptr;
  MobCharacterFactory* factory = nullptr;
  // Mobs stand on the ground found here; bodies behind it count as hidden.
  core::CollisionMeshWorld* terrain = nullptr;
};

class MobManager;

struct MobWork {
  const uint8_t* entry = nullptr;  // inside the group's record copy
  actor::Character* character = nullptr;
  NonPlayableCharacterController* controller = nullptr;
  uint32_t index = kNoMobIndex;
  uint8_t delete_mark = 0;
  uint8_t in_body_list = 0;
};

class MobGroup {
 public:
  enum class List : uint8_t { kNone, kRegistered, kActivating, kActive };
  // `record` holds its entries (CheckMobGroupRecord).
  MobGroup(MobManager* manager, const uint8_t* record, uint32_t size, uint32_t group_id, const float offset[3]);
  ~MobGroup();
  MobGroup(const MobGroup&) = delete;
  MobGroup& operator=(const MobGroup&) = delete;

  uint32_t mob_count() const;
  const uint8_t* entry(uint32_t i) const { return record.data() + kMobRecordHeaderSize + kMobEntrySize * i; }
  bool AreFlagsSatisfied() const;
  // Recomputes the flag-satisfied flag when the Database's change counter moved.
  void RefreshFlags(uint32_t counter) {
    if (counter == flag_counter) return;
    flag_counter = counter;
    flags_satisfied = AreFlagsSatisfied() ? 1 : 0;
  }
  bool Inside(const float p[3], const float cylinder[2], float extra) const;
  bool StepSpawn();
  void Update();
  void ReleaseMobs(bool force);

  MobManager* manager;
  float offset[3];
  std::vector<uint8_t> record;
  uint32_t group_id;
  NonPlayableCharacterControllerGroup* controller_group = nullptr;
  uint32_t state = 0;
  std::vector<MobWork*> waiting, active, leaving;
  uint32_t spawn_step = 0;
  uint32_t references = 1;
  float time_scale = 1.0f;
  uint8_t mesh_draw = 0;
  uint8_t flags_satisfied = 0;
  uint32_t flag_counter = 0;
  List list = List::kNone;
  // Centre + offset and the two cylinders (radius, half-height), read every tick.
  float centre[3];
  float activation[2], deactivation[2];

 private:
  bool DeleteMob(MobWork* work, bool force);
};

// False unless the record holds its header and its N x 40 entries.
bool CheckMobGroupRecord(const uint8_t* record, uint64_t size);

class MobManager {
 public:
  static constexpr uint16_t kIndexCapacity = 300;
  static constexpr uint32_t kIndexCount = 256;
  static constexpr uint32_t kKeptBodies = 3;

  explicit MobManager(const MobManagerServices& services);
  ~MobManager();
  MobManager(const MobManager&) = delete;
  MobManager& operator=(const MobManager&) = delete;

  // False for a foreign image (magic, fewer than two entries, too many groups); records
  // that do not hold their entries are skipped.
  bool AddLocatedMobs(const void* image, uint64_t size, const float offset[3]);
  void RemoveLocatedMobs(const void* image, uint64_t size);
  // One tick; `frame_seconds` drives the two cool-downs.
  void Update(float frame_seconds);
  void SetPlayerPosition(const float p[3]);
  // The world's travel and respawn: the position taken even while the holds are set.
  void ForcePlayerPosition(const float p[3]);
  bool GetMobPosition(float out[3], uint32_t talk_event_id);

  uint32_t hold_mask = 0;
  float requested_time_scale = 1.0f;
  uint8_t requested_mesh_draw = 0;
  bool nothing_activating() const { return nothing_activating_ != 0; }
  bool IsSettled();

  // The groups' side (under the lock).
  const MobManagerServices& services() const { return services_; }
  const float* player_position() const { return player_; }
  bool TakeSpawnTurn();
  bool TakeDeletionTurn(bool force);
  uint32_t TakeIndex();
  void ReleaseIndex(uint32_t index);
  void AddBody(MobWork* work) { bodies_.push_back(work); }
  uint32_t flag_counter() const;

  // State for tests and diagnostics.
  MobGroup* FindGroup(uint32_t group_id);
  qor::async::CriticalSection& lock() { return lock_; }

 private:
  void Move(MobGroup* group, MobGroup::List to);
  std::vector<MobGroup*>& ListOf(MobGroup::List list);
  void ThinBodies();
  bool IsBodyHidden(const actor::Character* character) const;

  MobManagerServices services_;
  system::IdNameIndex index_;
  std::vector<MobGroup*> registered_, activating_, active_;
  float player_[3] = {0.0f, 0.0f, 0.0f};
  std::vector<MobWork*> bodies_;
  float spawn_cooldown_ = 0.0f;
  float deletion_cooldown_ = 0.0f;
  float applied_time_scale_ = 1.0f;
  uint8_t applied_mesh_draw_ = 0;
  uint32_t index_bits_[8] = {};
  qor::async::CriticalSection lock_{4000};
  uint8_t nothing_activating_ = 0;
};

namespace ticker {

class MobManagementTicker : public zk::TickProxy {
 public:
  static constexpr const char* kName = "MobManage(System)";
  static constexpr uint32_t kPhase = 2;
  explicit MobManagementTicker(MobManager* manager) : zk::TickProxy(kName, kPhase), manager_(manager) {}
  void Tick(const zk::TickArgument& argument) override { manager_->Update(argument.time_step); }

 private:
  MobManager* manager_;
};

}  // namespace ticker
}  // namespace app::game::action
