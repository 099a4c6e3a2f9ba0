#pragma once
// A value that blends from where it stands to a target over a duration: the character's
// three value ramps (ramp 0 is its fade, the opacity its figure is drawn with).
#include <algorithm>
#include <cstdint>

namespace app::actor {

struct ValueRamp {
  float current = 1.0f;
  float target = 1.0f;
  float start = 1.0f;
  // The 8-byte timer: seconds run and seconds to run.
  float elapsed = 0.0f;
  float duration = 0.0f;

  // Starts a blend from the current value; a duration of 0 or less (or not finite) jumps.
  void Start(float to, float seconds);
  // Sets the value at once.
  void Set(float value);
  // Advances by `seconds`: while the blend runs, current = clamp(start + (target - start)
  // x elapsed / duration, 0, 1), the ratio held at 1 past the end; after it (or with no
  // duration) current = target, clamped likewise. True when current changed.
  bool Step(float seconds) {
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
  bool running() const { return elapsed < duration; }
};

}  // namespace app::actor
