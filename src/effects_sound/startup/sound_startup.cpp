#include "effects_sound/startup/sound_startup.h"

#include "effects_sound/game_sound/game_sound_controller.h"
#include "effects_sound/startup/sound_configuration.h"
#include "runtime/memory/allocator.h"

namespace app::system {

GameSoundController* InitSound(EffectService* service, const void* image, uint64_t size, float frame_rate,
                               qor::memory::AllocatorBase* allocator) {
  if (allocator == nullptr) allocator = qor::memory::GlobalAllocator();
  if (StartSoundLayer(image, size, frame_rate, allocator) == nullptr) return nullptr;
  auto* controller = qor::memory::New<GameSoundController>(allocator, allocator, service);
  if (controller != nullptr && service != nullptr) service->set_sound_event_listener(controller);
  return controller;
}

void ShutdownSound(EffectService* service, GameSoundController* controller) {
  if (service != nullptr && controller != nullptr) {
    qor::async::ScopedCriticalSection hold(service->lock());
    service->set_sound_event_listener(nullptr);
  }
  if (controller != nullptr) qor::memory::Delete(controller->allocator(), controller);
  SoundLayer::Destroy();
}

}  // namespace app::system
