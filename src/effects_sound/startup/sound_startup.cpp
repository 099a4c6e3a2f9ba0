#include "effects_sound/startup/sound_startup.h"

#include <new>

#include "effects_sound/game_sound/game_sound_controller.h"
#include "effects_sound/startup/sound_configuration.h"

namespace app::system {

GameSoundController* InitSound(EffectService* service, const void* image, uint64_t size, float frame_rate,
                               qor::memory::AllocatorBase* allocator) {
  if (StartSoundLayer(image, size, frame_rate, allocator) == nullptr) return nullptr;
  auto* controller = new (std::nothrow) GameSoundController(allocator, service);
  if (controller != nullptr && service != nullptr) service->set_sound_event_listener(controller);
  return controller;
}

void ShutdownSound(EffectService* service, GameSoundController* controller) {
  if (service != nullptr && controller != nullptr) {
    qor::async::ScopedCriticalSection hold(service->lock());
    service->set_sound_event_listener(nullptr);
  }
  delete controller;
  SoundLayer::Destroy();
}

}  // namespace app::system
