#include "characters/attack/attack_object_fan.h"

#include <cmath>

#include "characters/attack/attack_object_container.h"
#include "runtime/util/thread_random.h"

namespace app::actor {

namespace {
constexpr float kEpsilon = 1.1920929e-7f;
constexpr float kPi = 3.14159265358979f;

void Direction(float pitch, float yaw, float out[3]) {
  out[0] = std::sin(yaw) * std::cos(pitch);
  out[1] = -std::sin(pitch);
  out[2] = std::cos(yaw) * std::cos(pitch);
}
}  // namespace

void AimAngles(const float direction[3], float* pitch, float* yaw) {
  const float dx = direction[0], dy = direction[1], dz = direction[2];
  if (std::fabs(dx) <= kEpsilon && std::fabs(dz) <= kEpsilon) {
    *yaw = 0.0f;
    *pitch = dy >= 0.0f ? -kPi / 2 : kPi / 2;
    return;
  }
  *yaw = std::atan2(dx, dz);
  *pitch = -std::atan2(dy, std::sqrt(dx * dx + dz * dz));
}

uint32_t SpawnAttackObjectFan(Actor* character, uint32_t attack_object_id, const float origin[3], uint32_t count,
                              float spread, const AttackFanOptions& options, bool aim, AttackHandle* out) {
  if (character == nullptr || count == 0) return 0;
  // The count comes from behaviour data: more than the table holds could never spawn.
  if (count > kAttackObjectCapacity) count = kAttackObjectCapacity;
  float pitch = 0.0f;
  float yaw = character->root_yaw();
  const auto* target = aim ? character->FindComponent<ActorComponentForActionTarget>() : nullptr;
  if (target != nullptr && target->has_target != 0) {
    const float d[3] = {target->target_point[0] - origin[0], target->target_point[1] - origin[1],
                        target->target_point[2] - origin[2]};
    AimAngles(d, &pitch, &yaw);
  }
  uint32_t spawned = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const float offset = count > 1 ? spread * (static_cast<float>(i) / static_cast<float>(count - 1) - 0.5f) : 0.0f;
    const float angles[3] = {pitch, yaw + offset, 0.0f};
    float vector[3];
    Direction(angles[0], angles[1], vector);
    AttackHandle handle;
    character->RequestAttack(handle, attack_object_id, origin, angles, vector, options.target_shape_id,
                             options.group);
    if (out != nullptr) out[i] = handle;
    if (!handle.null()) ++spawned;
  }
  return spawned;
}

float SpreadShotLimit(float distance, uint32_t shot_index, float spread_radius, float spread_distance,
                      uint32_t burst_length) {
  if (burst_length < 2 || shot_index >= burst_length - 1) return 0.0f;
  float radius = spread_radius;
  if (distance < spread_distance && spread_distance > 0.0f) radius *= distance / spread_distance;
  return radius * static_cast<float>(burst_length - 1 - shot_index) / static_cast<float>(burst_length - 1);
}

AttackHandle SpawnSpreadShot(Actor* actor, uint32_t attack_id, const float rotation[9], float distance,
                             const float position[3], uint32_t shot_index, float spread_radius,
                             float spread_distance, uint32_t burst_length) {
  AttackHandle handle;
  if (actor == nullptr) return handle;
  const float limit = SpreadShotLimit(distance, shot_index, spread_radius, spread_distance, burst_length);
  float spread = 0.0f, angle = 0.0f;
  if (limit > 0.0f) {
    qor::util::ThreadRandom& random = qor::util::ThreadRandom::Get();
    spread = random.NextFloat() * limit;
    angle = random.NextFloat() * 2.0f * kPi;
  }
  const float reach = distance > 0.0f ? distance : 1.0f;
  const float c = std::cos(angle) * spread, s = std::sin(angle) * spread;
  float target[3], d[3];
  for (int i = 0; i < 3; ++i) {
    // Row-major: column 0 is the side axis, 1 the up axis, 2 the forward axis.
    target[i] = position[i] + rotation[3 * i + 2] * reach + rotation[3 * i] * c + rotation[3 * i + 1] * s;
    d[i] = target[i] - position[i];
  }
  float angles[3] = {0.0f, 0.0f, 0.0f};
  AimAngles(d, &angles[0], &angles[1]);
  actor->RequestAttack(handle, attack_id, position, angles, target, 0, 0);
  return handle;
}

}  // namespace app::actor
