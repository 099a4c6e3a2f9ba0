// The player's respawn after a costume or character change, under the world's exclusive
// scene pause (kind 7): the old character is thrown away and a new one built where it
// stood, looking where it looked, with its hit points.
#include <algorithm>

#include "characters/character_barrel.h"
#include "characters/character_status.h"
#include "characters/loading_job.h"
#include "characters/playable_character.h"
#include "characters/playable_control.h"
#include "control/camera/game_camera.h"
#include "control/manager/character_ability_manager.h"
#include "control/manager/character_control_manager.h"
#include "engine/objects/engine_layer.h"
#include "engine/objects/layer.h"
#include "entity/core/entity_operations.h"
#include "game_data/database.h"
#include "world/action/action_world.h"
#include "world/game_world/engine_link.h"
#include "world/game_world/game_scene_manager.h"

namespace app::game::action {
namespace {
// The respawn's scene request (a data id, unique among the world's scene requests).
constexpr uint32_t kRespawnSceneId = 0x52E5B0A1u;
constexpr uint32_t kExclusiveSceneKind = 7;
constexpr uint32_t kControlFlagRespawn = 4;

// The ability set of a playable record: our own reading of its second word (the records
// name no other), so two playables share an ability manager when the word agrees.
uint32_t AbilitySetId(const system::ParamView& record) { return record ? record.U32(4) : 0u; }
}  // namespace

bool ActionWorld::RequestExclusiveScene(uint32_t id) {
  if (exclusive_request_id_ != 0) return false;
  exclusive_request_id_ = id;
  if (scenes_ == nullptr) {
    // No scene manager: nothing else moves anyway, the scene is ours at once.
    exclusive_granted_id_ = id;
    return true;
  }
  if (!scenes_->RequestPause(kExclusiveSceneKind, id, &OnExclusiveSceneGranted, this)) {
    exclusive_request_id_ = 0;
    return false;
  }
  return true;
}

bool ActionWorld::OnExclusiveSceneGranted(uint32_t id, void* owner, uint32_t*) {
  // False lets the pause take effect; true would drop it and no release could end it.
  static_cast<ActionWorld*>(owner)->exclusive_granted_id_ = id;
  return false;
}

void ActionWorld::ReleaseExclusiveScene() {
  const uint32_t granted = exclusive_granted_id_;
  if (scenes_ != nullptr && granted != 0) {
    scenes_->ReleasePause(
        granted,
        [](uint32_t, uint64_t argument) {
          auto* self = reinterpret_cast<ActionWorld*>(static_cast<uintptr_t>(argument));
          self->exclusive_request_id_ = 0;
          self->exclusive_granted_id_ = 0;
        },
        static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this)));
  } else {
    exclusive_request_id_ = 0;
    exclusive_granted_id_ = 0;
  }
}

void ActionWorld::RequestRespawn(uint32_t playable_id) {
  if (respawn_state_ != kRespawnIdle) return;
  respawn_playable_id_ = playable_id;
  respawn_state_ = RequestExclusiveScene(kRespawnSceneId) ? 1 : 0;
}

uint32_t ActionWorld::CurrentPlayableId() const {
  if (playable_id_ != 0) return playable_id_;
  return scenario_id_ != 0 ? scenario_id_ : main_scenario_id_;
}

void ActionWorld::RespawnPlayer() {
  switch (respawn_state_) {
    case 0:
      // Another exclusive scene was outstanding: ask again each tick until ours is taken,
      // rather than waiting for a grant that was never requested.
      if (!RequestExclusiveScene(kRespawnSceneId)) return;
      [[fallthrough]];
    case 1:
      respawn_state_ = 1;
      if (control_ != nullptr) {
        control_->player_control().SetPlayerControlFlags(true, kControlFlagRespawn);
        control_->SetSuspendBits(CharacterControlManager::kSuspendLoading, true);
      }
      HoldCharacterManagers(true);
      respawn_state_ = 2;
      [[fallthrough]];
    case 2:
      if (exclusive_granted_id_ != kRespawnSceneId) return;
      respawn_state_ = 3;
      [[fallthrough]];
    case 3:
      SaveAndDiscardPlayer();
      RequestSavedCostume();
      respawn_state_ = 4;
      [[fallthrough]];
    case 4:
      // The list offers the asked-for costume once its entries are read.
      if (!PollCostumeSelection(this, 0.0f)) return;
      respawn_saved_.costume = SelectedCostume();
      CreateRespawnedPlayer();
      respawn_state_ = 5;
      [[fallthrough]];
    case 5:
      if (player_ != nullptr && app::GetLoadingJobList() != nullptr && !player_->loaded() &&
          !player_->load_failed())
        return;
      if (player_ != nullptr) player_->RefreshFigure();
      respawn_state_ = 6;
      [[fallthrough]];
    case 6:
      if (!SettleCostumeSelection()) return;
      FinishRespawn();
      respawn_state_ = kRespawnIdle;
      return;
    default:
      return;
  }
}

