#pragma once
// The effect service's sound start-up: the sound layer from the configuration image, then
// the game sound controller, which becomes the service's sound event listener. Without a
// valid image neither exists and the game runs silent.
#include <cstdint>

namespace qor::memory {
class AllocatorBase;
}

namespace app::system {

class EffectService;
class GameSoundController;

// `image` holds `size` bytes of "project.zksndcnf" and must outlive the sound layer.
// The layer and the controller take their memory from `allocator` (the global one when
// null). Answers the controller (null when silent or when it could not be made; the
// layer may then exist without it). The root layer runs it right after it constructs the
// service, with the engine's frame rate, and ShutdownSound before it deletes the service.
GameSoundController* InitSound(EffectService* service, const void* image, uint64_t size, float frame_rate,
                               qor::memory::AllocatorBase* allocator);
// Detaches and deletes the controller, then destroys the sound layer.
void ShutdownSound(EffectService* service, GameSoundController* controller);

}  // namespace app::system
