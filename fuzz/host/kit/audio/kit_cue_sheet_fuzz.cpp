// Cue-sheet images through the reads a cue-sheet load and a cue look-up make: an
// accepted sheet's cues all lie in the image, name at most the block limit and leave
// the blocks past their count zero; a refused sheet answers no count.
#include "host/kit/audio/kit_formats.h"
#include "support/fuzz_check.h"

namespace format = host::kit::audio::format;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ExactCopy image(data, size);
  uint32_t count = 0xA5A5A5A5u;
  if (!format::ReadCueSheetHeader(image.get(), size, &count)) {
    FUZZ_CHECK(count == 0xA5A5A5A5u);
    return 0;
  }
  FUZZ_CHECK(format::kSheetHeaderBytes + format::kCueBytes * count <= size);
  for (uint32_t i = 0; i < count; ++i) {
    const format::Cue cue = format::ReadCue(image.get(), i);
    FUZZ_CHECK(cue.block_count <= format::kMaxBlocks);
    for (uint32_t k = cue.block_count; k < format::kMaxBlocks; ++k) FUZZ_CHECK(cue.block_start[k] == 0);
  }
  return 0;
}
