#pragma once
// The one actor class of every placed stage object (switches, locks, alarms, turrets,
// effect emitters, breakables, reward boxes). What a gimmick is comes from data: its type
// record in "stage_gimmick_base_param", its archives and their settings, and its state
// machine, which drives it through the commands, conditions and events of the category
// "gimmick". Its loading runs as a loading job in steps paced by its load group.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "actors/actor.h"
#include "characters/loading_job.h"
#include "engine/assets/asset_base.h"
#include "engine/field/field_item.h"
#include "runtime/archive/archive_reader.h"
#include "runtime/math/math_types.h"
#include "runtime/name_hash.h"
#include "stage/gimmicks/gimmick_load_group.h"
#include "stage/gimmicks/gimmick_status.h"

namespace app::system {
class Database;
}
namespace core {
class EntityFigureMesh;
}
namespace zk {
class CollisionShapeMesh;
class Mesh;
class StaticCollision;
}  // namespace zk

namespace app::actor {

class ActorClingCollision;
struct CollisionMeshItem;
class GimmickComponentForAccessLock;
class GimmickComponentForAlwaysEffector;
class GimmickComponentForSwitchControl;
class GimmickComponentForSwitchControlTarget;
class GimmickComponentForTurret;
class GimmickComponentForAlarm;

struct GimmickSpawnData {
  std::vector<GimmickStateBlock*> groups;  // the locator state blocks it joins
  uint32_t placement_id = 0;
  uint32_t type_id = 0;
  uint32_t mission_gimmick_id = 0;
  float position[3] = {};
  float angles[3] = {};
  float scale[3] = {1.0f, 1.0f, 1.0f};
  float bounds_min[3] = {};
  float bounds_max[3] = {};
  uint32_t game_flag_ids[3] = {};
  uint32_t reward_id = 0;
  uint8_t variant = 0;
  uint8_t stencil_mark = 0;
  const void* extra = nullptr;
  uint32_t extra_size = 0;
  // An owned copy of the extra block, used instead of `extra` when not empty: a stored
  // placement may outlive the file of the chunk that listed it first.
  std::vector<uint8_t> extra_copy;
};

namespace GimmickCategory {
inline constexpr uint32_t kGimmick = qor::util::NameHashConst("gimmick");
inline constexpr uint32_t kTurret = qor::util::NameHashConst("turret");
}  // namespace GimmickCategory

class Gimmick final : public Actor, public app::LoadingJob::Interface, public zk::IFieldItem {
 public:
  static const zk::TypeTag kTypeTag;
  static constexpr uint32_t kTypeHash = qor::util::NameHashConst("app::actor::Gimmick");
  // collisionOff reasons.
  static constexpr uint8_t kCollisionOffBroken = 0x01;
  static constexpr uint8_t kCollisionOffCommand = 0x02;
  static constexpr uint8_t kCollisionOffHidden = 0x80;
  // Deactivation reason of SetVisible and Restore.
  static constexpr uint16_t kReasonInvisible = core::kReasonCustom1;
  static constexpr uint8_t kDefaultDrawCategory = 224;

  explicit Gimmick(const GimmickSpawnData& data);
  ~Gimmick() override;

  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || Actor::IsA(tag); }
  // Leaves the loading-job list and the group, drops the status, then the actor's.
  void Discard() override;
  bool HasTypeName(uint32_t hash) const override { return hash == kTypeHash || Actor::HasTypeName(hash); }
  void OnShow() override { SetShown(true); }
  void OnHide() override { SetShown(false); }
  bool OnMessage(uint32_t message, const void* data, uint32_t size) override;
  // The settings parameter set's records.
  bool OnParamMessage(uint32_t name_hash, const void* data, uint32_t size) override;
  bool HandleEvent(uint32_t category, uint32_t name, const void* data, uint32_t size, uint32_t layer) override;
  bool AcceptStateChange(uint32_t behavior_key) override;
  void OnStateEnter(uint32_t behavior_key) override;
  void OnStateExit(uint32_t behavior_key) override;
  void OnBehaviorBegin(float step) override;
  bool ExecuteCommand(uint32_t category, uint32_t name, const void* data) override;
  bool TestCondition(uint32_t category, uint32_t name, const void* data, uint32_t size) override;
  uint32_t GetDrawCategory() const override { return draw_category; }
  // The six gimmick components by their role names, then the actor's.
  ActorComponent* GetComponent(uint32_t role_key) const override;
  // UpdateGimmickComponents: the access lock with the game frame's time, the others with
  // the behaviour step; then the actor's update.
  void OnBehaviorUpdate(float step) override;
  // Bones of the figure's skeleton; the root for 0 and the root key.
  qor::node::ControlNode* FindBoneNode(uint32_t bone_key) override;

