#pragma once
// One float eased from `from` to `to` over a duration in the caller's time unit. Advance
// evaluates first and steps afterwards, so the first call after Start yields the value at
// t = 0, the call that finds the ramp at its end yields the value at t = 1, and the next
// one reports the end. t stays within [0, 1]. No allocation.
namespace qor::util {

struct FloatRamp {
  using Easing = float (*)(float a, float b, float t);

  // Inactive (duration -1), value 0.
  void Reset();
  // The value is kept until the next Advance.
  void Start(float from_value, float to_value, float length, Easing curve);
  // False when inactive or past its end; otherwise updates `value` and steps.
  bool Advance(float dt);

  float value = 0.0f;
  float from = 0.0f;
  float to = 0.0f;
  float elapsed = 0.0f;
  float duration = -1.0f;
  Easing easing = nullptr;
};

}  // namespace qor::util
