#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "actors/status/hit_point_record.h"

namespace app::actor {
namespace {

using R = HitPointRecord;
constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();

struct GuardCase {
  const char* name;
  int32_t current, max, floor;
  uint16_t guards;
  int64_t amount;  // subtracted
  int32_t want_current;
  uint16_t want_result;
};

TEST(HitPointRecordTest, SubtractObeysEveryGuard) {
  const GuardCase cases[] = {
      {"plain loss", 100, 100, 0, 0, 30, 70, R::kDamaged},
      {"loss to zero", 20, 100, 0, 0, 20, 0, R::kDamaged | R::kReachedZero},
      {"loss past zero stops at zero", 20, 100, 0, 0, 50, 0, R::kDamaged | R::kReachedZero},
      {"already at zero", 0, 100, 0, 0, 5, 0, 0},
      {"locked", 50, 100, 0, R::kLocked, 10, 50, 0},
      {"locked gain", 50, 100, 0, R::kLocked, -10, 50, 0},
      {"no loss", 50, 100, 0, R::kNoLoss, 10, 50, 0},
      {"no loss lets gain", 50, 100, 0, R::kNoLoss, -10, 60, 0},
      {"no gain", 50, 100, 0, R::kNoGain, -10, 50, 0},
      {"no gain lets loss", 50, 100, 0, R::kNoGain, 10, 40, R::kDamaged},
      {"floor holds", 50, 100, 10, R::kFloor, 45, 10, R::kFloorHit | R::kDamaged},
      {"floor at current", 10, 100, 10, R::kFloor, 5, 10, R::kFloorHit},
      {"no floor guard", 50, 100, 10, 0, 45, 5, R::kDamaged},
      {"ceiling holds", 90, 100, 0, R::kCeiling, -30, 100, R::kCeilingHit},
      {"gain past max without ceiling", 90, 100, 0, 0, -30, 120, 0},
      {"huge loss saturates", 5, 100, 0, 0, int64_t{kMax32} + 10, 0, R::kDamaged | R::kReachedZero},
      {"most negative amount saturates", kMax32 - 1, kMax32, 0, 0, kMin32, kMax32, 0},
      {"ceiling and floor", 50, 60, 40, R::kCeiling | R::kFloor, -100, 60, R::kCeilingHit},
  };
  for (const GuardCase& c : cases) {
    SCOPED_TRACE(c.name);
    R r;
    r.current = c.current;
    r.max = c.max;
    r.floor = c.floor;
    r.guards = c.guards;
    r.result = 0xFFFF;  // the last change's flags replace older ones
    EXPECT_EQ(r.Subtract(c.amount), c.want_result);
    EXPECT_EQ(r.result, c.want_result);
    EXPECT_EQ(r.current, c.want_current);
  }
}

TEST(HitPointRecordTest, SetTakesValuesOutsideTheI32Range) {
  R r;
  r.current = 10;
  r.max = 100;
  EXPECT_EQ(r.Set(int64_t{kMax32} * 4), 0);
  EXPECT_EQ(r.current, kMax32);
  EXPECT_EQ(r.Set(int64_t{kMin32} * 4), R::kDamaged | R::kReachedZero);
  EXPECT_EQ(r.current, 0);
}

}  // namespace
}  // namespace app::actor
