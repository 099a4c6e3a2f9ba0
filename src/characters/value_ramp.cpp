#include "characters/value_ramp.h"

#include <algorithm>
#include <cmath>

namespace app::actor {

void ValueRamp::Start(float to, float seconds) {
  start = current;
  target = to;
  elapsed = 0.0f;
  duration = std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f;
}

void ValueRamp::Set(float value) {
  current = start = target = value;
  elapsed = duration = 0.0f;
}

bool ValueRamp::Step(float seconds) {
  const float before = current;
  if (elapsed < duration) {
    elapsed += seconds;
    // elapsed < duration held with a positive duration, so the division is safe; the
    // ratio stops at 1 so that a long frame does not carry the value past the target.
    const float ratio = std::min(elapsed / duration, 1.0f);
    current = std::clamp(start + (target - start) * ratio, 0.0f, 1.0f);
  } else {
    current = std::clamp(target, 0.0f, 1.0f);
  }
  return current != before;
}

}  // namespace app::actor
