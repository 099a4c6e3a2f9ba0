#pragma once
// Behaviour keys: the NameHash of each behaviour name the plain and battle components
// know. The whole table is listed here so that a collision between any two keys is a
// compile error, also for keys that have no enter step.
#include <cstdint>
#include <iterator>
#include <string_view>

#include "runtime/name_hash.h"

namespace app::actor::behavior_key {

inline constexpr std::string_view kPlainNames[] = {
    "AERIAL_LOCOMOTION_FALL", "AERIAL_LOCOMOTION_JUMP", "AERIAL_LOCOMOTION_MOVE", "AERIAL_LOCOMOTION_START",
    "CLING_CANCEL_CLIMB", "CLING_CANCEL_FALL", "CLING_CORNER_TURN", "CLING_JUMP", "CLING_MOVE_LOOP",
    "CLING_MOVE_STOP", "CLING_START", "COMMON_INVULNERABLE_STAY", "COMMON_LIVING_FACE_TARGET", "COMMON_REACTION",
    "COMMON_REACTION_INVULNERABLE", "DAMAGE_REACTION_AERIAL_RETURN", "DAMAGE_REACTION_BLOW",
    "DAMAGE_REACTION_BLOW_DOWN", "DAMAGE_REACTION_FAINT", "DAMAGE_REACTION_GROUND_RETURN",
    "DAMAGE_REACTION_KNOCKBACK", "DAMAGE_REACTION_LIE_DOWN", "DAMAGE_REACTION_PUSH_BACK", "DAMAGE_REACTION_STUN",
    "DAMAGE_REACTION_WALL_HIT", "GROUND_LOCOMOTION_BRAKE", "GROUND_LOCOMOTION_CLIMB_JUMP_MOVE",
    "GROUND_LOCOMOTION_CLIMB_JUMP_STOP", "GROUND_LOCOMOTION_DASH", "GROUND_LOCOMOTION_DASH_CONTINUE",
    "GROUND_LOCOMOTION_DASH_START", "GROUND_LOCOMOTION_FACE_TARGET", "GROUND_LOCOMOTION_HIGH_JUMP",
    "GROUND_LOCOMOTION_JUMP", "GROUND_LOCOMOTION_LANDING_MOVE", "GROUND_LOCOMOTION_LANDING_STOP",
    "GROUND_LOCOMOTION_MOVE_LOOP", "GROUND_LOCOMOTION_MOVE_START", "GROUND_LOCOMOTION_MOVE_STOP",
    "GROUND_LOCOMOTION_MOVE_TURN", "GROUND_LOCOMOTION_TARGET_TURN", "STEP_JUMP_START",
    "STRAFE_AERIAL_LOCOMOTION_JUMP", "STRAFE_AERIAL_LOCOMOTION_MOVE", "STRAFE_AERIAL_LOCOMOTION_START",
    "STRAFE_GROUND_LOCOMOTION_IDLE", "STRAFE_GROUND_LOCOMOTION_LANDING_MOVE",
    "STRAFE_GROUND_LOCOMOTION_LANDING_STOP", "STRAFE_GROUND_LOCOMOTION_MOVE",
    "STRAFE_GROUND_LOCOMOTION_MOVE_START", "STRAFE_LOCOMOTION_IDLE", "WALL_JUMP_KICK",
};

inline constexpr std::string_view kBattleNames[] = {
    "COMMON_AERIAL_APPROACH_ATTACK", "COMMON_AERIAL_TAKEDOWN_ATTACK", "COMMON_ALTITUDE_MOVE",
    "COMMON_APPROACH_ATTACK", "COMMON_APPROACH_WARP", "COMMON_ATTACK", "COMMON_AVOID", "COMMON_FLOATING_MOVE",
    "COMMON_FLOATING_MOVE_START", "COMMON_FLOATING_MOVE_STOP", "COMMON_GROUND_MOVE", "COMMON_GROUND_MOVE_LOOP",
    "COMMON_LANDING_WARP", "COMMON_LOCATION_WARP", "COMMON_RISING_MOVE", "COMMON_RISING_MOVE_START",
    "COMMON_SHOOTING_ATTACK", "COMMON_SNEAKING_BARREL_CANCEL", "COMMON_SNEAKING_BARREL_DASH",
    "COMMON_SNEAKING_BARREL_DASH_START", "COMMON_SNEAKING_BARREL_DASH_TURN", "COMMON_SNEAKING_BARREL_FINISH",
    "COMMON_SNEAKING_BARREL_IDLE", "COMMON_SNEAKING_BARREL_MOVE", "COMMON_SNEAKING_BARREL_MOVE_START",
    "COMMON_SNEAKING_BARREL_MOVE_STOP", "COMMON_SNEAKING_BARREL_START", "COMMON_STAGE_DIVE_FALL",
    "COMMON_STAGE_DIVE_RISE", "COMMON_STRAFE_ATTACK", "COMMON_TAKEDOWN_ATTACK", "COMMON_TARGETING_GROUND_MOVE",
    "COMMON_WHIRL_SHOOTING_ATTACK",
};

static_assert(std::size(kPlainNames) == 52 && std::size(kBattleNames) == 33);

consteval bool KeysAreDistinct() {
  constexpr size_t n = std::size(kPlainNames) + std::size(kBattleNames);
  uint32_t keys[n] = {};
  size_t at = 0;
  for (std::string_view name : kPlainNames) keys[at++] = qor::util::NameHashConst(name);
  for (std::string_view name : kBattleNames) keys[at++] = qor::util::NameHashConst(name);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j)
      if (keys[i] == keys[j]) return false;
  return true;
}
static_assert(KeysAreDistinct(), "two behaviour names share a key");

// The battle keys whose enter steps are built.
inline constexpr uint32_t kCommonAttack = qor::util::NameHashConst("COMMON_ATTACK");
inline constexpr uint32_t kCommonApproachAttack = qor::util::NameHashConst("COMMON_APPROACH_ATTACK");
inline constexpr uint32_t kCommonAerialApproachAttack = qor::util::NameHashConst("COMMON_AERIAL_APPROACH_ATTACK");
inline constexpr uint32_t kCommonApproachWarp = qor::util::NameHashConst("COMMON_APPROACH_WARP");
inline constexpr uint32_t kCommonAvoid = qor::util::NameHashConst("COMMON_AVOID");
inline constexpr uint32_t kCommonGroundMove = qor::util::NameHashConst("COMMON_GROUND_MOVE");
inline constexpr uint32_t kCommonGroundMoveLoop = qor::util::NameHashConst("COMMON_GROUND_MOVE_LOOP");
inline constexpr uint32_t kCommonStrafeAttack = qor::util::NameHashConst("COMMON_STRAFE_ATTACK");

}  // namespace app::actor::behavior_key
