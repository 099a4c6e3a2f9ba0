#include "ui/controls/ui_motion_keys.h"

#include <cmath>
#include <cstring>

namespace ext::ui {
namespace {

template <typename T>
T Read(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

uint32_t Bits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, 4);
  return b;
}

// Value, in-slope and out-slope of a key of encoding E, decoded to float.
template <uint8_t E>
struct Enc {
  static float Raw(const uint8_t* p) {
    if constexpr (E == 0) return Read<float>(p);
    if constexpr (E == 1 || E == 4) return float(Read<int8_t>(p));
    if constexpr (E == 2 || E == 5) return float(Read<uint8_t>(p));
    if constexpr (E == 3) return float(Read<int16_t>(p));
  }
  static constexpr bool kScaled = E >= 1 && E <= 3;
  static float Scale(float v, float scale) { return kScaled ? v * scale : v; }
  static constexpr uint32_t kValue = E == 0 ? 4 : 2;
  static constexpr uint32_t kIn = E == 0 ? 8 : E == 3 ? 4 : 3;
  static constexpr uint32_t kOut = E == 0 ? 12 : E == 3 ? 6 : 4;
  static float Value(const uint8_t* k, float scale) { return Scale(Raw(k + kValue), scale); }
  static float In(const uint8_t* k, float scale) { return Scale(Raw(k + kIn), scale); }
  static float Out(const uint8_t* k, float scale) { return Scale(Raw(k + kOut), scale); }
  static uint32_t Result(float v) { return E >= 4 ? uint32_t(UiMotionTruncate(v)) : Bits(v); }
};

float Frame(const uint8_t* k) { return float(UiMotionKeyFrame(k)); }

template <uint8_t Code>
struct Eval {
  static constexpr uint8_t E = Code / 4;
  static constexpr uint8_t I = Code % 4;
  using V = Enc<E>;
  static constexpr uint32_t kStride = I == 3 ? (E == 0 ? 16 : E == 3 ? 8 : 6) : (E == 0 ? 8 : 4);

  static void Prepare(UiMotionTrackState& s, const uint8_t* k0) {
    s.y0 = V::Value(k0, s.scale);
    if constexpr (I == 0) return;
    const uint8_t* k1 = k0 + kStride;
    if constexpr (I == 1) {
      s.c0 = V::Value(k1, s.scale);
      s.c1 = Frame(k1);
    } else if constexpr (I == 2) {
      s.t0 = Frame(k0);
      s.c0 = (V::Value(k1, s.scale) - s.y0) / (Frame(k1) - s.t0);
    } else {
      s.t0 = Frame(k0);
      s.inv = 1.0f / (Frame(k1) - s.t0);
      const float y0 = s.y0, m0 = V::Out(k0, s.scale);
      const float y1 = V::Value(k1, s.scale), m1 = V::In(k1, s.scale);
      s.c0 = 2 * y0 - 2 * y1 + m0 + m1;
      s.c1 = 3 * y1 - 3 * y0 - 2 * m0 - m1;
      s.c2 = m0;
    }
  }
  static float Compute(const UiMotionTrackState& s, float time) {
    if constexpr (I == 0) {
      return s.y0;
    } else if constexpr (I == 1) {
      return time < s.c1 ? s.y0 : s.c0;
    } else if constexpr (I == 2) {
      return s.y0 + (time - s.t0) * s.c0;
    } else {
      const float t = (time - s.t0) * s.inv;
      return ((s.c0 * t + s.c1) * t + s.c2) * t + s.y0;
    }
  }
  static uint32_t Evaluate(const UiMotionTrackState& s, float time) { return V::Result(Compute(s, time)); }
  static uint32_t PrepareEvaluate(UiMotionTrackState& s, const uint8_t* k0, float time) {
    Prepare(s, k0);
    return Evaluate(s, time);
  }
};

}  // namespace

uint32_t UiMotionKeyStride(uint8_t code) {
  const uint8_t e = code / 4;
  const bool hermite = code % 4 == 3;
  if (e == 0) return hermite ? 16 : 8;
  if (e == 3) return hermite ? 8 : 4;
  return hermite ? 6 : 4;
}

#define VELDRAKE_UI_CODES(X) \
  X(0) X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) \
  X(12) X(13) X(14) X(15) X(16) X(17) X(18) X(19) X(20) X(21) X(22) X(23)

#define VELDRAKE_UI_PREPARE(c) &Eval<c>::Prepare,
#define VELDRAKE_UI_PREPARE_EVAL(c) &Eval<c>::PrepareEvaluate,
#define VELDRAKE_UI_EVAL(c) &Eval<c>::Evaluate,
const UiMotionKeyEvaluator::Prepare UiMotionKeyEvaluator::kPrepare[24] = {VELDRAKE_UI_CODES(VELDRAKE_UI_PREPARE)};
const UiMotionKeyEvaluator::PrepareEvaluate UiMotionKeyEvaluator::kPrepareEvaluate[24] = {
    VELDRAKE_UI_CODES(VELDRAKE_UI_PREPARE_EVAL)};
const UiMotionKeyEvaluator::Evaluate UiMotionKeyEvaluator::kEvaluate[24] = {VELDRAKE_UI_CODES(VELDRAKE_UI_EVAL)};
#undef VELDRAKE_UI_PREPARE
#undef VELDRAKE_UI_PREPARE_EVAL
#undef VELDRAKE_UI_EVAL
#undef VELDRAKE_UI_CODES

uint32_t UiMotionKeyValue(uint8_t code, const uint8_t* key, float scale) {
  UiMotionTrackState s;
  s.scale = scale;
  // The constant evaluator of the same encoding reads only the key's value.
  return UiMotionKeyEvaluator::kPrepareEvaluate[(code / 4) * 4](s, key, 0.0f);
}

}  // namespace ext::ui
