#pragma once
// Target searches of the attack behaviours: which opposing actor an attack aims at, the
// point it aims for on a given actor, and whether a point or shape lies in an attack's
// search volume. This is our own design of what the attacks hand over: a request word
// (low 16 bits the search kind, high 16 bits its option), a direction, the searcher's eye
// height and three distances with a cone angle.
//
// The search volume: from the searcher's eye point (position + eye height up), a target
// counts when its horizontal distance is at most `reach` (distance A), it lies at most
// `above` (distance B) higher and at most `below` (distance C) lower than the eye, and its
// horizontal bearing is within `cone` radians of the direction (a cone of pi or more
// takes every bearing).
#include <cstdint>

namespace app::actor {

class Actor;

struct TargetSearchVolume {
  float reach = 200.0f;
  float above = 200.0f;
  float below = 200.0f;
  float cone = 3.14159265f;
};

struct TargetSearchResult {
  uint32_t actor_id = 0;
  uint32_t shape_id = 0;
  float point[3] = {};
};

// The search option that asks for the alternative test: the target nearest the direction
// instead of the nearest one.
inline constexpr uint32_t kTargetSearchOptionAlternative = 2;
// The search kind whose targets are refreshed through GetTargetCenter.
inline constexpr uint32_t kTargetSearchKindCenter = 6;

// Whether `point` lies in the volume seen from `origin` (the eye point) along `direction`
// (only its horizontal part counts; a zero one takes every bearing).
bool TestTargetPointInCone(const float origin[3], const float direction[3], const float point[3],
                           const TargetSearchVolume& volume);
// The same for a collision shape: found by id, enabled (and its group enabled), at its
// world position. False for a missing or disabled shape.
bool TestTargetShapeInCone(const float origin[3], const float direction[3], uint32_t shape_id,
                           const TargetSearchVolume& volume);

// The point an attack aims for on `target`: its position raised by half its body height
// plus `raise`, pulled `pull` towards `from` horizontally (never past it).
void GetTargetCenter(const Actor* owner, const Actor* target, const float from[3], float raise, float pull,
                     float out[3]);

// Searches the world's actors (under the world's actor-list lock) for an opposing actor
// in the volume: one that is not the owner, shares no team bit with it and is an
// app::actor::Actor. The nearest wins, or with the alternative option the one nearest the
// direction. The point is GetTargetCenter's for kind 6, else the actor's position raised
// by half its body height. False when none is found.
bool FindAttackTarget(const Actor* owner, uint32_t request, const float direction[3], float eye_height,
                      uint32_t flags, const TargetSearchVolume& volume, float param_a, float param_b,
                      TargetSearchResult* out);

// The aim point on a known target: succeeds when the target lies in the volume (along
// the direction); the point as FindAttackTarget gives it, shape 0. Without a target, the
// search of FindAttackTarget.
bool FindAimPoint(const Actor* owner, uint32_t request, const float direction[3], const Actor* target,
                  float eye_height, uint32_t flags, const TargetSearchVolume& volume, float param_a, float param_b,
                  TargetSearchResult* out);

}  // namespace app::actor
