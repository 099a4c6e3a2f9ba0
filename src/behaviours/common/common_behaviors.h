#pragma once
// The battle component's common attack, approach, warp and avoid behaviours: enter steps
// that build their work and install the update and exit functions.
#include "behaviours/battle_state_behavior_component.h"
#include "behaviours/behavior_block.h"
#include "runtime/name_hash.h"

namespace app::actor::behaviors {

void EnterCommonAttack(CharacterComponentForBattleStateBehavior* component);
void EnterCommonApproachAttack(CharacterComponentForBattleStateBehavior* component);
void EnterCommonAerialApproachAttack(CharacterComponentForBattleStateBehavior* component);
void EnterCommonApproachWarp(CharacterComponentForBattleStateBehavior* component);
void EnterCommonAvoid(CharacterComponentForBattleStateBehavior* component);
// Installs COMMON_AVOID's update and exit over an avoid work the caller has placed.
void InstallCommonAvoidSteps(CharacterComponentForBattleStateBehavior* component);
void EnterCommonLandingWarp(CharacterComponentForBattleStateBehavior* component);
void EnterCommonLocationWarp(CharacterComponentForBattleStateBehavior* component);
void EnterSneakingBarrelStart(CharacterComponentForBattleStateBehavior* component);
// The in-barrel behaviours (`which` of the sneaking kinds below); they reuse the barrel
// work START built.
void EnterSneakingBarrel(CharacterComponentForBattleStateBehavior* component, uint32_t which);
void EnterCommonTakedownAttack(CharacterComponentForBattleStateBehavior* component);
void EnterCommonAerialTakedownAttack(CharacterComponentForBattleStateBehavior* component);
// The enter step of a warp, barrel or takedown key, or null.
CharacterComponentForBattleStateBehavior::EnterStep FindSneakingEnterStep(uint32_t key);

// Events ("character") of the warps, the barrel and the takedowns; false for other names.
bool HandleSneakingEvent(CharacterComponentForBattleStateBehavior* component, uint32_t name, BehaviorBlock block,
                         int32_t layer);
bool HandleTakedownEvent(CharacterComponentForBattleStateBehavior* component, uint32_t name, BehaviorBlock block);
// Their conditions ("behavior"); false for other names.
bool QuerySneakingCondition(CharacterComponentForBattleStateBehavior* component, uint32_t name, BehaviorBlock block,
                            bool* answer);

namespace sneaking {
enum : uint32_t { kIdle, kMove, kMoveStart, kMoveStop, kDash, kDashStart, kDashTurn, kCancel, kFinish };
// The bone the worn barrel rides on.
inline constexpr uint32_t kCarryBone = qor::util::NameHashConst("barrel_carry");
// The placed barrel's break command: category "gimmick", block {u8 keepWorldCollision}.
inline constexpr uint32_t kGimmickCategory = qor::util::NameHashConst("gimmick");
inline constexpr uint32_t kBreak = qor::util::NameHashConst("Break");
inline constexpr uint32_t kSetBarrelApproach = qor::util::NameHashConst("SET_BARREL_APPROACH");
inline constexpr uint32_t kEnterBarrel = qor::util::NameHashConst("ENTER_BARREL");
inline constexpr uint32_t kLeaveBarrel = qor::util::NameHashConst("LEAVE_BARREL");
inline constexpr uint32_t kRequestWarpArrival = qor::util::NameHashConst("REQUEST_WARP_ARRIVAL");
inline constexpr uint32_t kRequestLandingWarp = qor::util::NameHashConst("REQUEST_LANDING_WARP");
}  // namespace sneaking

namespace takedown {
// The SneakingAction component's chain states.
inline constexpr uint32_t kChainRunning = 0, kChainNext = 1, kChainInterrupted = 3, kChainEnded = 4;
// The player's state bit while a takedown runs.
inline constexpr uint32_t kPlayerTakedownBit = 0x2;
// The reaction kinds of the hits: the victim alone, whatever the sphere touches, and the
// mark the start lays on the victim.
inline constexpr uint32_t kDirectHitKind = 9, kAreaHitKind = 3, kMarkHitKind = 7;
// The attack slot of the takedown's spheres.
inline constexpr uint32_t kHitSlot = 0;
inline constexpr uint32_t kStartTakedown = qor::util::NameHashConst("START_TAKEDOWN");
inline constexpr uint32_t kSetTakedownHit = qor::util::NameHashConst("SET_TAKEDOWN_HIT");
inline constexpr uint32_t kRequestTakedownMove = qor::util::NameHashConst("REQUEST_TAKEDOWN_MOVE");
inline constexpr uint32_t kLandingWarpWaiting = qor::util::NameHashConst("LANDING_WARP_WAITING");
inline constexpr uint32_t kSneakingActive = qor::util::NameHashConst("SNEAKING_ACTIVE");
inline constexpr uint32_t kTakedownHitCountAbove = qor::util::NameHashConst("TAKEDOWN_HIT_COUNT_ABOVE");
inline constexpr uint32_t kTakedownChainValueIs = qor::util::NameHashConst("TAKEDOWN_CHAIN_VALUE_IS");
}  // namespace takedown

// The character tag that resets the avoid chain on exit.
inline constexpr uint32_t kJumpAirControlTag = qor::util::NameHashConst("JUMP_AIR_CONTROL");
// Seconds the body sphere left at the avoid's start position lives.
inline constexpr float kAvoidStartSphereSeconds = 0.1f;

}  // namespace app::actor::behaviors
