#include "host/kit/audio/mixer.h"

#include <cmath>

namespace host::kit::audio {

double CentsToRatio(float cents) { return std::exp2(static_cast<double>(cents) / 1200.0); }

uint32_t MixInto(MixVoice& v, float* out, uint32_t frames) {
  if (v.data == nullptr || v.step <= 0.0 || !(v.position < v.end)) return 0;
  // Frames whose interpolation partner lies inside the part run without bounds tests.
  // The small margin keeps the accumulated position from reaching the partner's limit.
  const double room = static_cast<double>(v.end) - 1.0 - v.position - 1e-6;
  uint32_t fast = 0;
  if (room > 0.0) {
    const double n = std::ceil(room / v.step);
    fast = n >= frames ? frames : static_cast<uint32_t>(n);
  }
  const float* d = v.data;
  const float gl = v.gain_left;
  const float gr = v.gain_right;
  // The fast part steps a 32.32 fixed-point position: the frame index and the
  // interpolation fraction come out of one integer without float-to-int conversions.
  constexpr double kOne = 4294967296.0;
  constexpr float kFraction = 1.0f / 4294967296.0f;
  uint64_t fixed = static_cast<uint64_t>(v.position * kOne);
  const uint64_t fixed_step = static_cast<uint64_t>(v.step * kOne);
  uint32_t i = 0;
  if (v.channels == 1) {
    for (; i < fast; ++i) {
      const auto k = static_cast<uint32_t>(fixed >> 32);
      const float f = static_cast<float>(static_cast<uint32_t>(fixed)) * kFraction;
      const float a = d[k];
      const float s = a + (d[k + 1] - a) * f;
      out[2 * i] += s * gl;
      out[2 * i + 1] += s * gr;
      fixed += fixed_step;
    }
  } else {
    for (; i < fast; ++i) {
      const auto k = static_cast<uint32_t>(fixed >> 32);
      const float f = static_cast<float>(static_cast<uint32_t>(fixed)) * kFraction;
      const float al = d[2 * k], ar = d[2 * k + 1];
      out[2 * i] += (al + (d[2 * k + 2] - al) * f) * gl;
      out[2 * i + 1] += (ar + (d[2 * k + 3] - ar) * f) * gr;
      fixed += fixed_step;
    }
  }
  double pos = i > 0 ? static_cast<double>(fixed) / kOne : v.position;
  const double step = v.step;
  // The tail: the last source frame, held.
  for (; i < frames && pos < v.end; ++i) {
    const uint32_t k = static_cast<uint32_t>(pos);
    const float l = v.channels == 1 ? d[k] : d[2 * k];
    const float r = v.channels == 1 ? d[k] : d[2 * k + 1];
    out[2 * i] += l * gl;
    out[2 * i + 1] += r * gr;
    pos += step;
  }
  v.position = pos;
  return i;
}

}  // namespace host::kit::audio
