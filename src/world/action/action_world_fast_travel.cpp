// Fast travel and the revive after a fall: a fourteen-state sequence under the world's
// exclusive scene that fades out, moves the player (finding the ground when asked),
// waits for the stage and fades back in; a menu travel ends with an automatic save.
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>

#include "characters/playable_character.h"
#include "collision/collision_records.h"
#include "control/camera/game_camera.h"
#include "control/manager/character_control_manager.h"
#include "effects_sound/game_sound/game_sound_controller.h"
#include "entity/core/entity_operations.h"
#include "entity/move/collision_mesh_world.h"
#include "entity/move/entity_move.h"
#include "entity/move/terrain_collision_worker.h"
#include "game_data/database.h"
#include "stage/streaming/stage_field.h"
#include "stage/streaming/stage_manager.h"
#include "world/action/action_world.h"
#include "world/action/story_services.h"
#include "world/enemies/enemy_manager.h"
#include "world/enemies/mob_manager.h"
#include "world/game_world/engine_link.h"

namespace app::game::action {
namespace {
// The fast travel's scene request (a data id, unique among the world's scene requests).
constexpr uint32_t kFastTravelSceneId = 0x46A57A01u;
constexpr float kFloatMax = std::numeric_limits<float>::max();
constexpr uint32_t kLoadingChannel = 10;
constexpr uint32_t kControlFlagTravel = 4;
constexpr uint32_t kStatusTravelling = 0x100;
constexpr float kAwayDistance = 150.0f;
constexpr int64_t kLoadingMinimumMs = 10000;
constexpr float kBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
// The managers' hold bit of a travel or respawn.
constexpr uint32_t kManagerHoldTravel = 1u << 0;
// The player's move ignores the horizontal scale (a pulling area) while it travels.
constexpr uint8_t kMoveTravelling = core::EntityMove::kNoHorizontalScale;
// The ceiling probe above the landed player starts this far above its feet.
constexpr float kCeilingProbeRaise = 2.0f;

// The managers' tickers read the hold words on another thread: written atomically.
void SetHoldBit(uint32_t& word, bool on) {
  std::atomic_ref<uint32_t> hold(word);
  if (on) {
    hold.fetch_or(kManagerHoldTravel);
  } else {
    hold.fetch_and(~kManagerHoldTravel);
  }
}

bool SaveProhibited(system::Database* database) {
  if (database == nullptr) return false;
  qor::async::ScopedCriticalSection hold(database->lock());
  return (database->save_data().mode_flags & 1u) != 0;
}

void SetMoveTravelling(actor::PlayableCharacter* player, bool on) {
  if (player == nullptr || player->move == nullptr) return;
  auto* move = static_cast<core::EntityMove*>(player->move);
  move->config_flags = static_cast<uint8_t>(on ? move->config_flags | kMoveTravelling
                                               : move->config_flags & ~kMoveTravelling);
}

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

int64_t ActionWorld::NowMs() const { return clock_ != nullptr ? clock_(clock_context_) : SteadyMs(); }

void ActionWorld::RequestFastTravel(uint32_t stage_id, const float position[3], float direction, bool script) {
  if (fast_travel_state_ != 14) return;
  travel_ = FastTravel{};
  travel_.stage = stage_id;
  for (int a = 0; a < 3; ++a) travel_.position[a] = position[a];
  travel_.direction = direction;
  travel_.mode = script ? 1 : 0;
  fast_travel_state_ = 0;
  if (player_ != nullptr && player_spawned_ != 0 && player_->status != nullptr) player_->status->DisableProximity();
}

void ActionWorld::BeginFallRevive() {
  if (fast_travel_state_ != 14) return;
  travel_ = FastTravel{};
  travel_.mode = 2;
  fast_travel_state_ = 0;
}

void ActionWorld::HoldCharacterManagers(bool on) {
  if (enemies_ != nullptr) SetHoldBit(enemies_->hold_mask_a, on);
  if (mobs_ != nullptr) SetHoldBit(mobs_->hold_mask, on);
}

void ActionWorld::PlaceManagersPlayer(const float position[3]) {
  if (enemies_ != nullptr) enemies_->ForcePlayerPosition(position);
  if (mobs_ != nullptr) mobs_->ForcePlayerPosition(position);
}

// Away: another stage, or far from where the stage streams around now. Without a stage
// manager only another stage is away.
bool ActionWorld::IsTargetAway() const {
  if (game::StageManager* stage = services_.stage; stage != nullptr && stage->field() != nullptr)
    return stage->IsFocusAwayFrom(travel_.stage, travel_.position, kAwayDistance);
  return travel_.stage != 0 && travel_.stage != current_stage_id_;
}

bool ActionWorld::CastGround(float x, float z, float* height) const {
  core::CollisionMeshWorld* meshes = core::TerrainCollisionWorld();
  if (meshes == nullptr || height == nullptr) return false;
  const float origin[3] = {x, 10000.0f, z};
  core::CollisionMeshQuery query;
  query.direction[1] = -20000.0f;
  query.include_mask = 0x100;
  zk::CollisionHitRecord hit;
  if (!core::RaycastCollisionMeshes(*meshes, origin, query, &hit) || hit.hit == 0) return false;
  // Water surfaces carry 0x20: the player lands above them.
  *height = hit.point[1] + ((hit.triangle_attribute & 0x20) != 0 ? 50.0f : 0.0f);
  return true;
}

float ActionWorld::FindGround(float x, float z) const {
  float height = 0.0f;
  if (CastGround(x, z, &height)) return height;
  return player_ != nullptr ? player_->position()[1] : 0.0f;
}

// After the warp: a player with a ceiling close above stays where it landed; with open
// space above (or no body to measure) it is set down a little higher and let fall.
void ActionWorld::RaiseTravelledPlayer() {
  if (player_ == nullptr) return;
  const float* at = player_->position();
  const float raised[3] = {at[0], at[1] + kCeilingProbeRaise, at[2]};
  auto* move = static_cast<core::EntityMove*>(player_->move);
  const system::CharacterFormParams& body = player_->form_params();
  core::CollisionMeshWorld* meshes = core::TerrainCollisionWorld();
  // The body's measures (radius, height) tell how far above a ceiling matters.
  if (move != nullptr && body && meshes != nullptr) {
    core::CollisionMeshQuery query;
    query.direction[1] = 2.0f * body.body_radius() + body.body_height();
    query.include_mask = 0x100;
    query.flags = zk::CollisionQueryOption::kNormals;
    zk::CollisionHitRecord hit;
    if (core::RaycastCollisionMeshes(*meshes, raised, query, &hit) && hit.hit != 0) return;
  }
  player_->motion_flags |= actor::PlayableCharacter::kMotionReposition;
  if (move != nullptr) {
    move->SetPosition(raised, true);
  } else {
    core::SetActorPosition(player_, raised);
  }
}

void ActionWorld::StepFastTravel(float frame_time) {
  system::EngineLink* link = system::GetEngineLink();
  game::StageManager* stage = services_.stage;
  game::StageField* field = stage != nullptr ? stage->field() : nullptr;
  switch (fast_travel_state_) {
    case 14:
      revive_timer_ = std::max(0.0f, revive_timer_ - frame_time);
      return;
    case 0:
      if (!RequestExclusiveScene(kFastTravelSceneId)) return;
      fast_travel_state_ = 1;
      [[fallthrough]];
    case 1:
      if (control_ != nullptr) control_->player_control().SetPlayerControlFlags(true, kControlFlagTravel);
      if (player_ != nullptr && player_->status != nullptr) player_->status->SetStatusFlags(true, kStatusTravelling);
      HoldCharacterManagers(true);
      fast_travel_state_ = 2;
      [[fallthrough]];
    case 2:
      if (exclusive_granted_id_ != kFastTravelSceneId) return;
      if (travel_.mode == 0) {
        travel_.loading = 1;
      } else if (travel_.mode == 2) {
        travel_.loading = 0;
        revive_counter_ = revive_timer_ > 0.0f ? revive_counter_ + 1 : 0;
      } else {
        travel_.loading = IsTargetAway() ? 1 : 0;
      }
      fast_travel_state_ = 3;
      [[fallthrough]];
    case 3:
      if (travel_.loading != 0) {
        SetSoundVolume(kLoadingChannel, 0.0f, 1.0f);
        if (link != nullptr) link->StartFade(3, 0, 1, 0.5f, kBlack);
      }
      if (link != nullptr) link->StartFade(1, 0, 1, 0.5f, kBlack);
      fast_travel_state_ = 4;
      [[fallthrough]];
    case 4:
      if (services_.sound != nullptr && services_.sound->volumes().fading(kLoadingChannel)) return;
      if (link != nullptr) {
        if (travel_.loading != 0 && link->IsFadeChanging(3, 0, 1)) return;
        if (link->IsFadeChanging(1, 0, 1)) return;
      }
      if (travel_.loading != 0 && control_ != nullptr)
        control_->SetSuspendBits(CharacterControlManager::kSuspendLoading, true);
      fast_travel_state_ = 5;
      [[fallthrough]];
    case 5:
      if (travel_.mode == 2 && travel_.loading == 0) {
        if (player_ != nullptr) {
          for (int a = 0; a < 3; ++a) travel_.position[a] = player_->last_safe_position[a];
          travel_.direction = player_->last_safe_yaw;
          travel_.stage = player_->last_safe_stage;
        }
        if (revive_counter_ > 4) {
          travel_.position[1] += 10.0f;
          revive_counter_ = 0;
        }
        if (IsTargetAway()) {
          travel_.loading = 1;
          fast_travel_state_ = 3;
          return;
        }
      }
      if (travel_.stage != 0) SetStage(travel_.stage);
      if (travel_.loading != 0 && link != nullptr) {
        link->BeginLoadingScreen();
        link->SetLoadingProgress(80.0f, 60.0f);
        travel_.loading_start = NowMs();
      } else {
        travel_.loading_start = 0;
      }
      travel_.frames = 0;
      fast_travel_state_ = 6;
      travel_holds_focus_.store(1, std::memory_order_release);
      [[fallthrough]];
    case 6:
      if (travel_.position[1] == kFloatMax) {
        const float probe[3] = {travel_.position[0], player_ != nullptr ? player_->position()[1] : 0.0f,
                                travel_.position[2]};
        if (travel_.frames == 0) {
          if (player_ != nullptr) player_->AddSuspendFlags(8);
          PlaceManagersPlayer(probe);
        }
        if (++travel_.frames < 10) return;
        // The stage streams around the probe point until the player is there.
        if (stage != nullptr) stage->SetParkedFocus(probe, true);
      }
      fast_travel_state_ = 7;
      [[fallthrough]];
    case 7:
      if (travel_.position[1] == kFloatMax) {
        // The field alone: the managers are held until state 10 and cannot settle yet.
        if (stage != nullptr && !IsStageFieldLoaded()) return;
        travel_.position[1] = FindGround(travel_.position[0], travel_.position[2]);
      }
      fast_travel_state_ = 8;
      [[fallthrough]];
    case 8:
      if (player_ != nullptr) {
        player_->WarpTo(travel_.position, travel_.direction, 0, true);
        player_->AddSuspendFlags(8);
        SetMoveTravelling(player_, true);
        player_->RemoveDisableFlags(0x20);
      }
      if (camera_ != nullptr) camera_->StartTransition(0.0f);
      PlaceManagersPlayer(travel_.position);
      travel_.frames = 0;
      fast_travel_state_ = 9;
      [[fallthrough]];
    case 9: {
      if (travel_.frames++ < 10) return;
      if (stage != nullptr) {
        if (camera_ != nullptr) {
          const float at[3] = {camera_->pose_position.x, camera_->pose_position.y, camera_->pose_position.z};
          stage->SetParkedFocus(at, true);
        } else {
          stage->SetParkedFocus(travel_.position, true);
        }
      }
      // With a loading screen everything streams in; without, the chunks near the player.
      const uint8_t loaded = travel_.loading != 0 ? zk::Field::kAllSettled | zk::Field::kAllStepsDone
                                                  : zk::Field::kInnerChunksReadyForItems;
      if (field != nullptr && (field->flags() & loaded) != loaded) return;
      RaiseTravelledPlayer();
      fast_travel_state_ = 10;
      travel_holds_focus_.store(0, std::memory_order_release);
      [[fallthrough]];
    }
    case 10:
      if (player_ != nullptr) {
        player_->RemoveSuspendFlags(8);
        if (player_->status != nullptr) player_->status->EnableProximity();
      }
      HoldCharacterManagers(false);
      travel_.frames = 0;
      fast_travel_state_ = 11;
      [[fallthrough]];
    case 11:
      if (travel_.frames++ < 4) return;
      if (!IsStageReady() && stage != nullptr) return;
      if (travel_.loading_start != 0 && NowMs() - travel_.loading_start < kLoadingMinimumMs) return;
      if (travel_.loading != 0 && link != nullptr) link->SetLoadingProgress(100.0f, 0.5f);
      fast_travel_state_ = 12;
      [[fallthrough]];
    case 12:
      if (travel_.loading != 0 && link != nullptr && link->EndLoadingScreen()) return;
      fast_travel_state_ = 13;
      [[fallthrough]];
    case 13: {
      if (camera_ != nullptr) camera_->StartTransition(0.0f);
      if (player_ != nullptr && player_->status != nullptr) player_->status->SetStatusFlags(false, kStatusTravelling);
      SetMoveTravelling(player_, false);
      if (control_ != nullptr) {
        control_->SetSuspendBits(CharacterControlManager::kSuspendLoading, false);
        control_->player_control().SetPlayerControlFlags(false, kControlFlagTravel);
      }
      StoryServices* story = story_managers_ != 0 ? GetStoryServices() : nullptr;
      const bool missions = story != nullptr && story->HasMissionManager();
      if (travel_.mode == 0 && missions) story->FailAreaMissions();
      if (stage != nullptr) stage->RequestRefresh();
      if (link != nullptr) {
        link->EndFade(1, 0, 1, 0.5f);
        if (travel_.loading != 0) link->EndFade(3, 0, 1, 0.5f);
      }
      if (travel_.mode == 2) revive_timer_ = 1.0f;
      // The missions forbid saving through the Database's save-prohibition bit.
      if (travel_.mode == 0 && !(missions && SaveProhibited(services_.database))) SaveGame(true, false, true);
      SetSoundVolume(kLoadingChannel, 1.0f, 0.25f);
      ReleaseExclusiveScene();
      fast_travel_state_ = 14;
      return;
    }
    default:
      return;
  }
}

}  // namespace app::game::action