void ActionWorld::SaveAndDiscardPlayer() {
  respawn_saved_ = RespawnSaved{};
  if (player_ != nullptr) {
    const float* p = player_->position();
    for (int a = 0; a < 3; ++a) respawn_saved_.position[a] = p[a];
    respawn_saved_.yaw = player_->root_yaw();
    if (const actor::CharacterStatus* status = player_->character_status()) {
      respawn_saved_.hit_points = status->hit_points.current;
      // The player's status is always the playable kind; the gauges keep whole seconds.
      const auto* playable = static_cast<const actor::PlayableCharacterStatus*>(status);
      respawn_saved_.gauge_a = static_cast<uint32_t>(std::max(playable->timed_gauges[0].value, 0.0f)) / 1000u;
      respawn_saved_.gauge_b =
          static_cast<uint16_t>(static_cast<uint32_t>(std::max(playable->timed_gauges[1].value, 0.0f)) / 1000u);
    }
    if (const auto* control = player_->FindComponent<actor::ActorComponentForPlayableControl>())
      respawn_saved_.control_gauge = control->gauge;
    if (camera_ != nullptr) camera_->Follow(nullptr);
    // The control step lets go of the character before it is discarded.
    if (control_ != nullptr) control_->WithdrawPlayer();
    player_->SetStatusEventHandler(nullptr);
    const bool queued = player_->layer() != nullptr && zk::EngineLayer::Get() != nullptr;
    player_->Discard();
    if (!queued) delete player_;
    player_ = nullptr;
  }
  player_ready_ = 0;
  if (control_ != nullptr) control_->WithdrawPlayer();
}

void ActionWorld::CreateRespawnedPlayer() {
  system::ParamView record;
  system::Database* database = services_.database;
  if (database != nullptr) {
    const system::ParamView previous = database->GetPlayableParam(CurrentPlayableId());
    if (respawn_playable_id_ != 0) playable_id_ = respawn_playable_id_;
    record = database->GetPlayableParam(CurrentPlayableId());
    if (respawn_playable_id_ != 0) {
      if (record) database->set_current_playable(record.U32(8));
      // Another ability set: a new manager for it, refreshed from the learned abilities.
      if (AbilitySetId(record) != AbilitySetId(previous)) DestroyAbilityManager();
    }
  }
  zk::Layer* layer = layers_[4] != nullptr ? layers_[4] : layers_[0];
  player_ = new actor::PlayableCharacter(record, respawn_saved_.costume);
  if (layer != nullptr) layer->AddObject(player_);
  player_->PostInstantiate();
  CreateAbilityManager();
  if (auto* bind = player_->FindComponent<actor::ActorComponentForBindCamera>())
    bind->camera_mode = actor::ActorComponentForBindCamera::kBound;
  player_->WarpTo(respawn_saved_.position, respawn_saved_.yaw, 0, false);
  for (int a = 0; a < 3; ++a) player_->last_safe_position[a] = respawn_saved_.position[a];
  player_->last_safe_yaw = respawn_saved_.yaw;
  player_->last_safe_stage = player_->stage;
  player_->safe_point_weight = 0.5f;
  player_->stage = current_stage_id_;
}

// The gauges come back through the status's guards: gauge A is not lowered while locked,
// gauge B not while its no-loss byte (the lock) is set; a lowered A and a raised B mark
// their change; each stays within its maximum when it has one (a gauge nothing has sized
// yet keeps the saved value rather than losing it). The control gauge stays within its own.
void ActionWorld::RestoreRespawnGauges(actor::PlayableCharacter* player) const {
  if (actor::CharacterStatus* base = player->character_status()) {
    auto* status = static_cast<actor::PlayableCharacterStatus*>(base);
    actor::PlayableCharacterStatus::TimedGauge& a = status->timed_gauges[0];
    const float value_a = static_cast<float>((respawn_saved_.gauge_a & 0xFFFFu) * 1000u);
    if (!(a.locked != 0 && value_a < a.value)) {
      if (value_a < a.value) a.rising = 1;
      a.value = a.max > 0.0f ? std::min(value_a, a.max) : value_a;
    }
    actor::PlayableCharacterStatus::TimedGauge& b = status->timed_gauges[1];
    const float value_b = static_cast<float>(uint32_t{respawn_saved_.gauge_b} * 1000u);
    if (!(b.locked != 0 && value_b < b.value)) {
      if (value_b > b.value) b.rising = 1;
      b.value = b.max > 0.0f ? std::min(value_b, b.max) : value_b;
    }
  }
  if (auto* control = player->FindComponent<actor::ActorComponentForPlayableControl>())
    control->gauge = std::min(respawn_saved_.control_gauge, control->gauge_max);
}

void ActionWorld::FinishRespawn() {
  ReleaseCostumeSelection();
  if (player_ != nullptr) {
    player_->RemoveDisableFlags(1);
    BindBarrelToPlayer();
    RefreshPlayerAbilities();
    AddPlayerReach();
    // The hit points go back through the status's guards: a dead player comes back dead.
    if (actor::CharacterStatus* status = player_->character_status()) {
      if (status->hit_points.current != respawn_saved_.hit_points) status->CommitHitPoints(respawn_saved_.hit_points);
    }
    RestoreRespawnGauges(player_);
    ConfigurePlayerCamera(services_.database != nullptr ? services_.database->GetPlayableParam(CurrentPlayableId())
                                                        : system::ParamView{});
    player_ready_ = 1;
  }
  if (control_ != nullptr) {
    control_->SetPlayer(player_ != nullptr ? core::AcquireActorId(player_) : 0, player_);
    control_->player_control().SetCamera(camera_);
    control_->SetSuspendBits(CharacterControlManager::kSuspendLoading, false);
    control_->player_control().SetPlayerControlFlags(false, kControlFlagRespawn);
  }
  if (system::EngineLink* link = system::GetEngineLink()) link->EndFade(2, 0, 1, 0.5f);
  HoldCharacterManagers(false);
  ReleaseExclusiveScene();
}

}  // namespace app::game::action
