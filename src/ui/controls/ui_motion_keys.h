#pragma once
// Key evaluators of the motion player: for each of the 24 evaluator codes (value encoding
// x 4 + interpolation) a prepare step that caches a segment's values in the track state,
// a prepare-and-evaluate step, and an evaluation from the cached values alone.
#include <cstdint>

namespace ext::ui {

struct UiMotionTrackState {
  const uint8_t* entry = nullptr;   // the track's 12-byte entry in the image
  const uint8_t* cursor = nullptr;  // first key of the prepared segment; null: no target
  const uint8_t* first_key = nullptr;
  uint16_t key_count = 0;
  uint8_t code = 0;
  uint8_t channel = 0;
  uint8_t constant = 0;  // one key, value cached
  uint8_t applied = 0;   // written (constant) or disabled (no target)
  float scale = 1.0f;
  float y0 = 0, t0 = 0, inv = 0;
  float c0 = 0, c1 = 0, c2 = 0;  // y1 / slope / t1, or Hermite a, b, c
  uint32_t last = 0;             // f32 or i32 bits
};

// Key size in bytes of an evaluator code (0-23).
uint32_t UiMotionKeyStride(uint8_t code);
// Frame number of a key.
uint16_t UiMotionKeyFrame(const uint8_t* key);
// The key's value as the code's result (f32 bits, or the truncated i32 for encodings 4, 5).
uint32_t UiMotionKeyValue(uint8_t code, const uint8_t* key, float scale);
// Float to 32-bit integer, toward zero, clamped to the range (NaN gives 0).
int32_t UiMotionTruncate(float v);

struct UiMotionKeyEvaluator {
  using Prepare = void (*)(UiMotionTrackState& s, const uint8_t* k0);
  using PrepareEvaluate = uint32_t (*)(UiMotionTrackState& s, const uint8_t* k0, float time);
  using Evaluate = uint32_t (*)(const UiMotionTrackState& s, float time);
  static const Prepare kPrepare[24];
  static const PrepareEvaluate kPrepareEvaluate[24];
  static const Evaluate kEvaluate[24];
};

}  // namespace ext::ui
