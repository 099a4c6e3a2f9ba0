// Wave-bank images through the reads a cue's start makes: every wave the bank accepts
// has a known format and its samples lie in the image, and the header's count bounds
// the indices that read at all.
#include "host/kit/audio/kit_formats.h"
#include "support/fuzz_check.h"

namespace format = host::kit::audio::format;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ExactCopy image(data, size);
  uint32_t count = 0;
  const bool header = format::ReadWaveBankHeader(image.get(), size, &count);
  if (header) FUZZ_CHECK(format::kBankHeaderBytes + format::kWaveBytes * count <= size);
  const uint32_t probes = header ? count + 1 : 4;
  for (uint32_t i = 0; i < probes; ++i) {
    format::Wave wave{};
    if (!format::ReadWave(image.get(), size, i, &wave)) continue;
    FUZZ_CHECK(header && i < count);
    FUZZ_CHECK(wave.channels == 1 || wave.channels == 2);
    FUZZ_CHECK(wave.rate != 0 && wave.rate <= 192000);
    FUZZ_CHECK(fuzz::Inside(wave.data, 2ull * wave.channels * wave.frames, image.get(), size));
    // Samples are read in place as 16-bit values.
    FUZZ_CHECK(reinterpret_cast<uintptr_t>(wave.data) % 2 == reinterpret_cast<uintptr_t>(image.get()) % 2);
  }
  return 0;
}
