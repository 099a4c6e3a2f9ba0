#include "actors/actor_services.h"

#include <atomic>

#include "actors/attack_spawner.h"
#include "actors/actor_world_hooks.h"

namespace app::actor {

namespace {
std::atomic<float> g_environment_scale{1.0f};
std::atomic<app::system::EffectService*> g_effects{nullptr};
std::atomic<ActorWorldHooks*> g_world{nullptr};
std::atomic<AttackSpawner*> g_spawner{nullptr};
}  // namespace

void SetEnvironmentTimeScale(float scale) { g_environment_scale.store(scale, std::memory_order_relaxed); }
float GetEnvironmentTimeScale() { return g_environment_scale.load(std::memory_order_relaxed); }

void SetActorEffectService(app::system::EffectService* service) { g_effects.store(service, std::memory_order_release); }
app::system::EffectService* GetActorEffectService() { return g_effects.load(std::memory_order_acquire); }

void SetActorWorldHooks(ActorWorldHooks* hooks) { g_world.store(hooks, std::memory_order_release); }
ActorWorldHooks* GetActorWorldHooks() { return g_world.load(std::memory_order_acquire); }

void PostWorldNotification(uint32_t kind, const void* payload) {
  if (ActorWorldHooks* hooks = GetActorWorldHooks()) hooks->PostWorldNotification(kind, payload);
}

ActorIdList LockWorldActorList() {
  ActorWorldHooks* hooks = GetActorWorldHooks();
  if (hooks == nullptr) return ActorIdList{};
  ActorIdList list = hooks->LockWorldActorList();
  list.holder = hooks;
  return list;
}

void UnlockWorldActorList(const ActorIdList& list) {
  if (list.holder != nullptr) list.holder->UnlockWorldActorList();
}

void PushGameEvent(uint32_t event_id, const void* data, uint32_t size) {
  if (ActorWorldHooks* hooks = GetActorWorldHooks()) hooks->PushGameEvent(event_id, data, size);
}

void RemoveGameEvents(uint32_t event_id) {
  if (ActorWorldHooks* hooks = GetActorWorldHooks()) hooks->RemoveGameEvents(event_id);
}

void SetAttackSpawner(AttackSpawner* spawner) { g_spawner.store(spawner, std::memory_order_release); }
AttackSpawner* GetAttackSpawner() { return g_spawner.load(std::memory_order_acquire); }

}  // namespace app::actor
