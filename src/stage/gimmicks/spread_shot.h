#pragma once
// A turret's shot: one attack object aimed along a muzzle frame's forward axis at the
// target's distance, displaced by a spread that shrinks close up and narrows to nothing
// over the first shots of a burst. Our own design for the characters' spread shot,
// spawned through the actor's attack spawner.
#include <cstdint>

#include "actors/attack_spawner.h"

namespace app::actor {

class Actor;

// The largest displacement of shot `shot_index` (1 for the first shot): spread_radius,
// scaled by distance / spread_distance below spread_distance, times
// (burst_length - 1 - shot_index) / (burst_length - 1); 0 when burst_length < 2 or the
// shot is at burst_length - 1 or later. Defined once, with the characters' attack objects
// (characters/attack/attack_object_fan.cpp): the program links both folders.
float SpreadShotLimit(float distance, uint32_t shot_index, float spread_radius, float spread_distance,
                      uint32_t burst_length);

// `rotation` is row-major 3 x 3 with the axes as columns (x right, y up, z forward). The
// displacement is a random fraction of the limit at a random angle around the aim;
// `spread_out` (may be null) receives it.
AttackHandle SpawnSpreadShot(Actor* actor, uint32_t attack_id, const float rotation[9], float distance,
                             const float position[3], uint32_t shot_index, float spread_radius, float spread_distance,
                             uint32_t burst_length, float* spread_out = nullptr);

}  // namespace app::actor
