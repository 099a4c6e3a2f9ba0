#include "runtime/util/float_ramp.h"

#include <cmath>

namespace qor::util {

void FloatRamp::Reset() {
  duration = -1.0f;
  value = 0.0f;
  elapsed = 0.0f;
}

void FloatRamp::Start(float from_value, float to_value, float length, Easing curve) {
  from = from_value;
  to = to_value;
  duration = length;
  easing = curve;
  elapsed = 0.0f;
}

bool FloatRamp::Advance(float dt) {
  if (duration < elapsed) return false;
  // A ramp of no length is at its end at once; elapsed / duration would be 0 / 0.
  const float t = duration > 0.0f ? elapsed / duration : 1.0f;
  value = easing != nullptr ? easing(from, to, t) : to;
  if (duration > elapsed) {
    elapsed += dt;
    if (elapsed > duration) elapsed = duration;
  } else {
    elapsed = duration + dt;
    // A ramp of no length yields its end value once, whatever the step.
    if (duration == 0.0f && !(elapsed > duration)) elapsed = std::nextafter(0.0f, 1.0f);
  }
  return true;
}

}  // namespace qor::util
