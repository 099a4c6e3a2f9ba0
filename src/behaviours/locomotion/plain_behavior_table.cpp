#include "behaviours/locomotion/plain_behavior_table.h"

#include <iterator>

#include "behaviours/locomotion/cling_behaviors.h"
#include "behaviours/damage/damage_reactions.h"
#include "behaviours/locomotion/ground_locomotion.h"
#include "behaviours/locomotion/jump_locomotion.h"
#include "behaviours/locomotion/strafe_locomotion.h"
#include "runtime/name_hash.h"

namespace app::actor::behaviors {


const CharacterComponentForStateBehavior::PlainBehavior kPlainBehaviors[] = {
    {qor::util::NameHashConst("GROUND_LOCOMOTION_MOVE_START"), &EnterMoveStart, 0},
    {qor::util::NameHashConst("GROUND_LOCOMOTION_MOVE_LOOP"), &EnterMoveLoop, 0},
    {qor::util::NameHashConst("GROUND_LOCOMOTION_MOVE_TURN"), &EnterMoveTurn, 0},
    {qor::util::NameHashConst("GROUND_LOCOMOTION_MOVE_STOP"), &EnterMoveStop, 0},
    {qor::util::NameHashConst("GROUND_LOCOMOTION_BRAKE"), &EnterBrake, 0},
    {qor::util::NameHashConst("GROUND_LOCOMOTION_LANDING_STOP"), &BeginGroundLocomotion, 0},
    {qor::util::NameHashConst("GROUND_LOCOMOTION_LANDING_MOVE"), &BeginGroundLocomotion, 1},
    {qor::util::NameHashConst("GROUND_LOCOMOTION_DASH_START"), &EnterDashStart, 1},
    {qor::util::NameHashConst("GROUND_LOCOMOTION_DASH"), &EnterDash, 0},
    {qor::util::NameHashConst("GROUND_LOCOMOTION_DASH_CONTINUE"), &EnterDash, 0},
    {qor::util::NameHashConst("GROUND_LOCOMOTION_FACE_TARGET"), &EnterFaceTarget, 0},
    {qor::util::NameHashConst("GROUND_LOCOMOTION_TARGET_TURN"), &EnterTargetTurn, 0},
    {qor::util::NameHashConst("COMMON_LIVING_FACE_TARGET"), &EnterLivingFaceTarget, 0},
    {qor::util::NameHashConst("COMMON_INVULNERABLE_STAY"), &EnterInvulnerableStay, 0},
    {qor::util::NameHashConst("GROUND_LOCOMOTION_JUMP"), &EnterGroundJump, 0},
    {qor::util::NameHashConst("GROUND_LOCOMOTION_HIGH_JUMP"), &EnterGroundJump, 1},
    {qor::util::NameHashConst("GROUND_LOCOMOTION_CLIMB_JUMP_STOP"), &EnterClimbJump, 0},
    {qor::util::NameHashConst("GROUND_LOCOMOTION_CLIMB_JUMP_MOVE"), &EnterClimbJump, 1},
    {qor::util::NameHashConst("STEP_JUMP_START"), &EnterStepJumpStart, 0},
    {qor::util::NameHashConst("AERIAL_LOCOMOTION_FALL"), &EnterAerialFall, 0},
    {qor::util::NameHashConst("WALL_JUMP_KICK"), &EnterWallJumpKick, 0},
    {qor::util::NameHashConst("STRAFE_LOCOMOTION_IDLE"), &EnterStrafeLocomotionIdle, 0},
    {qor::util::NameHashConst("STRAFE_GROUND_LOCOMOTION_IDLE"), &EnterStrafeGroundIdle, 0},
    {qor::util::NameHashConst("STRAFE_GROUND_LOCOMOTION_LANDING_STOP"), &EnterStrafeGroundLanding, 0},
    {qor::util::NameHashConst("STRAFE_GROUND_LOCOMOTION_LANDING_MOVE"), &EnterStrafeGroundLanding, 1},
    {qor::util::NameHashConst("STRAFE_GROUND_LOCOMOTION_MOVE"), &EnterStrafeGroundMove, 0},
    {qor::util::NameHashConst("STRAFE_GROUND_LOCOMOTION_MOVE_START"), &EnterStrafeGroundMove, 1},
    {qor::util::NameHashConst("STRAFE_AERIAL_LOCOMOTION_START"), &EnterStrafeAerialStart, 0},
    {qor::util::NameHashConst("STRAFE_AERIAL_LOCOMOTION_JUMP"), &EnterStrafeAerialStart, 1},
    {qor::util::NameHashConst("STRAFE_AERIAL_LOCOMOTION_MOVE"), &EnterStrafeAerialMove, 0},
    {qor::util::NameHashConst("CLING_START"), &EnterClingStart, 0},
    {qor::util::NameHashConst("CLING_MOVE_LOOP"), &EnterClingMove, 1},
    {qor::util::NameHashConst("CLING_MOVE_STOP"), &EnterClingMove, 0},
    {qor::util::NameHashConst("CLING_CORNER_TURN"), &EnterClingCornerTurn, 0},
    {qor::util::NameHashConst("CLING_JUMP"), &EnterClingJump, 0},
    {qor::util::NameHashConst("CLING_CANCEL_CLIMB"), &EnterClingCancelClimb, 0},
    {qor::util::NameHashConst("CLING_CANCEL_FALL"), &EnterClingCancelFall, 0},
    {qor::util::NameHashConst("AERIAL_LOCOMOTION_MOVE"), &EnterAerialLocomotionMove, 0},
    {qor::util::NameHashConst("AERIAL_LOCOMOTION_START"), &EnterAerialLocomotionStart, 0},
    {qor::util::NameHashConst("AERIAL_LOCOMOTION_JUMP"), &EnterAerialLocomotionStart, 1},
    {qor::util::NameHashConst("COMMON_REACTION"), &EnterCommonReaction, 0},
    {qor::util::NameHashConst("COMMON_REACTION_INVULNERABLE"), &EnterCommonReactionInvulnerable, 0},
    {qor::util::NameHashConst("DAMAGE_REACTION_KNOCKBACK"), &EnterKnockbackReaction, 0},
    {qor::util::NameHashConst("DAMAGE_REACTION_BLOW"), &EnterBlowReaction, 0},
    {qor::util::NameHashConst("DAMAGE_REACTION_PUSH_BACK"), &EnterPushBackReaction, 0},
    {qor::util::NameHashConst("DAMAGE_REACTION_WALL_HIT"), &EnterWallHitReaction, 0},
    {qor::util::NameHashConst("DAMAGE_REACTION_BLOW_DOWN"), &EnterBlowDownReaction, 0},
    {qor::util::NameHashConst("DAMAGE_REACTION_LIE_DOWN"), &EnterLieDownReaction, 0},
    {qor::util::NameHashConst("DAMAGE_REACTION_FAINT"), &EnterFaintReaction, 0},
    {qor::util::NameHashConst("DAMAGE_REACTION_STUN"), &EnterStunReaction, 0},
    {qor::util::NameHashConst("DAMAGE_REACTION_AERIAL_RETURN"), &EnterAerialReturnReaction, 0},
    {qor::util::NameHashConst("DAMAGE_REACTION_GROUND_RETURN"), &EnterGroundReturnReaction, 0},
};
const uint32_t kPlainBehaviorCount = static_cast<uint32_t>(std::size(kPlainBehaviors));

}  // namespace app::actor::behaviors
