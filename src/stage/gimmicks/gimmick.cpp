#include "stage/gimmicks/gimmick.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "behaviours/action_world_link.h"
#include "entity/core/entity_figure_mesh.h"
#include "entity/core/entity_operations.h"
#include "entity/core/entity_state_machine.h"
#include "game_data/database.h"
#include "scene/meshes/mesh.h"
#include "engine/core/run_log.h"
#include "stage/gimmicks/gimmick_components.h"
#include "stage/gimmicks/gimmick_links.h"
#include "stage/gimmicks/gimmick_watchers.h"

namespace app::actor {

const zk::TypeTag Gimmick::kTypeTag{"app::actor::Gimmick"};

namespace {

using qor::util::NameHashConst;

// Commands, conditions, events and settings of the category "gimmick".
constexpr uint32_t kTakeReward = NameHashConst("TakeReward");
constexpr uint32_t kRestore = NameHashConst("Restore");
constexpr uint32_t kSetCollision = NameHashConst("SetCollision");
constexpr uint32_t kAccess = NameHashConst("Access");
constexpr uint32_t kBreak = NameHashConst("Break");
constexpr uint32_t kSetGameFlag = NameHashConst("SetGameFlag");
constexpr uint32_t kSetVisible = NameHashConst("SetVisible");
constexpr uint32_t kSetAccessParams = NameHashConst("SetAccessParams");
constexpr uint32_t kIsGameFlag = NameHashConst("IsGameFlag");
constexpr uint32_t kHitPointRatio = NameHashConst("HitPointRatio");
constexpr uint32_t kIsBroken = NameHashConst("IsBroken");
constexpr uint32_t kSetProximitySphere = NameHashConst("SetProximitySphere");
constexpr uint32_t kPlayGimmickEffect = NameHashConst("PlayGimmickEffect");
constexpr uint32_t kHitEffectLevelMessage = NameHashConst("HitEffectLevelMessage");
constexpr uint32_t kEffectIdMessage = NameHashConst("EffectIdMessage");
constexpr uint32_t kDrawCategorySetting = NameHashConst("DrawCategorySetting");
constexpr uint32_t kClingFlagSetting = NameHashConst("ClingFlagSetting");
constexpr uint32_t kEnemyStyleSetting = NameHashConst("EnemyStyleSetting");
constexpr uint32_t kAccessLockSetting = NameHashConst("AccessLockSetting");
constexpr uint32_t kAlarmSetting = NameHashConst("AlarmSetting");
constexpr uint32_t kAlwaysEffectorSetting = NameHashConst("AlwaysEffectorSetting");
constexpr uint32_t kSwitchControlSetting = NameHashConst("SwitchControlSetting");
constexpr uint32_t kSwitchControlTargetSetting = NameHashConst("SwitchControlTargetSetting");
constexpr uint32_t kTurretSetting = NameHashConst("TurretSetting");
constexpr uint32_t kSetSwitchState = NameHashConst("SetSwitchState");
constexpr uint32_t kStartAccessLock = NameHashConst("StartAccessLock");
constexpr uint32_t kResetAccessLock = NameHashConst("ResetAccessLock");
constexpr uint32_t kIsSwitchTriggered = NameHashConst("IsSwitchTriggered");
constexpr uint32_t kIsAccessLockComplete = NameHashConst("IsAccessLockComplete");
constexpr uint32_t kFire = NameHashConst("Fire");
constexpr uint32_t kGreater = NameHashConst("GREATER");
constexpr uint32_t kGreaterEquals = NameHashConst("GREATER_EQUALS");
constexpr uint32_t kLess = NameHashConst("LESS");
constexpr uint32_t kLessEquals = NameHashConst("LESS_EQUALS");
constexpr uint32_t kDamageState = NameHashConst("DAMAGE");
constexpr uint32_t kBrokenState = NameHashConst("BROKEN");

// Play statistics counted by gimmicks.
constexpr uint32_t kStatisticBreaks = 8;
constexpr uint32_t kStatisticRewardsTaken = 14;

// The type record's fields, read only from a record long enough to hold them all.
constexpr uint32_t kTypeRecordSize = 24;

template <typename T>
T ReadArg(const void* data, uint32_t offset) {
  T value{};
  if (data != nullptr) std::memcpy(&value, static_cast<const uint8_t*>(data) + offset, sizeof(T));
  return value;
}

std::string GimmickName(uint32_t placement_id) {
  char name[24];
  std::snprintf(name, sizeof(name), "Gimmick%d", static_cast<int>(placement_id));
  return name;
}

}  // namespace

uint8_t DrawCategoryOf(uint32_t name_hash, uint8_t current) {
  switch (name_hash) {
    case NameHashConst("None"): return 0;
    case NameHashConst("Playable"): return 64;
    case NameHashConst("Special"): return 128;
    case NameHashConst("Enemy"): return 160;
    case NameHashConst("Mob"): return 192;
    case NameHashConst("Gimmick"): return 224;
    default: return current;
  }
}

Gimmick::Gimmick(const GimmickSpawnData& data) : Actor(GimmickName(data.placement_id)), access_cos_angle(FLT_MAX) {
  placement_id = data.placement_id;
  mission_gimmick_id = data.mission_gimmick_id;
  AddComponent(new ActorComponentForStandardAction());
  AddComponent(new ActorComponentForAttackAction());

  asset_group.Assign(data.groups);
  std::memcpy(game_flag_ids, data.game_flag_ids, sizeof(game_flag_ids));
  // Variants index three-entry tables: anything above 2 is taken as 2.
  variant = std::min<uint8_t>(data.variant, 2);

  app::system::Database* database = GetGimmickDatabase();
  app::system::ParamView record;
  if (database != nullptr) record = database->GetStageGimmickBaseParam(data.type_id);
  const bool has_record = record && record.size() >= kTypeRecordSize;
  int32_t hit_points = 0;
  if (has_record) {
    figure_id = record.U32(0);
    action_id = record.U32(4);
    hit_points = static_cast<int32_t>(record.U32(8));
    param_id = record.U32(16);
    collision_set_a = record.U8(20);
    collision_set_b = record.U8(21);
    interaction_kind = record.U8(22);
    if (interaction_kind == 1 && variant != 0) interaction_kind = 2;
    type_flag_b = record.U8(23);
  } else {
    figure_id = data.type_id;
  }

  // The time-scale source 4: the gimmick's parts run only while the entity tasks' run mask
  // holds that class, so that a scene pause that stops the stage's objects stops them too.
  SetUpdateMask(4);
  SetFigureParam(4);
  // Without an action archive nothing moves it: its nodes are refreshed when it changes.
  if (action_id == 0) MarkHierarchyStatic();
  if (has_record && (hit_points > 0 || action_id != 0)) {
    gimmick_status_ = std::make_unique<GimmickStatus>(this, hit_points);
    status = gimmick_status_.get();
  }

  core::SetActorPosition(this, data.position);
  core::SetActorEulerAnglesV(this, data.angles);
  SetActorScale(this, data.scale);

  reward_id = data.reward_id != 0 ? data.reward_id : (has_record ? record.U32(12) : 0);
  if (has_record && action_id != 0 && CreateStateMachine()) BindStateHooks();

  bool bounds_zero = true;
  for (int i = 0; i < 3; ++i) bounds_zero = bounds_zero && data.bounds_min[i] == 0.0f && data.bounds_max[i] == 0.0f;
  if (!bounds_zero) {
    std::memcpy(location.min, data.bounds_min, sizeof(location.min));
    std::memcpy(location.max, data.bounds_max, sizeof(location.max));
    location.changed = 1;
  }
  stencil_mark = data.stencil_mark;
  if (!data.extra_copy.empty()) {
    override_blob = data.extra_copy;
  } else if (data.extra != nullptr && data.extra_size != 0) {
    const auto* bytes = static_cast<const uint8_t*>(data.extra);
    override_blob.assign(bytes, bytes + data.extra_size);
  }

  app::AddLoadingJob(&loading_job_);
  asset_group.Join(this);
  AddDisableFlags(core::kReasonOutOfRange);
  SetNoNotify(true);
  // Interactable until something turns it off (the query needs a non-zero word).
  interaction_enable = 1;
}

Gimmick::~Gimmick() {
  app::RemoveLoadingJob(&loading_job_);
  LeaveGroups();
  status = nullptr;
  access_lock_.reset();
  effector_.reset();
  switch_control_.reset();
  switch_target_.reset();
  turret_.reset();
  alarm_.reset();
  ReleaseGimmickFiles();
}

void Gimmick::LeaveGroups() {
  if (group_released != 0) return;
  asset_group.Leave(this);
  group_released = 1;
}

void Gimmick::Discard() {
  app::RemoveLoadingJob(&loading_job_);
  LeaveGroups();
  if (gimmick_status_ != nullptr) {
    gimmick_status_->RemoveShapes(ActorCollisionGroup::kDamage | ActorCollisionGroup::kBody |
                                  ActorCollisionGroup::k100000);
    status = nullptr;
    gimmick_status_.reset();
  }
  Actor::Discard();
}

// Reason words.

void Gimmick::OnDisabled(bool changed, uint16_t reasons) {
  if (changed) MarkWord(1, true);
  Actor::OnDisabled(changed, reasons);
}
void Gimmick::OnEnabled(bool changed, uint16_t reasons) {
  if (changed) MarkWord(1, false);
  Actor::OnEnabled(changed, reasons);
}
void Gimmick::OnSuspended(bool changed, uint16_t reasons) {
  if (changed) MarkWord(2, true);
  Actor::OnSuspended(changed, reasons);
}
void Gimmick::OnResumed(bool changed, uint16_t reasons) {
  if (changed) MarkWord(2, false);
  Actor::OnResumed(changed, reasons);
}
void Gimmick::OnHidden(bool changed, uint16_t reasons) {
  if (changed) MarkWord(4, true);
  Actor::OnHidden(changed, reasons);
}
void Gimmick::OnShown(bool changed, uint16_t reasons) {
  if (changed) MarkWord(4, false);
  Actor::OnShown(changed, reasons);
}

// Field item part and visibility.

uint32_t Gimmick::GetOwnerId() { return core::AcquireActorId(this); }

void Gimmick::SetRangeLevel(int8_t level) {
  range_level = level;
  if (level < 0) {
    AddDisableFlags(core::kReasonOutOfRange);
  } else {
    RemoveDisableFlags(core::kReasonOutOfRange);
  }
}

void Gimmick::SetChunkActive(bool active) {
  if (active) {
    RemoveDisableFlags(core::kReasonChunkInactive);
  } else {
    AddDisableFlags(core::kReasonChunkInactive);
  }
}

void Gimmick::SetCollisionOff(uint8_t bits, bool on) {
  const bool was_enabled = collision_off == 0;
  collision_off = on ? static_cast<uint8_t>(collision_off | bits) : static_cast<uint8_t>(collision_off & ~bits);
  if ((collision_off == 0) != was_enabled) ApplyCollisionsEnabled(collision_off == 0);
}

void Gimmick::SetShown(bool shown) {
  SetCollisionOff(kCollisionOffHidden, !shown);
  if (IsHierarchyStatic()) RefreshAll();
}

void Gimmick::Break(bool keep_world_collision) {
  // The actor's collision reason 4 (broken), not the gimmick's own collisionOff bit of
  // the same name.
  DisableCollision(Actor::kCollisionOffBroken);
  if (!keep_world_collision) SetCollisionOff(kCollisionOffBroken, true);
  if (effector_ != nullptr) effector_->StopAlwaysEffector();
  if (alarm_ != nullptr) alarm_->StopAlarm();
  broken = 1;
}

// Components.

ActorComponent* Gimmick::GetComponent(uint32_t role_key) const {
  switch (role_key) {
    case GimmickComponentForAccessLock::kRoleKey: return access_lock_.get();
    case GimmickComponentForAlwaysEffector::kRoleKey: return effector_.get();
    case GimmickComponentForSwitchControl::kRoleKey: return switch_control_.get();
    case GimmickComponentForSwitchControlTarget::kRoleKey: return switch_target_.get();
    case GimmickComponentForTurret::kRoleKey: return turret_.get();
    case GimmickComponentForAlarm::kRoleKey: return alarm_.get();
    default: return Actor::GetComponent(role_key);
  }
}

qor::node::ControlNode* Gimmick::FindBoneNode(uint32_t bone_key) {
  if (bone_key == 0 || bone_key == kRootBoneKey) return GetRootNode();
  return figure_ != nullptr ? figure_->FindNodeById(bone_key) : nullptr;
}

void Gimmick::OnBehaviorUpdate(float step) {
  if (access_lock_ != nullptr) access_lock_->UpdateAccessLock(GameFrameTime());
  if (effector_ != nullptr) effector_->UpdateAlwaysEffector(step);
  if (switch_control_ != nullptr) switch_control_->UpdateSwitchControl(step);
  if (turret_ != nullptr) turret_->UpdateTurret(step);
  if (alarm_ != nullptr) alarm_->UpdateAlarm(step);
  Actor::OnBehaviorUpdate(step);
}

bool Gimmick::ApplyComponentSetting(uint32_t name_hash, const void* data, uint32_t size) {
  // Records shorter than their setting's fields are ignored; a second record of a
  // component already made changes nothing.
  const bool fits = data != nullptr;
  switch (name_hash) {
    case kAccessLockSetting:
      if (access_lock_ == nullptr && fits && size >= kAccessLockSettingSize) {
        access_lock_ = std::make_unique<GimmickComponentForAccessLock>(this, ReadArg<float>(data, 4 * variant));
      }
      return true;
    case kAlarmSetting:
      if (alarm_ == nullptr && fits && size >= kAlarmSettingSize) {
        alarm_ = std::make_unique<GimmickComponentForAlarm>(this);
        alarm_->SetUpAlarm(data);
      }
      return true;
    case kAlwaysEffectorSetting:
      if (fits && size >= kAlwaysEffectorSettingSize) {
        qor::node::ControlNode* node = FindBoneNode(ReadArg<uint32_t>(data, 0));
        if (node == nullptr) node = GetRootNode();
        if (effector_ == nullptr) effector_ = std::make_unique<GimmickComponentForAlwaysEffector>(this, data, node);
      }
      return true;
    case kSwitchControlSetting:
      if (switch_control_ == nullptr) {
        switch_control_ = std::make_unique<GimmickComponentForSwitchControl>(this);
        switch_control_->Setup(data, size);
      }
      return true;
    case kSwitchControlTargetSetting:
      if (switch_target_ == nullptr) switch_target_ = std::make_unique<GimmickComponentForSwitchControlTarget>(this);
      return true;
    case kTurretSetting:
      if (turret_ == nullptr && fits && size >= kTurretSettingSize) {
        turret_ = std::make_unique<GimmickComponentForTurret>(this);
        turret_->SetUpTurret(data);
      }
      return true;
    default:
      return false;
  }
}

void Gimmick::Restore() {
  if (gimmick_status_ != nullptr) {
    gimmick_status_->hit_points.Set(gimmick_status_->hit_points.max);
    EnableCollision(Actor::kCollisionOffByCommand | Actor::kCollisionOffBroken);
  }
  SetCollisionOff(kCollisionOffCommand | kCollisionOffBroken, false);
  broken = 0;
  RemoveDisableFlags(kReasonInvisible);
}

// Messages and settings.

bool Gimmick::OnMessage(uint32_t message, const void* data, uint32_t size) {
  if (message == kHitEffectLevelMessage && size >= 4) {
    if (gimmick_status_ != nullptr) gimmick_status_->hit_effect_level = static_cast<uint8_t>(ReadArg<uint32_t>(data, 0));
  } else if (message == kEffectIdMessage && size >= 4) {
    effect_id = ReadArg<uint32_t>(data, 0);
  } else if (message == kAlwaysEffectorSetting) {
    ApplyComponentSetting(message, data, size);
  }
  return Actor::OnMessage(message, data, size);
}

bool Gimmick::OnParamMessage(uint32_t name_hash, const void* data, uint32_t size) {
  if (name_hash == kDrawCategorySetting && size >= 4) {
    draw_category = DrawCategoryOf(ReadArg<uint32_t>(data, 0), draw_category);
    // Told even when the name left the category as it was.
    if (figure_ != nullptr) figure_->mesh()->SetDrawCategory(draw_category, draw_category != 0);
  } else if (name_hash == kClingFlagSetting) {
    cling_flag_set = 1;
    SetClingFlagId(game_flag_ids[2]);
  } else if (name_hash == kEnemyStyleSetting) {
    enemy_flag = 1;
  } else {
    ApplyComponentSetting(name_hash, data, size);
  }
  return Actor::OnParamMessage(name_hash, data, size);
}

// Commands and conditions.

bool Gimmick::ExecuteCommand(uint32_t category, uint32_t name, const void* data) {
  if (category != GimmickCategory::kGimmick) return Actor::ExecuteCommand(category, name, data);
  app::system::Database* database = GetGimmickDatabase();
  switch (name) {
    case kTakeReward: {
      // Granted once: a repeated command (a machine that enters the state again) finds the
      // reward taken and gives nothing twice; the count and the taken mark follow as
      // always. The player's query no longer lists a gimmick whose reward was taken.
      const GimmickStatus::HitResult* hit = gimmick_status_ != nullptr ? &gimmick_status_->result() : nullptr;
      const bool hit_allows = hit == nullptr || hit->hit == 0 || (hit->attribute_bits & 1u) != 0;
      if (reward_taken == 0 && reward_id != 0 && hit_allows) GrantReward(database, reward_id, true, 0.0f);
      if (reward_taken == 0) zk::LogRunStep("gimmick %08x opened", placement_id);
      reward_taken = 1;
      if (type_flag_b != 0 && database != nullptr) database->AddPlayStatistic(kStatisticRewardsTaken, 1);
      return true;
    }
    case kRestore:
      Restore();
      return true;
    case kStartAccessLock:
      if (access_lock_ != nullptr) access_lock_->Start();
      return true;
    case kResetAccessLock:
      if (access_lock_ != nullptr) access_lock_->Reset();
      return true;
    case kSetSwitchState:
      if (auto* entry = switch_target_ != nullptr ? switch_target_->ControllerEntry() : nullptr) {
        const bool on = ReadArg<uint8_t>(data, 0) != 0;
        const uint8_t bits = GimmickComponentForSwitchControl::kOn | GimmickComponentForSwitchControl::kTrigger;
        entry->flags = on ? static_cast<uint8_t>(entry->flags | bits) : static_cast<uint8_t>(entry->flags & ~bits);
      }
      return true;
    case kSetCollision: {
      const bool on = ReadArg<uint8_t>(data, 0) != 0;
      const bool keep_world = ReadArg<uint8_t>(data, 1) != 0;
      if (on) {
        EnableCollision(kCollisionOffByCommand);
      } else {
        DisableCollision(kCollisionOffByCommand);
      }
      if (!keep_world) SetCollisionOff(kCollisionOffCommand, !on);
      return true;
    }
    case kAccess:
      if (app::game::action::MissionLink* link = app::game::action::GetMissionLink()) {
        link->OnGimmickAccessed(mission_gimmick_id, 1);
      }
      return true;
    case kBreak:
      Break(ReadArg<uint8_t>(data, 0) != 0);
      return true;
    case kSetGameFlag: {
      const uint32_t id = GameFlagId(ReadArg<uint32_t>(data, 0));
      if (id != 0 && database != nullptr) {
        if (ReadArg<uint8_t>(data, 4) != 0) {
          database->SetGameFlag(id);
        } else {
          database->ClearGameFlag(id);
        }
      }
      return true;
    }
    case kSetVisible:
      if (ReadArg<uint8_t>(data, 0) != 0) {
        RemoveDisableFlags(kReasonInvisible);
      } else {
        AddDisableFlags(kReasonInvisible);
      }
      return true;
    case kSetAccessParams: {
      const uint32_t kind = ReadArg<uint32_t>(data, 0);
      const float range = ReadArg<float>(data, 4);
      const float angle = ReadArg<float>(data, 8);
      switch (kind) {
        case NameHashConst("Check"): access_type = 1; break;
        case NameHashConst("AccessKind2"): access_type = 2; break;
        case NameHashConst("AccessKind3"): access_type = 3; break;
        case NameHashConst("AccessKind4"): access_type = 4; break;
        case NameHashConst("AccessKind5"): access_type = 5; break;
        case NameHashConst("AccessKind6"): access_type = 6; break;
        default: access_type = 0; break;
      }
      access_range = range == 0.0f ? 5.0f : range;
      access_cos_angle = angle == 0.0f ? FLT_MAX : std::cos(angle);
      ignore_facing = ReadArg<uint8_t>(data, 12) != 0 ? 1 : 0;
      return true;
    }
    default:
      return Actor::ExecuteCommand(category, name, data);
  }
}

bool Gimmick::TestCondition(uint32_t category, uint32_t name, const void* data, uint32_t size) {
  if (category != GimmickCategory::kGimmick) return Actor::TestCondition(category, name, data, size);
  switch (name) {
    case kIsGameFlag: {
      if (size < 5) return false;
      const uint32_t id = GameFlagId(ReadArg<uint32_t>(data, 0));
      const bool expected = ReadArg<uint8_t>(data, 4) != 0;
      if (id == 0) return !expected;
      app::system::Database* database = GetGimmickDatabase();
      const bool set = database != nullptr && database->IsGameFlagSet(id);
      return set == expected;
    }
    case kHitPointRatio: {
      if (gimmick_status_ == nullptr || size < 8) return false;
      const HitPointRecord& hp = gimmick_status_->hit_points;
      const float ratio = hp.max < 1 ? 1.0f : static_cast<float>(hp.current) / static_cast<float>(hp.max);
      const float threshold = ReadArg<float>(data, 4);
      switch (ReadArg<uint32_t>(data, 0)) {
        case kGreater: return ratio > threshold;
        case kGreaterEquals: return ratio >= threshold;
        case kLess: return ratio < threshold;
        case kLessEquals: return ratio <= threshold;
        default: return false;
      }
    }
    case kIsBroken:
      return gimmick_status_ != nullptr && gimmick_status_->hit_points.current < 1;
    case kIsSwitchTriggered: {
      if (switch_target_ == nullptr) return false;
      const bool expected = size >= 1 && ReadArg<uint8_t>(data, 0) != 0;
      const auto* entry = switch_target_->ControllerEntry();
      const bool triggered = entry != nullptr && (entry->flags & GimmickComponentForSwitchControl::kTrigger) != 0;
      return triggered ? expected : !expected;
    }
    case kIsAccessLockComplete:
      return access_lock_ == nullptr || access_lock_->IsComplete();
    default:
      return Actor::TestCondition(category, name, data, size);
  }
}

// Events and state hooks.

bool Gimmick::HandleEvent(uint32_t category, uint32_t name, const void* data, uint32_t size, uint32_t layer) {
  if (category == GimmickCategory::kGimmick && name == kSetProximitySphere) {
    if (gimmick_status_ != nullptr && size >= 13) {
      if (ReadArg<uint8_t>(data, 12) != 0) {
        gimmick_status_->AddSphere100000(GetRootNode(), ReadArg<float>(data, 0) * 0.5f);
      } else {
        gimmick_status_->RemoveGroup100000();
      }
    }
    return true;
  }
  if (category == GimmickCategory::kGimmick && name == kPlayGimmickEffect) {
    if (effect_id != 0 && size >= 16) {
      float offset[3];
      std::memcpy(offset, static_cast<const uint8_t*>(data) + 4, sizeof(offset));
      const float angles[3] = {0.0f, 0.0f, 0.0f};
      app::system::EffectHandle handle;
      PlayEffect(handle, effect_id, offset, angles, 1.0f, ReadArg<uint32_t>(data, 0));
    }
    return true;
  }
  if (category == GimmickCategory::kTurret && name == kFire) {
    if (turret_ != nullptr) turret_->FireTurretShot(data, size);
    return true;
  }
  return Actor::HandleEvent(category, name, data, size, layer);
}

bool Gimmick::AcceptStateChange(uint32_t behavior_key) {
  return state_update_hook ? state_update_hook(behavior_key) : false;
}

void Gimmick::OnStateEnter(uint32_t behavior_key) {
  state_update_hook = nullptr;
  state_exit_hook = nullptr;
  Actor::OnStateEnter(behavior_key);
}

void Gimmick::OnStateExit(uint32_t behavior_key) {
  if (state_exit_hook) state_exit_hook(behavior_key);
  state_update_hook = nullptr;
  state_exit_hook = nullptr;
  Actor::OnStateExit(behavior_key);
}

void Gimmick::OnBehaviorBegin(float step) {
  if (gimmick_status_ != nullptr && gimmick_status_->result().hit != 0 && state_machine != nullptr) {
    const uint32_t player = state_machine->active_state_id;
    if (state_machine->StateHasKey(player, kDamageState)) {
      state_machine->RequestState(player, kDamageState);
    } else if (state_machine->StateHasKey(player, kBrokenState) && gimmick_status_->hit_points.current < 1) {
      state_machine->RequestState(player, kBrokenState);
      ExecuteCommand(GimmickCategory::kGimmick, kAccess, nullptr);
      app::system::Database* database = GetGimmickDatabase();
      if ((gimmick_status_->result().attribute_bits & 1u) != 0 && database != nullptr) {
        database->AddPlayStatistic(kStatisticBreaks, 1);
      }
    }
  }
  Actor::OnBehaviorBegin(step);
}

void SetActorScale(Actor* actor, const float scale[3]) {
  qor::node::ControlNode* node = actor->GetRootNode();
  for (int i = 0; i < 3; ++i) node->scale[i] = scale[i];
  node->dirty |= qor::node::TransformNode::kDirtyScale;
  core::QueueHierarchyUpdate(actor);
}

}  // namespace app::actor
