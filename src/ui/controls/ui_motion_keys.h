#pragma once
// Key evaluators of the motion player: for each of the 24 evaluator codes (value encoding
// x 4 + interpolation) a prepare step that caches a segment's values in the track state,
// a prepare-and-evaluate step, and an evaluation from the cached values alone.
#include <cstdint>
#include <cstring>

namespace ext::ui {

struct UiMotionTrackState {
  const uint8_t* entry = nullptr;   // the track's 12-byte entry in the image
  const uint8_t* cursor = nullptr;  // first key of the prepared segment; null: no target
  const uint8_t* first_key = nullptr;
  uint16_t key_count = 0;
  uint16_t segment = 0;  // index of the cursor's key
  int32_t seg_lo = 0;    // frames the cursor's segment holds: seg_lo <= frame < seg_hi
  int32_t seg_hi = 0;
  uint8_t stride = 0;
  uint8_t code = 0;
  uint8_t channel = 0;
  uint8_t constant = 0;  // one key, value cached
  uint8_t applied = 0;   // written (constant) or disabled (no target)
  float scale = 1.0f;
  float y0 = 0, t0 = 0, inv = 0;
  float c0 = 0, c1 = 0, c2 = 0;  // y1 / slope / t1, or Hermite a, b, c
  uint32_t last = 0;             // f32 or i32 bits
};

// Float to 32-bit integer, toward zero, clamped to the range (NaN gives 0).
inline int32_t UiMotionTruncate(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483520.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return int32_t(v);
}

// Key size in bytes of an evaluator code (0-23).
uint32_t UiMotionKeyStride(uint8_t code);
// Frame number of a key.
inline uint16_t UiMotionKeyFrame(const uint8_t* key) {
  uint16_t f;
  std::memcpy(&f, key, 2);
  return f;
}
// The key's value as the code's result (f32 bits, or the truncated i32 for encodings 4, 5).
uint32_t UiMotionKeyValue(uint8_t code, const uint8_t* key, float scale);

// The evaluate-prepared step of any code, inline: the cached values are floats for every
// encoding, so only the interpolation and the integer result depend on the code.
inline uint32_t UiMotionEvaluatePrepared(const UiMotionTrackState& s, float time) {
  float v;
  switch (s.code & 3u) {
    case 0: v = s.y0; break;
    case 1: v = time < s.c1 ? s.y0 : s.c0; break;
    case 2: v = s.y0 + (time - s.t0) * s.c0; break;
    default: {
      const float t = (time - s.t0) * s.inv;
      v = ((s.c0 * t + s.c1) * t + s.c2) * t + s.y0;
    }
  }
  if (s.code >= 16) return uint32_t(UiMotionTruncate(v));
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return bits;
}

struct UiMotionKeyEvaluator {
  using Prepare = void (*)(UiMotionTrackState& s, const uint8_t* k0);
  using PrepareEvaluate = uint32_t (*)(UiMotionTrackState& s, const uint8_t* k0, float time);
  using Evaluate = uint32_t (*)(const UiMotionTrackState& s, float time);
  static const Prepare kPrepare[24];
  static const PrepareEvaluate kPrepareEvaluate[24];
  static const Evaluate kEvaluate[24];
};

}  // namespace ext::ui
