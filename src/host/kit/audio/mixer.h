#pragma once
// The inner mixing loop: one voice of float samples (decoded at load) resampled by linear
// interpolation and added, with a left and a right gain, into interleaved stereo frames.
#include <cstdint>

namespace host::kit::audio {

struct MixVoice {
  const float* data = nullptr;    // interleaved samples, full scale 1
  uint32_t channels = 1;          // 1 or 2
  uint32_t end = 0;               // first frame past the part being played
  double position = 0.0;          // in source frames
  double step = 1.0;              // source frames per output frame
  float gain_left = 1.0f;
  float gain_right = 1.0f;
};

// Adds up to `frames` output frames of the voice into `out` (2 floats per frame) and
// advances its position; stops early when the position reaches `end`. Returns the frames
// written. The last source frame is held rather than interpolated past `end`.
uint32_t MixInto(MixVoice& voice, float* out, uint32_t frames);

// 2^(cents / 1200).
double CentsToRatio(float cents);

}  // namespace host::kit::audio
