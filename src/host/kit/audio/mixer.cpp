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
  double pos = v.position;
  const double step = v.step;
  const float gl = v.gain_left;
  const float gr = v.gain_right;
  uint32_t i = 0;
  if (v.channels == 1) {
    for (; i < fast; ++i) {
      const uint32_t k = static_cast<uint32_t>(pos);
      const float f = static_cast<float>(pos - k);
      const float a = d[k];
      const float s = a + (d[k + 1] - a) * f;
      out[2 * i] += s * gl;
      out[2 * i + 1] += s * gr;
      pos += step;
    }
  } else {
    for (; i < fast; ++i) {
      const uint32_t k = static_cast<uint32_t>(pos);
      const float f = static_cast<float>(pos - k);
      const float al = d[2 * k], ar = d[2 * k + 1];
      out[2 * i] += (al + (d[2 * k + 2] - al) * f) * gl;
      out[2 * i + 1] += (ar + (d[2 * k + 3] - ar) * f) * gr;
      pos += step;
    }
  }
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
