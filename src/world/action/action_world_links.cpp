#include "world/action/action_world_links.h"

#include <algorithm>

#include "control/camera/game_camera.h"
#include "control/camera/game_camera_manager.h"
#include "scene/display/camera_view.h"
#include "stage/streaming/stage_field.h"
#include "stage/streaming/stage_manager.h"
#include "world/action/action_world.h"
#include "world/enemies/enemy_manager.h"
#include "world/enemies/mob_manager.h"
#include "world/enemies/move_route.h"
#include "world/game_world/game_event_holder.h"
#include "world/game_world/game_event_manager.h"

namespace app::game::action {

actor::Character* ActionWorldLinkAdapter::GetPlayer() { return world_->player(); }

actor::GimmickFinder* ActionWorldLinkAdapter::GetGimmickFinder() {
  return world_->services().stage != nullptr ? &gimmicks_ : nullptr;
}

StageGimmickFinder ActionWorldLinkAdapter::StageGimmicks::Stage() const {
  const StageManager* stage = world_->services().stage;
  if (stage == nullptr) return StageGimmickFinder(nullptr);
  return StageGimmickFinder(stage->gimmick_map(), stage->field());
}

actor::Actor* ActionWorldLinkAdapter::StageGimmicks::FindGimmick(uint32_t gimmick_id) {
  return Stage().FindGimmick(gimmick_id);
}

uint32_t ActionWorldLinkAdapter::StageGimmicks::FindGimmicksByActionId(uint32_t action_id, const float centre[3],
                                                                       float radius, actor::Actor** out,
                                                                       uint32_t capacity) {
  return Stage().FindGimmicksByActionId(action_id, centre, radius, out, capacity);
}

uint8_t ActionWorldLinkAdapter::StageGimmicks::GetGimmickGroup(const actor::Actor* gimmick) {
  return Stage().GetGimmickGroup(gimmick);
}

bool ActionWorldLinkAdapter::StageGimmicks::IsGimmickBroken(const actor::Actor* gimmick) {
  return Stage().IsGimmickBroken(gimmick);
}

bool ActionWorldLinkAdapter::GetViewCameraForward(float out[3]) {
  system::GameCamera* camera = world_->game_camera();
  if (camera == nullptr || camera->view == nullptr) return false;
  for (int a = 0; a < 3; ++a) out[a] = camera->view->forward[a];
  return true;
}

float ActionWorldLinkAdapter::GetViewCameraFarDistance() {
  system::GameCamera* camera = world_->game_camera();
  return camera != nullptr && camera->view != nullptr ? camera->view->far_z : 0.0f;
}

uint32_t ActionWorldLinkAdapter::GetViewCameraState() {
  const system::GameCameraManager* cameras = world_->services().cameras;
  return cameras != nullptr ? cameras->GetCameraState(0) : system::GameCameraManager::kNoCameraState;
}

void ActionWorldLinkAdapter::SetTimeScaleRequest(uint32_t slot, float world_scale, float player_scale,
                                                 float environment_scale) {
  world_->SetTimeScaleRequest(slot, world_scale, player_scale, environment_scale);
}

void ActionWorldLinkAdapter::ClearTimeScaleRequest(uint32_t slot) { world_->ClearTimeScaleRequest(slot); }

void ActionWorldLinkAdapter::SetActorLock(actor::Actor* actor) { world_->SetActorLock(actor); }

void ActionWorldLinkAdapter::ClearActorLock(actor::Actor* actor) { world_->ClearActorLock(actor); }

void ActionWorldLinkAdapter::ResetWorldStateSlot() { world_->ResetWorldStateSlot(); }

uint32_t ActionWorldLinkAdapter::GetExtraModeIndicator() const { return world_->extra_mode_indicator(); }

void ActionWorldLinkAdapter::SetExtraModeIndicator(uint32_t value) { world_->set_extra_mode_indicator(value); }

bool ActionWorldLinkAdapter::FindMoveRoute(uint32_t id, actor::MoveRouteView* out) {
  system::MoveRouteRegistry* routes = world_->move_routes();
  if (routes == nullptr) return false;
  const system::MoveRouteRecord* record = routes->Find(id);
  if (record == nullptr) return false;
  // Points are 24 bytes: position, yaw and eight unread bytes, six floats a point.
  out->points = &record->point(0).x;
  out->count = record->point_count;
  out->stride = system::kMoveRoutePointSize / sizeof(float);
  return true;
}

PlacementReceiver* ActionGameReceiversAdapter::GetReceiver(PlacementKind kind) {
  switch (kind) {
    case PlacementKind::kEvents:
      return system::GetGameEventManager() != nullptr ? &events_ : nullptr;
    case PlacementKind::kEnemies:
      return world_->enemies() != nullptr ? &enemies_ : nullptr;
    case PlacementKind::kMobs:
      return world_->mobs() != nullptr ? &mobs_ : nullptr;
    case PlacementKind::kMoveRoutes:
      return world_->move_routes() != nullptr ? &routes_ : nullptr;
    default:
      return nullptr;
  }
}

void ActionGameReceiversAdapter::EventReceiver::Add(const void* data, uint64_t size, const float origin[3]) {
  if (system::GameEventManager* events = system::GetGameEventManager()) events->AddLocatedEvents(data, size, origin);
}

void ActionGameReceiversAdapter::EventReceiver::Remove(const void* data, uint64_t size) {
  if (system::GameEventManager* events = system::GetGameEventManager()) events->RemoveLocatedEvents(data, size);
}

void ActionGameReceiversAdapter::RouteReceiver::Add(const void* data, uint64_t size, const float origin[3]) {
  if (system::MoveRouteRegistry* routes = world_->move_routes()) routes->AddLocatedRoutes(data, size, origin);
}

void ActionGameReceiversAdapter::RouteReceiver::Remove(const void* data, uint64_t size) {
  if (system::MoveRouteRegistry* routes = world_->move_routes()) routes->RemoveLocatedRoutes(data, size);
}

void ActionGameReceiversAdapter::EnemyReceiver::Add(const void* data, uint64_t size, const float origin[3]) {
  if (EnemyManager* enemies = world_->enemies()) enemies->AddLocatedGroups(data, size, origin);
}

void ActionGameReceiversAdapter::EnemyReceiver::Remove(const void* data, uint64_t size) {
  if (EnemyManager* enemies = world_->enemies()) enemies->RemoveLocatedGroups(data, size);
}

void ActionGameReceiversAdapter::MobReceiver::Add(const void* data, uint64_t size, const float origin[3]) {
  if (MobManager* mobs = world_->mobs()) mobs->AddLocatedMobs(data, size, origin);
}

void ActionGameReceiversAdapter::MobReceiver::Remove(const void* data, uint64_t size) {
  if (MobManager* mobs = world_->mobs()) mobs->RemoveLocatedMobs(data, size);
}

}  // namespace app::game::action
