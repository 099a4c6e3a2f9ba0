#include "world/game_world/engine_link.h"

#include <atomic>

#include "actors/status/actor_collision_manager.h"
#include "renderer/commands/game_render_commands.h"

namespace app::system {
namespace {
std::atomic<EngineLink*> g_link{nullptr};

void CollisionSuspended(bool suspended) {
  actor::ActorCollisionManager* dispatcher = actor::ActorCollisionManager::GetManager();
  if (dispatcher == nullptr) return;
  if (suspended) {
    dispatcher->SuspendActorCollision();
  } else {
    dispatcher->ResumeActorCollision();
  }
}
}  // namespace

void SetEngineLink(EngineLink* link) { g_link.store(link, std::memory_order_release); }
EngineLink* GetEngineLink() { return g_link.load(std::memory_order_acquire); }

void EngineLink::SetTimeHold(bool hold) { mirra::SetTimeHold(hold ? 1 : 0); }
void EngineLink::SetSpecialScreenEffect(bool on) { mirra::SetSpecialScreenEffectActive(on ? 1 : 0); }
void EngineLink::SetRenderTimeFactor(float factor) { mirra::SetRenderTimeFactor(factor); }
void EngineLink::SuspendRendering() { mirra::SuspendRendering(); }
void EngineLink::ResumeRendering() { mirra::ResumeRendering(); }
void EngineLink::SuspendCollision() { CollisionSuspended(true); }
void EngineLink::ResumeCollision() { CollisionSuspended(false); }

void EngineSetTimeHold(bool hold) {
  if (EngineLink* link = GetEngineLink()) {
    link->SetTimeHold(hold);
  } else {
    mirra::SetTimeHold(hold ? 1 : 0);
  }
}

void EngineSetSpecialScreenEffect(bool on) {
  if (EngineLink* link = GetEngineLink()) {
    link->SetSpecialScreenEffect(on);
  } else {
    mirra::SetSpecialScreenEffectActive(on ? 1 : 0);
  }
}

void EngineSetRenderTimeFactor(float factor) {
  if (EngineLink* link = GetEngineLink()) {
    link->SetRenderTimeFactor(factor);
  } else {
    mirra::SetRenderTimeFactor(factor);
  }
}

void EngineSetRenderingSuspended(bool suspended) {
  EngineLink* link = GetEngineLink();
  if (link != nullptr && suspended) {
    link->SuspendRendering();
  } else if (link != nullptr) {
    link->ResumeRendering();
  } else if (suspended) {
    mirra::SuspendRendering();
  } else {
    mirra::ResumeRendering();
  }
}

void EngineSetCollisionSuspended(bool suspended) {
  EngineLink* link = GetEngineLink();
  if (link != nullptr && suspended) {
    link->SuspendCollision();
  } else if (link != nullptr) {
    link->ResumeCollision();
  } else {
    CollisionSuspended(suspended);
  }
}

}  // namespace app::system
