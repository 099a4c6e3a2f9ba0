#include "world/game_world/game_scene_manager.h"

#include <atomic>

#include "effects_sound/service/effect_service.h"
#include "engine/tick/tick_manager.h"
#include "entity/camera/camera_manager.h"
#include "entity/core/entity_system.h"
#include "world/game_world/engine_link.h"
#include "world/game_world/game_world.h"

namespace app::system {
namespace {

std::atomic<EffectService*> g_effects{nullptr};
std::atomic<core::CameraManager*> g_cameras{nullptr};

class RunningGameTargets final : public ScenePauseTargets {
 public:
  void PauseEffects(uint64_t mask) override {
    if (EffectService* e = g_effects.load(std::memory_order_acquire)) e->PauseByGroupMask(mask, 0.0f);
  }
  void ResumeEffects(uint64_t mask) override {
    if (EffectService* e = g_effects.load(std::memory_order_acquire)) e->ResumeByGroupMask(mask, 0.0f);
  }
  void HideEffects(uint64_t mask) override {
    if (EffectService* e = g_effects.load(std::memory_order_acquire)) e->HideByGroupMask(mask);
  }
  void ShowEffects(uint64_t mask) override {
    if (EffectService* e = g_effects.load(std::memory_order_acquire)) e->ShowByGroupMask(mask);
  }
  void SetCameraPauseMask(uint64_t mask) override {
    if (core::CameraManager* c = g_cameras.load(std::memory_order_acquire)) c->SetPauseMask(mask);
  }
  void SetRunMasks(uint64_t mask) override {
    if (core::TaskManagerFoundation* tasks = core::GetEntityTaskManager()) tasks->run_mask = mask;
    if (zk::TickManager* ticks = zk::TickManager::Get()) ticks->set_run_mask(mask);
  }
  // The menus' pauses reach the renderer and the collision dispatcher through the
  // application engine's forwards.
  void SetRenderingSuspended(bool suspended) override { EngineSetRenderingSuspended(suspended); }
  void SetActorCollisionSuspended(bool suspended) override { EngineSetCollisionSuspended(suspended); }
  void SetEntityTimeScale(float scale) override {
    if (core::EntitySystem* system = core::EntitySystem::Get()) system->SetTimeScale(scale);
  }
};

}  // namespace

ScenePauseTargets* DefaultScenePauseTargets() {
  static RunningGameTargets targets;
  return &targets;
}
void SetScenePauseEffectService(EffectService* service) { g_effects.store(service, std::memory_order_release); }
void SetScenePauseCameraManager(void* camera_manager) {
  g_cameras.store(static_cast<core::CameraManager*>(camera_manager), std::memory_order_release);
}

void GameSceneManager::List::Append(Request* r) {
  r->next = nullptr;
  r->previous = tail;
  if (tail) tail->next = r; else head = r;
  tail = r;
}

void GameSceneManager::List::Unlink(Request* r) {
  if (r->previous) r->previous->next = r->next; else head = r->next;
  if (r->next) r->next->previous = r->previous; else tail = r->previous;
  r->previous = r->next = nullptr;
}

GameSceneManager::GameSceneManager(ScenePauseTargets* targets)
    : targets_(targets != nullptr ? targets : DefaultScenePauseTargets()) {}

GameSceneManager::Request* GameSceneManager::FreeSlot(Request* slots) {
  for (uint32_t i = 0; i < kSlotCount; ++i) {
    if (slots[i].kind == 0) return &slots[i];
  }
  return nullptr;
}

void GameSceneManager::SetPauseCallbacks(PauseCallback begin, PauseCallback end, void* context) {
  qor::async::ScopedCriticalSection hold(lock_);
  begin_ = begin;
  end_ = end;
  callback_context_ = context;
}

bool GameSceneManager::RequestPause(uint32_t kind, uint32_t id, AcceptCallback accept, void* owner) {
  if (kind < 1 || kind > 9) return false;
  qor::async::ScopedCriticalSection hold(lock_);
  Request* slot = FreeSlot(requests_);
  if (slot == nullptr) return false;
  *slot = Request{nullptr, nullptr, kind, id, accept, nullptr, owner, 0, 0};
  pending_.Append(slot);
  return true;
}

bool GameSceneManager::ReleasePause(uint32_t id, ReleaseCallback release, uint64_t argument) {
  qor::async::ScopedCriticalSection hold(lock_);
  bool result = false;
  for (Request* r = active_.head; r != nullptr; r = r->next) {
    if (r->id == id) {
      r->release = release;
      r->argument = argument;
      r->releasing = 1;
      result = true;
      break;
    }
  }
  for (Request* r = pending_.head; r != nullptr; r = r->next) {
    if (r->id != id) continue;
    if (r->release != nullptr) r->release(id, r->argument);
    else if (release != nullptr) release(id, argument);
    pending_.Unlink(r);
    *r = Request{};
    return true;
  }
  return result;
}

void GameSceneManager::Update(float time_scale) {
  // The running world's slow or fast motion scales every frame's value; set only when
  // the world's scale changes it would otherwise last one frame.
  float world_scale = 1.0f;
  if (EngineLink* link = GetEngineLink()) {
    if (GameWorld* world = link->current_world()) world_scale = world->WorldTimeScale();
  }
  targets_->SetEntityTimeScale(time_scale * world_scale);
  qor::async::ScopedCriticalSection hold(lock_);
  // End the released pauses, re-applying the remaining ones in activation order.
  for (Request* r = active_.tail; r != nullptr;) {
    Request* previous = r->previous;
    if (r->releasing != 0) {
      if (r->release != nullptr) r->release(r->id, r->argument);
      active_.Unlink(r);
      EndPause(r->kind);
      for (Request* o = active_.tail; o != nullptr; o = o->previous) EndPause(o->kind);
      for (Request* o = active_.head; o != nullptr; o = o->next) BeginPause(o->kind);
      *r = Request{};
    }
    r = previous;
  }
  // Activate at most one request, while a work slot is free.
  while (FreeSlot(works_) != nullptr) {
    const uint32_t floor = active_.tail != nullptr ? active_.tail->kind : 0;
    Request* best = nullptr;
    for (Request* r = pending_.head; r != nullptr; r = r->next) {
      if (r->kind > floor && (best == nullptr || r->kind > best->kind)) best = r;
    }
    if (best == nullptr) break;
    pending_.Unlink(best);
    const Request request = *best;
    *best = Request{};
    Request* work = FreeSlot(works_);
    if (request.accept != nullptr && request.accept(request.id, request.owner, &work->kind)) continue;
    *work = request;
    work->releasing = 0;
    active_.Append(work);
    BeginPause(work->kind);
    break;
  }
}

void GameSceneManager::ReleaseAll() {
  qor::async::ScopedCriticalSection hold(lock_);
  while (Request* r = active_.tail) {
    EndPause(r->kind);
    active_.Unlink(r);
    *r = Request{};
  }
  while (Request* r = pending_.head) {
    pending_.Unlink(r);
    *r = Request{};
  }
}

void GameSceneManager::BeginPause(uint32_t kind) {
  if (begin_ != nullptr && !begin_(callback_context_, kind)) return;
  ScenePauseTargets& t = *targets_;
  switch (kind) {
    case 1:
      t.PauseEffects(0x1E06);
      t.SetRunMasks(kAllBits & ~uint64_t{0x1E06});
      break;
    case 4:
      t.PauseEffects(kAllBits);
      t.HideEffects(kAllBits);
      t.SetCameraPauseMask(kAllBits);
      t.SetRunMasks(0);
      t.SetRenderingSuspended(true);
      t.SetActorCollisionSuspended(true);
      break;
    case 8:
      t.PauseEffects(0x1F06);
      t.HideEffects(0x1F06);
      t.SetCameraPauseMask(0x1F06);
      t.SetRunMasks(kAllBits & ~uint64_t{0x1F06});
      t.SetRenderingSuspended(true);
      t.SetActorCollisionSuspended(true);
      break;
    case 9:
      t.PauseEffects(0x800001F06);
      t.SetCameraPauseMask(0x800001F06);
      t.SetRunMasks(kAllBits & ~uint64_t{0x800001F06});
      t.HideEffects(0x10000);
      t.SetActorCollisionSuspended(true);
      break;
    default:
      break;
  }
}

void GameSceneManager::EndPause(uint32_t kind) {
  if (end_ != nullptr && !end_(callback_context_, kind)) return;
  ScenePauseTargets& t = *targets_;
  switch (kind) {
    case 1:
      t.ResumeEffects(kAllBits);
      t.SetRunMasks(kAllBits);
      break;
    case 4:
    case 8:
    case 9:
      t.ShowEffects(kAllBits);
      t.ResumeEffects(kAllBits);
      t.SetCameraPauseMask(0);
      t.SetRunMasks(kAllBits);
      if (kind != 9) t.SetRenderingSuspended(false);
      t.SetActorCollisionSuspended(false);
      break;
    default:
      break;
  }
}

uint32_t GameSceneManager::pending_count() {
  qor::async::ScopedCriticalSection hold(lock_);
  uint32_t n = 0;
  for (Request* r = pending_.head; r != nullptr; r = r->next) ++n;
  return n;
}

uint32_t GameSceneManager::active_count() {
  qor::async::ScopedCriticalSection hold(lock_);
  uint32_t n = 0;
  for (Request* r = active_.head; r != nullptr; r = r->next) ++n;
  return n;
}

uint32_t GameSceneManager::newest_active_kind() {
  qor::async::ScopedCriticalSection hold(lock_);
  return active_.tail != nullptr ? active_.tail->kind : 0;
}

}  // namespace app::system
