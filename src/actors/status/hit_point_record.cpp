#include "actors/status/hit_point_record.h"

#include <cstdint>
#include <limits>

namespace app::actor {

uint16_t HitPointRecord::Set(int64_t value) {
  result = 0;
  if ((guards & kLocked) != 0) return result;
  const int64_t before = current;
  if (value < before && (guards & kNoLoss) != 0) return result;
  if (value > before && (guards & kNoGain) != 0) return result;
  if ((guards & kCeiling) != 0 && value > max) {
    value = max;
    result |= kCeilingHit;
  }
  if ((guards & kFloor) != 0 && value < floor) {
    value = floor;
    result |= kFloorHit;
  }
  if (value < 0) value = 0;
  if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
  current = static_cast<int32_t>(value);
  if (current < before) result |= kDamaged;
  if (current == 0 && before > 0) result |= kReachedZero;
  return result;
}

}  // namespace app::actor