  // The loading job's step: true once finished. Step 0 loads the collision archive,
  // 1 the figure archive, 2 waits for the figure's detail, 3 loads the action archive
  // (animation, state machine, settings); each goes on only when the group allows it.
  bool IsLoadingFinished(app::LoadingJob& job) override;
  bool RunGimmickLoadStep();
  // Folders and names of the gimmick files ("%08x/collision.qarc" and so on).
  static constexpr uint32_t kFolderFigure = 29;   // "stage/gimmick_figure"
  static constexpr uint32_t kFolderAction = 30;   // "stage/gimmick_action"
  static constexpr uint32_t kCollisionCount = 8;
  static constexpr uint32_t kStateMachineId = qor::util::NameHashConst("GimmickStateMachine");

  // Field item part: placeable once loaded; out of range (-1) deactivates it.
  uint32_t GetOwnerId() override;
  bool IsMovable() override { return !IsHierarchyStatic(); }
  bool IsExcludedFromTree(zk::Field*, uint32_t) override { return false; }
  zk::FieldItemLocation* GetLocation() override { return &location; }
  bool IsPlaceable() override { return loaded != 0; }
  void SetRangeLevel(int8_t level) override;
  void SetChunkActive(bool active) override;
  // Hidden switches the collisions off (reason 0x80), shown back on.
  void SetShown(bool shown);
  void Break(bool keep_world_collision);
  void Restore();

  // Which of the disable, suspend and hide words (bits 0, 1, 2) are set, kept by the
  // words' hooks so that queries need not take the three word locks.
  uint8_t inactive_words() const { return inactive_words_.load(std::memory_order_acquire); }
  GimmickStatus* gimmick_status() const { return gimmick_status_.get(); }
  GimmickComponentForAccessLock* access_lock() const { return access_lock_.get(); }
  GimmickComponentForAlwaysEffector* effector() const { return effector_.get(); }
  GimmickComponentForSwitchControl* switch_control() const { return switch_control_.get(); }
  GimmickComponentForSwitchControlTarget* switch_target() const { return switch_target_.get(); }
  GimmickComponentForTurret* turret() const { return turret_.get(); }
  GimmickComponentForAlarm* alarm() const { return alarm_.get(); }
  bool collisions_enabled() const { return collision_off == 0; }
  uint32_t terrain_collision_count() const;
  ActorClingCollision* cling_collision() const { return cling_collision_; }
  core::EntityFigureMesh* gimmick_figure() const { return figure_; }
  // The actor's world matrix from its root's position, rotation and scale.
  qor::math::Matrix34 WorldMatrix() const;
  // The union of the collisions' and the figure's world boxes; the location changes
  // (and is flagged) only when the box does.
  void UpdateGimmickBounds();
  const app::LoadingJob& loading_job() const { return loading_job_; }

  // Fields.
  // World box {min, max}; `changed` is the box's valid flag, raised when it is set.
  zk::FieldItemLocation location{};
  GimmickLoadGroup asset_group;
  uint32_t mission_gimmick_id = 0;
  uint32_t figure_id = 0;
  uint32_t action_id = 0;
  uint32_t reward_id = 0;
  uint32_t effect_id = 0;
  float access_range = 0.0f;
  float access_cos_angle;  // FLT_MAX: no angle limit
  uint32_t access_type = 0;
  uint8_t ignore_facing = 0;
  uint8_t variant = 0;
  uint8_t interaction_kind = 0;
  uint8_t broken = 0;
  uint8_t reward_taken = 0;
  std::function<bool(uint32_t)> state_update_hook;
  std::function<void(uint32_t)> state_exit_hook;
  uint32_t load_step = 0;
  uint8_t collision_set_a = 1;
  uint8_t collision_set_b = 1;
  uint8_t type_flag_b = 0;
  uint8_t loaded = 0;
  uint8_t cling_flag_set = 0;
  uint8_t stencil_mark = 0;
  uint8_t collision_off = kCollisionOffHidden;
  uint8_t draw_category = kDefaultDrawCategory;
  int8_t range_level = -1;
  uint32_t game_flag_ids[3] = {};
  std::vector<uint8_t> override_blob;
  uint8_t group_released = 0;
  uint8_t figure_detail_requested = 0;
  uint32_t placement_id = 0;

