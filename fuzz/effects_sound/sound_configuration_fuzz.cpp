// Sound configuration images through their reader: a refused image gives no pools; an
// accepted one keeps its project data inside the image and its pools within their limits.
#include <cstdint>
#include <vector>

#include "effects_sound/startup/sound_configuration.h"
#include "support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> image(data, data + size);
  app::system::SoundStartupSettings s;
  if (!app::system::ReadSoundConfiguration(image.data(), image.size(), 60.0f, &s)) {
    FUZZ_CHECK(s.pools.empty());
    return 0;
  }
  const auto* project = static_cast<const uint8_t*>(s.layer.project_data);
  FUZZ_CHECK(project >= image.data() && s.layer.project_data_size <= static_cast<uint64_t>(
                                                                          image.data() + image.size() - project));
  FUZZ_CHECK(s.layer.pool_count == static_cast<int32_t>(s.pools.size()));
  uint64_t voices = 0;
  for (const app::system::SoundVoicePoolDesc& p : s.pools) {
    FUZZ_CHECK(p.codec_kind <= 2 && p.voice_count >= 0 && p.voice_count <= 256 && p.name[8] == '\0');
    voices += static_cast<uint64_t>(p.voice_count);
  }
  FUZZ_CHECK(s.layer.max_virtual_voices == 2 * voices);
  return 0;
}
