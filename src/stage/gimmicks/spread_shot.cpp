#include "stage/gimmicks/spread_shot.h"

#include <cmath>

#include "actors/actor.h"
#include "runtime/util/thread_random.h"

namespace app::actor {

AttackHandle SpawnSpreadShot(Actor* actor, uint32_t attack_id, const float rotation[9], float distance,
                             const float position[3], uint32_t shot_index, float spread_radius, float spread_distance,
                             uint32_t burst_length, float* spread_out) {
  qor::util::ThreadRandom& random = qor::util::ThreadRandom::Get();
  const float limit = SpreadShotLimit(distance, shot_index, spread_radius, spread_distance, burst_length);
  const float spread = limit > 0.0f ? limit * random.NextFloat() : 0.0f;
  const float angle = limit > 0.0f ? random.NextFloat() * 6.2831855f : 0.0f;
  if (spread_out != nullptr) *spread_out = spread;
  const float reach = distance > 0.0f ? distance : 1.0f;
  float direction[3];
  for (int r = 0; r < 3; ++r) {
    const float right = rotation[r * 3 + 0];
    const float up = rotation[r * 3 + 1];
    const float forward = rotation[r * 3 + 2];
    direction[r] = forward * reach + (right * std::cos(angle) + up * std::sin(angle)) * spread;
  }
  const float length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
  if (length > 0.0f) {
    for (float& d : direction) d /= length;
  }
  const float horizontal = std::sqrt(direction[0] * direction[0] + direction[2] * direction[2]);
  const float angles[3] = {-std::atan2(direction[1], horizontal), std::atan2(direction[0], direction[2]), 0.0f};
  AttackHandle handle;
  if (actor == nullptr) return handle;
  return actor->RequestAttack(handle, attack_id, position, angles, direction, 0, 0);
}

}  // namespace app::actor
