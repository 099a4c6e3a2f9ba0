#include "app_shell/loading_progress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace app {
namespace {

TEST(LoadingProgress, FullTargetJumpsToTheDisplayedValueAndLowerTargetsAreIgnored) {
  LoadingProgress p;
  p.Set(50.0f, 1.0f);
  EXPECT_EQ(p.target(), 500000u);
  EXPECT_EQ(p.rate(), 500000u);
  p.Advance(1.0f);
  ASSERT_EQ(p.progress(), 500000u);
  // Eased while the target is below full.
  const float eased = (2.0f / (std::pow(2.7f, -3.0f) + 1.0f) - 1.0f) * 0.5f;
  EXPECT_FLOAT_EQ(p.Displayed(), eased);
  p.Set(30.0f, 1.0f);
  EXPECT_EQ(p.target(), 500000u) << "a lower percent changes nothing";
  p.Set(150.0f, 2.0f);
  EXPECT_EQ(p.target(), 1000000u);
  EXPECT_EQ(p.progress(), static_cast<uint32_t>(eased * 1000000.0f)) << "progress set to the shown value";
  EXPECT_EQ(p.rate(), (1000000u - p.progress()) / 2u);
  EXPECT_FLOAT_EQ(p.Displayed(), static_cast<float>(p.progress()) / 1e6f) << "linear once full";
  p.Advance(10.0f);
  EXPECT_EQ(p.progress(), 1000000u);
  EXPECT_EQ(p.Displayed(), 1.0f);
}

TEST(LoadingProgress, NoTimeOrANegativeOneReachesTheTargetInOneStep) {
  for (float seconds : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
    LoadingProgress p;
    p.Set(40.0f, seconds);
    EXPECT_EQ(p.target(), 400000u);
    p.Advance(1.0f / 60.0f);
    EXPECT_EQ(p.progress(), 400000u) << seconds;
  }
  LoadingProgress slow;
  slow.Set(1.0f, 1e9f);
  slow.Advance(1.0f / 60.0f);
  EXPECT_EQ(slow.progress(), 1u) << "at least one millionth a frame";
  EXPECT_EQ(LoadingProgress().Displayed(), 0.0f);
}

TEST(ScreenRequest, CountsOnPastTheTopToOneAndIsClosedUntilSetUp) {
  ScreenRequest r;
  r.requests = 0xFFFFFFFFu;
  r.Request();
  EXPECT_EQ(r.requests, 1u);
  EXPECT_FALSE(r.open());
  r.state = 2;
  EXPECT_FALSE(r.open());
  r.state = 3;
  EXPECT_TRUE(r.open());
}

TEST(SystemMessageRecord, KeepsAtMost511UnitsTerminated) {
  SystemMessageRecord record;
  const std::u16string long_text(600, u'x');
  record.SetText(long_text.c_str());
  EXPECT_EQ(std::u16string(record.text), std::u16string(511, u'x'));
  record.SetText(u"OK");
  EXPECT_EQ(std::u16string(record.text), u"OK");
  record.SetText(nullptr);
  EXPECT_EQ(record.text[0], u'\0');
}

}  // namespace
}  // namespace app
