#include "control/camera/game_camera_manager.h"

#include <cmath>

#include "actors/actor.h"
#include "control/camera/camera_screen.h"
#include "engine/tick/tick_proxy_tray.h"
#include "entity/core/entity_operations.h"
#include "game_data/database.h"
#include "runtime/math/vector_ops.h"
#include "scene/display/camera_view.h"

namespace app::system {

const zk::TypeTag GameCameraManager::SystemTicker::kTypeTag{"app::system::GameCameraManager::SystemTicker"};
const GameCameraManager::ShakeKind GameCameraManager::kShakeKinds[kShakeKindCount] = {{0, 31}, {0, 23}};

void GameCameraManager::SystemTicker::Tick(const zk::TickArgument& argument) { manager_->Tick(argument.time_step); }

GameCameraManager::GameCameraManager(qor::memory::AllocatorBase* allocator, zk::TickProxyTray* tray,
                                     const Database* database)
    : core::CameraManager(kViewCount, kCameraCount, allocator), database_(database) {
  SetCollisionMasks(kCollisionInclude, kCollisionExclude);
  ticker_ = std::make_unique<SystemTicker>(this);
  if (tray != nullptr) {
    tray->AddTicker(ticker_.get());
    zk::TickProxy* collision = tray->FindTicker(zk::MakeName("CollisionStatus"));
    if (collision != nullptr) ticker_->AddDependency(collision);
  }
}

GameCameraManager::~GameCameraManager() {
  // The ticker is in no layer, so its detach only takes it out of its tray.
  ticker_->Detach();
}

void GameCameraManager::Tick(float step_seconds) {
  const float frames = time_scale_ * step_seconds * 60.0f;
  // Shake requests may arrive from other threads while the cameras update; they read the
  // views' cameras and start view shakes, so the whole update holds the lock (re-entrant).
  lock_.Enter();
  UpdateCameras(frames);
  Update(frames);
  lock_.Leave();
}

float GameCameraManager::Falloff(float d, float outer, float inner) {
  if (d > outer) return 0.0f;
  if (d <= inner) return 1.0f;
  const float f = 1.0f - (d - inner) / (outer - inner);
  return f > 0.0f ? f : 0.0f;
}

bool GameCameraManager::ViewCameraPosition(uint32_t view, qor::math::Vector3* out) const {
  const core::CameraViewRecord* r = GetViewCamera(view);
  if (r == nullptr || r->current == nullptr) return false;
  const auto& w = r->current->view->world.m;
  *out = {w[0][3], w[1][3], w[2][3]};
  return true;
}

bool GameCameraManager::ActorPosition(uint32_t actor_id, qor::math::Vector3* out) {
  core::Entity* e = core::FindActorById(actor_id);
  if (e == nullptr || !e->IsA(&app::actor::Actor::kTypeTag)) return false;
  const float* p = static_cast<app::actor::Actor*>(e)->position();
  *out = {p[0], p[1], p[2]};
  return true;
}

uint32_t GameCameraManager::GetCameraState(uint32_t view) const {
  const core::CameraViewRecord* r = GetViewCamera(view);
  return r != nullptr ? r->current_index : kNoCameraState;
}

GameCameraManager::ShakeRecord GameCameraManager::shake(uint32_t view) const {
  lock_.Enter();
  const ShakeRecord r = view < kViewCount ? shakes_[view] : ShakeRecord{};
  lock_.Leave();
  return r;
}

void GameCameraManager::Update(float frames) {
  lock_.Enter();
  for (uint32_t v = 0; v < kViewCount; ++v) {
    const core::CameraViewRecord* view = GetViewCamera(v);
    if (view == nullptr) continue;
    ShakeRecord& r = shakes_[v];
    const ShakeKind& row = kShakeKinds[static_cast<uint32_t>(r.kind) < kShakeKindCount ? r.kind : 0];
    if (!IsViewShaking(v) && !r.active) continue;
    if (r.source_actor_id != 0) ActorPosition(r.source_actor_id, &r.source_position);
    qor::math::Vector3 eye;
    if (ViewCameraPosition(row.view, &eye)) {
      const qor::math::Vector3 d = r.source_position - eye;
      const float f = Falloff(std::sqrt(qor::math::Dot(d, d)), r.outer_radius, r.inner_radius);
      SetViewShakeScale(v, f);
      r.strength = f * r.amplitude;
    }
    const uint32_t slot = view->current_index;
    SetCameraShakeEnabled(slot, slot < 32 && (row.camera_mask >> slot) & 1u);
  }
  core::CameraManager::Update(frames);
  lock_.Leave();
}

void GameCameraManager::RequestShake(uint32_t kind, float outer_radius, float inner_radius, float duration,
                                     uint32_t pattern, float amplitude, int32_t priority, uint32_t source_actor_id,
                                     const qor::math::Vector3* source_position, uint8_t flag) {
  if (kind >= kShakeKindCount) return;
  const uint32_t v = kShakeKinds[kind].view;
  lock_.Enter();
  qor::math::Vector3 eye;
  if (!ViewCameraPosition(v, &eye)) {
    lock_.Leave();
    return;
  }
  qor::math::Vector3 source{0.0f, 0.0f, 0.0f};
  if (source_actor_id != 0 && ActorPosition(source_actor_id, &source)) {
  } else if (source_position != nullptr) {
    source = *source_position;
  } else {
    lock_.Leave();
    return;
  }
  const qor::math::Vector3 d = source - eye;
  const float s = Falloff(std::sqrt(qor::math::Dot(d, d)), outer_radius, inner_radius) * amplitude;
  ShakeRecord& r = shakes_[v];
  if (r.priority != 0 || IsViewShaking(v)) {
    if (priority < r.priority || (priority == r.priority && s < r.strength)) {
      lock_.Leave();
      return;
    }
  }
  r.amplitude = amplitude;
  r.source_actor_id = source_actor_id;
  r.source_position = source;
  r.active = 1;
  r.strength = s;
  r.outer_radius = outer_radius;
  r.inner_radius = inner_radius;
  r.kind = static_cast<int32_t>(kind);
  r.flag = flag;
  StartViewShake(v, pattern, duration, 0.0f, s, flag);
  lock_.Leave();
}

void GameCameraManager::RequestShakePreset(uint32_t kind, uint32_t source_actor_id, float outer_radius,
                                           float inner_radius, uint32_t pattern, uint32_t preset_index,
                                           int32_t priority, float duration, uint8_t flag) {
  const float amplitude =
      database_ != nullptr ? database_->GetGameSystemParams().general.shake_amplitude(pattern, preset_index) : 0.0f;
  RequestShake(kind, outer_radius, inner_radius, duration, pattern, amplitude, priority, source_actor_id, nullptr,
               flag);
}

void GameCameraManager::RequestShakeById(int32_t shake_id, const qor::math::Vector3* source_position) {
  // The table holds eight entries; larger ids would read the values after it.
  if (shake_id < 0 || static_cast<uint32_t>(shake_id) >= GameSystemParamRecord::kShakeEntryCount) return;
  if (database_ == nullptr) return;
  const GameSystemParamRecord record = database_->GetGameSystemParams().general;
  if (!record) return;
  const GameSystemParamRecord::ShakeEntry e = record.shake_entry(static_cast<uint32_t>(shake_id));
  RequestShake(1, e.radius, e.radius, static_cast<float>(e.duration), 0, e.amplitude, e.priority, 0,
               source_position, 0);
}

void GameCameraManager::StopShake(uint32_t kind, float fade_time) {
  if (kind >= kShakeKindCount) return;
  const uint32_t v = kShakeKinds[kind].view;
  lock_.Enter();
  shakes_[v].flag = 0;
  StopViewShake(v, fade_time);
  lock_.Leave();
}

void GameCameraManager::OnViewResized(uint32_t width, uint32_t height) {
  if (height == 0) return;
  SetDefaultScreenViewport(static_cast<float>(width), static_cast<float>(height));
  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  for (uint32_t i = 0; i < kCameraCount; ++i) {
    if (GetCamera(i) != nullptr) SetCameraAspect(i, aspect);
  }
  core::CameraManager::Update(0.0f);
}

}  // namespace app::system
