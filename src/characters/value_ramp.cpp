#include "characters/value_ramp.h"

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

}  // namespace app::actor
