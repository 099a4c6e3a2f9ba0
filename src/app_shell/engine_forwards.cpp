// The thin forwards through which the cut scenes, the world and the scripts reach the
// renderer and the actor collision dispatcher: each does only what its name says.
#include "actors/status/actor_collision_manager.h"
#include "app_shell/engine.h"
#include "engine/assets/asset_new_manager.h"
#include "renderer/commands/game_render_commands.h"

namespace app {

void Engine::SetEnvironmentTime(float value) { mirra::SetEnvironmentBaseHeight(value); }

void Engine::SetTimeHold(bool hold) { mirra::SetTimeHold(hold ? 1 : 0); }

void Engine::SetReflectionPass(bool on) { mirra::SetReflectionPassFlag(on ? 1 : 0); }

void Engine::SetOceanEnabled(bool on) { mirra::SetOceanFlag(on ? 1 : 0); }

void Engine::SetSpecialScreenEffect(bool on) { mirra::SetSpecialScreenEffectActive(on ? 1 : 0); }

void Engine::SetRenderTimeFactor(float factor) { mirra::SetRenderTimeFactor(factor); }

void Engine::SuspendRendering() { mirra::SuspendRendering(); }

void Engine::ResumeRendering() { mirra::ResumeRendering(); }

void Engine::SuspendCollision() {
  if (actor::ActorCollisionManager* dispatcher = actor::ActorCollisionManager::GetManager())
    dispatcher->SuspendActorCollision();
}

void Engine::ResumeCollision() {
  if (actor::ActorCollisionManager* dispatcher = actor::ActorCollisionManager::GetManager())
    dispatcher->ResumeActorCollision();
}

bool Engine::IsMainArchiveReady(uint32_t number) {
  zk::NewAssetManager* assets = zk::NewAssetManager::Instance();
  if (assets == nullptr) return false;
  zk::ReaderWriterLock::ReadScope read(assets->archive_lock());
  return assets->IsArchiveReady(0, number);
}

int Engine::MainArchiveFailure(uint32_t number) {
  zk::NewAssetManager* assets = zk::NewAssetManager::Instance();
  if (assets == nullptr) return 0;
  zk::ReaderWriterLock::ReadScope read(assets->archive_lock());
  if (!assets->IsArchiveFailed(0, number)) return 0;
  return assets->IsArchivePackFailed(0, number) ? 1 : 2;
}

}  // namespace app
