#pragma once
// Small helpers of the particle simulation shared by the birth and the step of
// particles: factors kept away from zero, turns, 3 x 3 products and the two-piece tracks
// (start to middle key, then middle to end key, split at a middle time).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "effects_sound/effects/effect_math.h"

namespace app::system::particle_math {

inline constexpr float kEpsilon = effect_math::kEpsilon;
inline constexpr float kTwoPi = 6.2831855f;
inline constexpr float kPi = 3.1415927f;

inline bool NearOne(float k) { return k >= 0.9999999f && k <= 1.0000001f; }

// A factor kept at least epsilon away from zero, sign kept.
inline float AwayFromZero(float k) {
  if (k >= 0.0f && k < kEpsilon) return kEpsilon;
  if (k < 0.0f && k > -kEpsilon) return -kEpsilon;
  return k;
}

inline void Scale3(float v[3], float k) {
  if (NearOne(k)) return;
  k = AwayFromZero(k);
  for (int i = 0; i < 3; ++i) v[i] *= k;
}

inline void Multiply33(float out[9], const float a[9], const float b[9]) {
  float r[9];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
  }
  std::copy(r, r + 9, out);
}

// Turns (about x maps y, z; about y maps x, z), skipped for a near-identity turn.
inline void TurnX(float v[3], float angle) {
  const float s = std::sin(angle), c = std::cos(angle);
  if (effect_math::IsIdentityRotation(s, c)) return;
  const float y = v[1], z = v[2];
  v[1] = y * c - z * s;
  v[2] = y * s + z * c;
}

inline void TurnY(float v[3], float angle) {
  const float s = std::sin(angle), c = std::cos(angle);
  if (effect_math::IsIdentityRotation(s, c)) return;
  const float x = v[0], z = v[2];
  v[0] = x * c + z * s;
  v[2] = z * c - x * s;
}

// Where a two-key piece of a track stands: the piece (0 first, 1 second) and its
// fraction. A middle time at or past the lifetime ends the second piece at its end key.
[[gnu::always_inline]] inline float TrackFraction(int32_t age, int32_t mid, int32_t lifetime, bool* second) {
  if (age < mid) {
    *second = false;
    return static_cast<float>(age) / static_cast<float>(mid);
  }
  *second = true;
  const int64_t span = int64_t{lifetime} - mid;
  if (span <= 0) return 1.0f;
  return static_cast<float>(int64_t{age} - mid) / static_cast<float>(span);
}

[[gnu::always_inline]] inline float Lerp(float a, float b, float t) { return (b - a) * t + a; }

[[gnu::always_inline]] inline float Track3(const float keys[3], int32_t age, int32_t mid, int32_t lifetime) {
  bool second;
  const float t = TrackFraction(age, mid, lifetime, &second);
  return second ? Lerp(keys[1], keys[2], t) : Lerp(keys[0], keys[1], t);
}

[[gnu::always_inline]] inline void TrackVector(float* out, int n, const float* start, const float* middle,
                                               const float* end, int32_t age, int32_t mid, int32_t lifetime) {
  bool second;
  const float t = TrackFraction(age, mid, lifetime, &second);
  const float* a = second ? middle : start;
  const float* b = second ? end : middle;
#pragma GCC unroll 4
  for (int i = 0; i < n; ++i) out[i] = Lerp(a[i], b[i], t);
}

}  // namespace app::system::particle_math
