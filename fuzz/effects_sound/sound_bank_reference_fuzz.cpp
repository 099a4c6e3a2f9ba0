// Sound bank reference images through their reader: a refused image leaves an empty
// reference; an accepted one keeps its tables, cue sheet and wave-bank name inside the
// image, and every sound id it lists is found where it stands.
#include <cstdint>
#include <cstring>
#include <vector>

#include "effects_sound/service/sound_bank_reference.h"
#include "support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly `size` bytes, so that any read past the image is caught.
  const std::vector<uint8_t> image(data, data + size);
  app::system::SoundBankReference ref;
  if (!ref.Read(image.data(), image.size())) {
    FUZZ_CHECK(ref.count() == 0 && ref.cue_sheet() == nullptr && ref.Find(0) == -1);
    return 0;
  }
  const auto* begin = reinterpret_cast<const char*>(image.data());
  const char* end = begin + image.size();
  const auto* sheet = static_cast<const char*>(ref.cue_sheet());
  FUZZ_CHECK(sheet >= begin && ref.cue_sheet_size() <= static_cast<uint64_t>(end - sheet));
  FUZZ_CHECK(ref.wave_bank_name() >= begin && ref.wave_bank_name() + std::strlen(ref.wave_bank_name()) < end);
  for (uint32_t i = 0; i < ref.count(); ++i) {
    const int64_t found = ref.Find(ref.SoundIdAt(i));
    FUZZ_CHECK(found >= 0 && ref.SoundIdAt(static_cast<uint32_t>(found)) == ref.SoundIdAt(i));
    (void)ref.CueAt(i);
    (void)ref.PoolAt(i);
  }
  return 0;
}