 protected:
  void OnDisabled(bool changed, uint16_t reasons) override;
  void OnEnabled(bool changed, uint16_t reasons) override;
  void OnSuspended(bool changed, uint16_t reasons) override;
  void OnResumed(bool changed, uint16_t reasons) override;
  void OnHidden(bool changed, uint16_t reasons) override;
  void OnShown(bool changed, uint16_t reasons) override;

 private:
  void MarkWord(uint8_t bit, bool set) {
    if (set) {
      inactive_words_.fetch_or(bit, std::memory_order_acq_rel);
    } else {
      inactive_words_.fetch_and(static_cast<uint8_t>(~bit), std::memory_order_acq_rel);
    }
  }
  void LeaveGroups();
  void SetCollisionOff(uint8_t bits, bool on);
  void ApplyCollisionsEnabled(bool enabled);
  void LoadGimmickCollision();
  void LoadGimmickFigure();
  // The new figure's mesh: draw settings, resolver, default detail, stencil mark.
  void PrepareGimmickFigure();
  void WaitGimmickFigureDetail();
  void LoadGimmickAction();
  void ReleaseGimmickFiles();
  // The cling surface is made again with the flag id in its data.
  void SetClingFlagId(uint32_t flag_id);
  // Settings that make components; false for any other name.
  bool ApplyComponentSetting(uint32_t name_hash, const void* data, uint32_t size);
  uint32_t GameFlagId(uint32_t index) const { return index < 3 ? game_flag_ids[index] : 0; }

  std::unique_ptr<GimmickStatus> gimmick_status_;
  std::unique_ptr<GimmickComponentForAccessLock> access_lock_;
  std::unique_ptr<GimmickComponentForAlwaysEffector> effector_;
  std::unique_ptr<GimmickComponentForSwitchControl> switch_control_;
  std::unique_ptr<GimmickComponentForSwitchControlTarget> switch_target_;
  std::unique_ptr<GimmickComponentForTurret> turret_;
  std::unique_ptr<GimmickComponentForAlarm> alarm_;
  app::LoadingJob loading_job_{this};
  core::EntityFigureMesh* figure_ = nullptr;
  zk::StaticCollision* terrain_collisions_[kCollisionCount] = {};
  CollisionMeshItem* terrain_items_[kCollisionCount] = {};
  ActorClingCollision* cling_collision_ = nullptr;
  zk::CollisionShapeMesh* cling_shape_ = nullptr;
  zk::AssetHandle figure_asset_ = 0;
  zk::AssetHandle action_asset_ = 0;
  zk::AssetHandle collision_asset_ = 0;
  uint8_t collision_requested_ = 0;
  uint8_t figure_requested_ = 0;
  uint8_t action_requested_ = 0;
  qor::util::ArchiveReader action_archive_;
  // A new entity has all three words set.
  std::atomic<uint8_t> inactive_words_{7};
};

// Sets the actor's root scale and marks it dirty.
void SetActorScale(Actor* actor, const float scale[3]);
// Draw category of a DrawCategorySetting name hash; `current` for a name not listed.
uint8_t DrawCategoryOf(uint32_t name_hash, uint8_t current);
// The gimmick figure's files: level n of figure f is "%08x/figure_%02u.qmesh" (f, n) in
// "stage/gimmick_figure" (f the mesh's user id), texture t "%08x.qtex" in "textures/stage".
void ResolveGimmickFigurePath(char* out, uint32_t size, uint32_t kind, uint32_t key, zk::Mesh* mesh);

}  // namespace app::actor
