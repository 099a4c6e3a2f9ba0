#pragma once
// Easing curves for animating one float: f(a, b, t) = a + (b - a) u(t). Ease picks a curve
// by the number game data stores; the named curves are the ones code calls directly.
// t is never clamped; sines are single precision.
#include <cstdint>

namespace qor::math {

enum EaseKind : int32_t {
  kEaseLinear = 0,
  kEaseOutSine = 1,
  kEaseInSine = 2,
  kEaseInOutSine = 3,
  kEaseInQuad = 4,
  kEaseOutQuad = 5,
  kEaseInCubic = 6,
  kEaseOutCubic = 7,
  kEaseSmoothStep = 8,
};

// Curve `kind` (EaseKind); 0, negative and unknown numbers are linear.
float Ease(int32_t kind, float a, float b, float t);
// The same selection under the name the camera code uses.
inline float InterpolateEased(int32_t kind, float from, float to, float t) { return Ease(kind, from, to, t); }

float EaseLinear(float a, float b, float t);
float EaseOutQuad(float a, float b, float t);
float EaseOutSine(float a, float b, float t);

}  // namespace qor::math
