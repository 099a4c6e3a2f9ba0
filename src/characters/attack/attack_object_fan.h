#pragma once
// Spawning several attack objects at once: a fan spread evenly in yaw about an aim, and
// the shot of a burst displaced at random about its aim.
#include <cstdint>

#include "actors/actor.h"

namespace app::actor {

// The fan's two option words, read as what each object is requested with: the target
// shape id and the group key (0: the character's own).
struct AttackFanOptions {
  uint32_t target_shape_id = 0;
  uint32_t group = 0;
};

// The (pitch, yaw) that turn the forward axis (0, 0, 1) onto `direction`: yaw =
// atan2(x, z), pitch = -atan2(y, horizontal length); straight up or down gives yaw 0 and
// pitch -pi/2 or +pi/2.
void AimAngles(const float direction[3], float* pitch, float* yaw);

// Spawns `count` objects from the origin whose yaws spread evenly over `spread` radians
// centred on the aim: with `aim` and a target in the character's ActionTarget component,
// toward that target (its pitch too); otherwise along the character's root yaw, level.
// Each object's vector is its unit direction. A count above the table's 1024 is taken as
// 1024. `out`, when given, receives one handle per object. Answers how many were spawned.
uint32_t SpawnAttackObjectFan(Actor* character, uint32_t attack_object_id, const float origin[3], uint32_t count,
                              float spread, const AttackFanOptions& options, bool aim, AttackHandle* out = nullptr);

// The radius a burst's shot may stray by: spread_radius, scaled by distance /
// spread_distance while the distance is below spread_distance; of that, the fraction
// (burst_length - 1 - shot_index) / (burst_length - 1), and 0 when the burst is shorter
// than 2 or shot_index >= burst_length - 1.
float SpreadShotLimit(float distance, uint32_t shot_index, float spread_radius, float spread_distance,
                      uint32_t burst_length);

// Spawns one object from `position` aimed at the point `distance` along the rotation's
// forward axis (its third column; a distance of 0 or less aims 1 unit ahead), displaced
// in the plane of the other two axes by a random fraction of SpreadShotLimit at a random
// angle (the calling thread's generator). The object's vector is that target point.
AttackHandle SpawnSpreadShot(Actor* actor, uint32_t attack_id, const float rotation[9], float distance,
                             const float position[3], uint32_t shot_index, float spread_radius,
                             float spread_distance, uint32_t burst_length);

}  // namespace app::actor
