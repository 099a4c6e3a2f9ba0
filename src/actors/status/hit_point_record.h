#pragma once
// Hit points with guards: current, maximum and floor values, the guards a change obeys and
// the flags the last change raised. Both changes saturate instead of overflowing.
#include <cstdint>

namespace app::actor {

struct HitPointRecord {
  // Result flags of the last change.
  static constexpr uint16_t kReachedZero = 1;
  static constexpr uint16_t kFloorHit = 2;
  static constexpr uint16_t kCeilingHit = 4;
  static constexpr uint16_t kDamaged = 8;
  // Guard bits.
  static constexpr uint16_t kLocked = 1;
  static constexpr uint16_t kNoLoss = 2;
  static constexpr uint16_t kNoGain = 4;
  static constexpr uint16_t kFloor = 8;
  static constexpr uint16_t kCeiling = 16;

  // Moves current toward value within the guards: nothing while locked, no decrease under
  // no-loss, no increase under no-gain; the floor guard keeps it at or above floor, the
  // ceiling guard at or below max; it never goes below 0. Answers the result flags.
  uint16_t Set(int64_t value);
  // Set(current - amount), computed without overflow.
  uint16_t Subtract(int64_t amount) { return Set(static_cast<int64_t>(current) - amount); }

  int32_t current = 0;
  int32_t max = 0;
  int32_t floor = 0;
  uint16_t result = 0;
  uint16_t guards = 0;
};
static_assert(sizeof(HitPointRecord) == 16);

}  // namespace app::actor
