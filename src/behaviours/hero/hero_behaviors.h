#pragma once
// The hero's behaviours: their keys, the enter steps the hero's component turns them
// into, and the operations they share (the swing route, the reticle attack, the warp
// beside a target).
#include <cstdint>
#include <iterator>
#include <string_view>

#include "behaviours/behavior_keys.h"
#include "behaviours/hero/tobren_state_behavior_component.h"
#include "runtime/name_hash.h"

namespace app::actor::behaviors::hero {

using Tobren = CharacterTobrenComponentForStateBehavior;

inline constexpr std::string_view kHeroNames[] = {
    "HOOKING_ARM", "HOOKING_JUMP", "HOOKING_ROCKET", "HOOKING_TARZAN", "HOOKING_TARZAN_SWING", "HOVERING",
    "FORM3_RUSH_MOVE", "RETICLE_ATTACK", "SUSPEND_GRAVITY", "COMMON_KORRABASH_ATTACK", "COMMON_SENSATION_WARP",
    "FORM2_CLAIRVOYANCE_SNIPE",
};

// The hero's keys collide neither with each other nor with the plain and battle keys.
consteval bool HeroKeysAreDistinct() {
  constexpr size_t h = std::size(kHeroNames);
  for (size_t i = 0; i < h; ++i) {
    const uint32_t key = qor::util::NameHashConst(kHeroNames[i]);
    for (size_t j = i + 1; j < h; ++j)
      if (key == qor::util::NameHashConst(kHeroNames[j])) return false;
    for (std::string_view name : behavior_key::kPlainNames)
      if (key == qor::util::NameHashConst(name)) return false;
    for (std::string_view name : behavior_key::kBattleNames)
      if (key == qor::util::NameHashConst(name)) return false;
  }
  return true;
}
static_assert(HeroKeysAreDistinct(), "a hero behaviour name shares a key");

inline constexpr uint32_t kHookingArm = qor::util::NameHashConst("HOOKING_ARM");
inline constexpr uint32_t kHookingJump = qor::util::NameHashConst("HOOKING_JUMP");
inline constexpr uint32_t kHookingRocket = qor::util::NameHashConst("HOOKING_ROCKET");
inline constexpr uint32_t kHookingTarzan = qor::util::NameHashConst("HOOKING_TARZAN");
inline constexpr uint32_t kHookingTarzanSwing = qor::util::NameHashConst("HOOKING_TARZAN_SWING");
inline constexpr uint32_t kHovering = qor::util::NameHashConst("HOVERING");
inline constexpr uint32_t kForm3RushMove = qor::util::NameHashConst("FORM3_RUSH_MOVE");
inline constexpr uint32_t kReticleAttack = qor::util::NameHashConst("RETICLE_ATTACK");
inline constexpr uint32_t kSuspendGravity = qor::util::NameHashConst("SUSPEND_GRAVITY");
inline constexpr uint32_t kKorrabashAttack = qor::util::NameHashConst("COMMON_KORRABASH_ATTACK");
inline constexpr uint32_t kSensationWarp = qor::util::NameHashConst("COMMON_SENSATION_WARP");
inline constexpr uint32_t kClairvoyanceSnipe = qor::util::NameHashConst("FORM2_CLAIRVOYANCE_SNIPE");

// Bit 1 of the playable hero's second playable-state flag word while he hangs on a swing.
inline constexpr uint32_t kPlayableSwinging = 0x2;
// The move's control bits the swing sets and leaves set for the following enters.
inline constexpr uint8_t kSwingControlBits = 0x38;

void EnterHookingArm(Tobren* component);
void EnterHookingJump(Tobren* component);
void EnterHookingRocket(Tobren* component);
void EnterHookingTarzan(Tobren* component);
void EnterHookingTarzanSwing(Tobren* component);
void EnterHovering(Tobren* component);
void EnterForm3RushMove(Tobren* component);
void EnterReticleAttack(Tobren* component);
void EnterSuspendGravity(Tobren* component);
void EnterKorrabashAttack(Tobren* component);
void EnterSensationWarp(Tobren* component);
void EnterClairvoyanceSnipe(Tobren* component);

using SwingWork = Tobren::BehaviorWorkForHookingTarzan;
using ReticleAttackWork = Tobren::BehaviorWorkForReticleAttack;

// The next leg of the swing (the first when not continuing); false without a route, at
// the route's end or for a route of fewer than two points.
bool AdvanceSwingRoute(Tobren* component, SwingWork* work, bool continuing);
bool UpdateSwing(Tobren* component, float step);

void SetUpReticleAttack(Tobren* component, ReticleAttackWork* work);
void UpdateReticleAttack(Tobren* component, float elapsed, ReticleAttackWork* work);
void EndReticleAttack(Tobren* component, ReticleAttackWork* work);

// Places the hero beside `target` at `distance` (plus his own contact radius), trying
// the side toward him first and then turning by quarter turns; on top of the target
// (at `height`) when all four sides are blocked.
void WarpBesideTarget(Tobren* component, const float target[3], float distance, float height);

// The snipe's shot: the ids of the living characters of the world's actor list other
// than the hero (under the list's lock, in storage of allocator 5; none when it fails),
// then every one inside the cone and in clear sight struck once, and the ids freed.
using SnipeWork = Tobren::BehaviorWorkForForm2ClairvoyanceSnipe;
void CollectSnipeTargets(Character* owner, SnipeWork* work);
void StrikeSnipeTargets(Tobren* component, SnipeWork* work);
void FreeSnipeTargets(SnipeWork* work);

// The battle condition AVOID_CHAIN_AVAILABLE, with the actor tag that lets avoids chain.
inline constexpr uint32_t kAvoidChainTag = qor::util::NameHashConst("AVOID_CHAIN");
bool AvoidChainAvailable(CharacterComponentForBattleStateBehavior* component);

}  // namespace app::actor::behaviors::hero
