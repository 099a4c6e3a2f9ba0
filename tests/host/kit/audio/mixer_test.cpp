#include "host/kit/audio/mixer.h"

#include <gtest/gtest.h>

#include <vector>

namespace host::kit::audio {
namespace {

TEST(Mixer, InterpolatesHoldsTheLastFrameAndStopsAtTheEnd) {
  const std::vector<float> mono = {0.0f, 1.0f, 0.0f, -1.0f};
  MixVoice v{mono.data(), 1, 4, 0.0, 0.5, 1.0f, 0.5f};
  std::vector<float> out(2 * 10, 0.0f);
  // Positions 0, 0.5, ..., 3.5: seven interpolated frames and the last one held.
  EXPECT_EQ(MixInto(v, out.data(), 10), 8u);
  const float left[] = {0.0f, 0.5f, 1.0f, 0.5f, 0.0f, -0.5f, -1.0f, -1.0f, 0.0f, 0.0f};
  for (int i = 0; i < 10; ++i) {
    EXPECT_FLOAT_EQ(out[2 * i], left[i]) << i;
    EXPECT_FLOAT_EQ(out[2 * i + 1], 0.5f * left[i]) << i;
  }
  EXPECT_DOUBLE_EQ(v.position, 4.0);
  EXPECT_EQ(MixInto(v, out.data(), 10), 0u);

  // Stereo keeps its channels apart and adds to what is there.
  const std::vector<float> stereo = {0.25f, -0.25f, 0.75f, -0.75f, 0.25f, -0.25f};
  MixVoice s{stereo.data(), 2, 3, 0.0, 1.5, 1.0f, 1.0f};
  std::vector<float> mix(2 * 4, 1.0f);
  EXPECT_EQ(MixInto(s, mix.data(), 4), 2u);  // positions 0 and 1.5
  EXPECT_FLOAT_EQ(mix[0], 1.25f);
  EXPECT_FLOAT_EQ(mix[1], 0.75f);
  EXPECT_FLOAT_EQ(mix[2], 1.5f);   // halfway between 0.75 and 0.25
  EXPECT_FLOAT_EQ(mix[3], 0.5f);
  EXPECT_FLOAT_EQ(mix[4], 1.0f);   // past the end: untouched
  EXPECT_NEAR(CentsToRatio(1200.0f), 2.0, 1e-12);
  EXPECT_NEAR(CentsToRatio(-1200.0f), 0.5, 1e-12);
}

}  // namespace
}  // namespace host::kit::audio
