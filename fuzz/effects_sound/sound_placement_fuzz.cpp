// Sound placement images through their reader: a refused image leaves no banks and no
// records; an accepted one has every record wholly inside the image, with a known shape
// kind and ids in ascending order.
#include <cstdint>
#include <vector>

#include "effects_sound/placement/sound_placement_file.h"
#include "support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly `size` bytes, so that any read past the image is caught.
  const std::vector<uint8_t> image(data, data + size);
  core::SoundPlacementImage out;
  if (!core::ParseSoundPlacementImage(image.data(), image.size(), &out)) {
    FUZZ_CHECK(out.bank_ids.empty() && out.records.empty());
    return 0;
  }
  const uint8_t* end = image.data() + image.size();
  for (size_t i = 0; i < out.records.size(); ++i) {
    const core::SoundCollisionRecord& r = out.records[i];
    FUZZ_CHECK(r.shape_kind >= 1 && r.shape_kind <= 3);
    const uint32_t record_size = core::SoundPlacementRecordSize(static_cast<uint8_t>(r.shape_kind - 1));
    const auto* params = static_cast<const uint8_t*>(r.parameters);
    FUZZ_CHECK(reinterpret_cast<const uint8_t*>(r.desc) + 36 == params);
    FUZZ_CHECK(params + (record_size - core::kSoundPlacementRecordHead) <= end);
    FUZZ_CHECK(i == 0 || out.records[i - 1].id < r.id);
  }
  return 0;
}
