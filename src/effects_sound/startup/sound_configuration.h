#pragma once
// The sound start-up: the sound configuration image ("project.zksndcnf") lists the voice
// pools and holds the audio project data; it becomes the settings the sound layer is
// created with. Without a valid image no sound layer exists and the game runs silent.
#include <cstdint>
#include <vector>

#include "effects_sound/sound/sound_layer.h"

namespace qor::memory {
class AllocatorBase;
}

namespace app::system {

inline constexpr uint32_t kSoundConfigurationMagic = 0x3BE079D7u;
inline constexpr uint32_t kSoundPoolRecordSize = 24;
inline constexpr uint32_t kMaxVoicesPerPool = 256;
// NameHash of the codec names.
inline constexpr uint32_t kCodecHashAdx = 0x7FBC6D22u;
inline constexpr uint32_t kCodecHashHca = 0x5B4768AAu;
inline constexpr uint32_t kCodecHashHcaMx = 0x7EC0095Eu;

// The sound layer's settings with the pool descriptors and category list they point to.
struct SoundStartupSettings {
  SoundStartupSettings() = default;
  SoundStartupSettings(const SoundStartupSettings&) = delete;
  SoundStartupSettings& operator=(const SoundStartupSettings&) = delete;

  SoundLayerSettings layer{};
  std::vector<SoundVoicePoolDesc> pools;
  uint16_t category = 0xFFFF;
};

// Fills `out` from the `size` bytes of `image`; `frame_rate` is the engine's (60 or 30)
// and the sound server runs at twice it. False for no image, a wrong magic, a pool count
// or project data outside the image, an unknown codec or a pool of more than 256 voices.
bool ReadSoundConfiguration(const void* image, uint64_t size, float frame_rate, SoundStartupSettings* out);

// Creates the sound layer from the image with `allocator`; null when the image is not
// valid (silent) or the layer could not be created. The project data stays in the image,
// which must outlive the layer.
SoundLayer* StartSoundLayer(const void* image, uint64_t size, float frame_rate, qor::memory::AllocatorBase* allocator);

}  // namespace app::system
