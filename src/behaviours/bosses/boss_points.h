#pragma once
// Points the bosses' attacks start from: an offset in a bone's frame or in the actor's own.
#include <cstdint>

#include "actors/actor.h"

namespace app::actor::behaviors {

// `offset` transformed by the world matrix of the bone named by `bone_key`; the actor's
// own world matrix for the key 0 or the root's, without a figure, or for a bone the
// actor does not know.
void BoneOffsetPoint(Actor* actor, uint32_t bone_key, const float offset[3], float out[3]);

// (pitch, yaw) that turn +z onto d: yaw = atan2(x, z), pitch = -atan2(y, the horizontal
// part along the yaw); with no horizontal part yaw 0 and pitch -pi/2 (up) or +pi/2.
void AimPitchYaw(const float d[3], float* pitch, float* yaw);

}  // namespace app::actor::behaviors
