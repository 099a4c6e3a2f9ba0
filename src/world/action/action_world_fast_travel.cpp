// Fast travel and the revive after a fall: a fourteen-state sequence under the world's
// exclusive scene that fades out, moves the player (finding the ground when asked),
// waits for the stage and fades back in; a menu travel ends with an automatic save.
#include <chrono>
#include <cmath>
#include <limits>

#include "characters/playable_character.h"
#include "collision/collision_records.h"
#include "control/camera/game_camera.h"
#include "control/manager/character_control_manager.h"
#include "entity/move/collision_mesh_world.h"
#include "entity/move/terrain_collision_worker.h"
#include "stage/streaming/stage_manager.h"
#include "world/action/action_world.h"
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

bool ActionWorld::IsTargetAway() const {
  const uint32_t stage = travel_.stage != 0 ? travel_.stage : current_stage_id_;
  if (stage != current_stage_id_) return true;
  if (player_ == nullptr) return false;
  const float* p = player_->position();
  return std::hypot(travel_.position[0] - p[0], travel_.position[2] - p[2]) >= kAwayDistance;
}

float ActionWorld::FindGround(float x, float z) const {
  const float fallback = player_ != nullptr ? player_->position()[1] : 0.0f;
  core::CollisionMeshWorld* meshes = core::TerrainCollisionWorld();
  if (meshes == nullptr) return fallback;
  const float origin[3] = {x, 10000.0f, z};
  core::CollisionMeshQuery query;
  query.direction[1] = -20000.0f;
  query.include_mask = 0x100;
  zk::CollisionHitRecord hit;
  if (!core::RaycastCollisionMeshes(*meshes, origin, query, &hit) || hit.hit == 0) return fallback;
  // Water surfaces carry 0x20: the player lands above them.
  return hit.point[1] + ((hit.triangle_attribute & 0x20) != 0 ? 50.0f : 0.0f);
}

void ActionWorld::StepFastTravel(float frame_time) {
  system::EngineLink* link = system::GetEngineLink();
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
      [[fallthrough]];
    case 6:
      if (travel_.position[1] == kFloatMax) {
        if (travel_.frames == 0 && player_ != nullptr) player_->AddSuspendFlags(8);
        if (++travel_.frames < 10) return;
      }
      fast_travel_state_ = 7;
      [[fallthrough]];
    case 7:
      if (travel_.position[1] == kFloatMax) {
        if (!IsStageReady()) return;
        travel_.position[1] = FindGround(travel_.position[0], travel_.position[2]);
      }
      fast_travel_state_ = 8;
      [[fallthrough]];
    case 8:
      if (player_ != nullptr) {
        player_->WarpTo(travel_.position, travel_.direction, 0, true);
        player_->AddSuspendFlags(8);
      }
      if (camera_ != nullptr) camera_->StartTransition(0.0f);
      travel_.frames = 0;
      fast_travel_state_ = 9;
      return;
    case 9:
      if (travel_.frames++ < 10) return;
      fast_travel_state_ = 10;
      [[fallthrough]];
    case 10:
      if (player_ != nullptr) {
        player_->RemoveSuspendFlags(8);
        if (player_->status != nullptr) player_->status->EnableProximity();
      }
      travel_.frames = 0;
      fast_travel_state_ = 11;
      return;
    case 11:
      if (travel_.frames++ < 4) return;
      if (!IsStageReady() && services_.stage != nullptr) return;
      if (travel_.loading_start != 0 && NowMs() - travel_.loading_start < kLoadingMinimumMs) return;
      if (travel_.loading != 0 && link != nullptr) link->SetLoadingProgress(100.0f, 0.5f);
      fast_travel_state_ = 12;
      [[fallthrough]];
    case 12:
      if (travel_.loading != 0 && link != nullptr && link->EndLoadingScreen()) return;
      fast_travel_state_ = 13;
      [[fallthrough]];
    case 13:
      if (camera_ != nullptr) camera_->StartTransition(0.0f);
      if (player_ != nullptr && player_->status != nullptr) player_->status->SetStatusFlags(false, kStatusTravelling);
      if (control_ != nullptr) {
        control_->SetSuspendBits(CharacterControlManager::kSuspendLoading, false);
        control_->player_control().SetPlayerControlFlags(false, kControlFlagTravel);
      }
      if (link != nullptr) {
        link->EndFade(1, 0, 1, 0.5f);
        if (travel_.loading != 0) link->EndFade(3, 0, 1, 0.5f);
      }
      if (travel_.mode == 2) revive_timer_ = 1.0f;
      // The missions' save veto is not behind the story seam yet: a menu travel saves.
      if (travel_.mode == 0) SaveGame(true, false, true);
      SetSoundVolume(kLoadingChannel, 1.0f, 0.25f);
      ReleaseExclusiveScene();
      fast_travel_state_ = 14;
      return;
    default:
      return;
  }
}

}  // namespace app::game::action
