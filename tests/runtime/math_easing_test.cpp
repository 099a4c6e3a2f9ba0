#include <gtest/gtest.h>

#include <cmath>

#include "runtime/math/easing.h"
#include "runtime/util/float_ramp.h"

namespace qor {
namespace {

TEST(Ease, CurvesByKindFromZeroToOneAtTheMidpoint) {
  struct Case {
    int32_t kind;
    float expect;
  } cases[] = {
      {0, 0.5f},          {-3, 0.5f},          {9, 0.5f},   {1, 0.70710677f}, {2, 0.29289323f}, {3, 0.5f},
      {4, 0.25f},         {5, 0.75f},          {6, 0.125f}, {7, 0.875f},      {8, 0.5f},
  };
  for (const Case& c : cases) EXPECT_NEAR(math::Ease(c.kind, 0.0f, 1.0f, 0.5f), c.expect, 1e-6f) << c.kind;
}

TEST(Ease, EveryCurveMeetsBothEndsAndScalesToTheRange) {
  for (int32_t kind = 0; kind <= 8; ++kind) {
    EXPECT_NEAR(math::Ease(kind, 2.0f, -6.0f, 0.0f), 2.0f, 1e-6f) << kind;
    EXPECT_NEAR(math::Ease(kind, 2.0f, -6.0f, 1.0f), -6.0f, 1e-5f) << kind;
    const float unit = math::Ease(kind, 0.0f, 1.0f, 0.3f);
    EXPECT_NEAR(math::InterpolateEased(kind, 2.0f, -6.0f, 0.3f), 2.0f - 8.0f * unit, 1e-5f) << kind;
  }
  // t is not clamped.
  EXPECT_FLOAT_EQ(math::Ease(4, 0.0f, 1.0f, 2.0f), 4.0f);
  EXPECT_FLOAT_EQ(math::EaseLinear(1.0f, 3.0f, 1.5f), 4.0f);
  EXPECT_FLOAT_EQ(math::EaseOutQuad(0.0f, 4.0f, 0.5f), 3.0f);
  EXPECT_NEAR(math::EaseOutSine(0.0f, 2.0f, 1.0f / 3.0f), 1.0f, 1e-6f);
}

TEST(FloatRamp, StepsThroughItsValuesThenReportsTheEnd) {
  util::FloatRamp ramp;
  ramp.Reset();
  EXPECT_FALSE(ramp.Advance(0.4f));
  EXPECT_EQ(ramp.value, 0.0f);

  ramp.Start(0.0f, 10.0f, 1.0f, math::EaseLinear);
  for (float expect : {0.0f, 4.0f, 8.0f, 10.0f}) {
    EXPECT_TRUE(ramp.Advance(0.4f));
    EXPECT_NEAR(ramp.value, expect, 1e-5f);
  }
  EXPECT_FALSE(ramp.Advance(0.4f));
  EXPECT_NEAR(ramp.value, 10.0f, 1e-5f);

  // Held at its end by a step of 0 it keeps yielding the end value.
  ramp.Start(5.0f, 1.0f, 0.5f, math::EaseOutQuad);
  ASSERT_TRUE(ramp.Advance(0.5f));
  EXPECT_FLOAT_EQ(ramp.value, 5.0f);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(ramp.Advance(0.0f));
    EXPECT_FLOAT_EQ(ramp.value, 1.0f);
  }
  EXPECT_TRUE(ramp.Advance(0.1f));
  EXPECT_FALSE(ramp.Advance(0.1f));
}

TEST(FloatRamp, ZeroLengthYieldsItsEndOnceWhateverTheStep) {
  for (float dt : {0.0f, 0.25f}) {
    util::FloatRamp ramp;
    ramp.Start(3.0f, 7.0f, 0.0f, math::EaseOutSine);
    EXPECT_TRUE(ramp.Advance(dt));
    EXPECT_EQ(ramp.value, 7.0f);
    EXPECT_FALSE(ramp.Advance(dt));
    EXPECT_EQ(ramp.value, 7.0f);
  }
}

}  // namespace
}  // namespace qor
