#include "runtime/math/easing.h"

#include <cmath>

namespace qor::math {

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr float kPiF = 3.1415927f;

float Fraction(int32_t kind, float t) {
  switch (kind) {
    case kEaseOutSine:
      return std::sin(t * kHalfPi);
    case kEaseInSine:
      return 1.0f - std::sin(t * kHalfPi + kHalfPi);
    case kEaseInOutSine:
      return (std::sin(t * kPiF - kHalfPi) + 1.0f) * 0.5f;
    case kEaseInQuad:
      return t * t;
    case kEaseOutQuad:
      return 1.0f - (1.0f - t) * (1.0f - t);
    case kEaseInCubic:
      return t * t * t;
    case kEaseOutCubic:
      return 1.0f - (1.0f - t) * (1.0f - t) * (1.0f - t);
    case kEaseSmoothStep:
      return (3.0f - 2.0f * t) * t * t;
    default:
      return t;
  }
}

}  // namespace

float Ease(int32_t kind, float a, float b, float t) { return a + (b - a) * Fraction(kind, t); }

float EaseLinear(float a, float b, float t) { return a + (b - a) * t; }
float EaseOutQuad(float a, float b, float t) { return Ease(kEaseOutQuad, a, b, t); }
float EaseOutSine(float a, float b, float t) { return Ease(kEaseOutSine, a, b, t); }

}  // namespace qor::math
