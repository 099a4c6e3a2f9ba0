#pragma once
// The twelve damage reaction behaviours of the plain component (and so of every
// character): standing reactions, knock-backs and push-backs, blows that fly until they
// strike a wall or land (bouncing when they land steeply and fast), wall hits, lying
// down with revival or defeat, faints, stuns and the returns to the feet on the ground or
// in the air. They share BehaviorWorkForDamageReaction.
//
// The blow thresholds and the down time come from the database's "game_system_param"
// record of key 3; without a database every threshold reads 0. A defeated non-player
// character revives while the database's mode word is 0.
#include <cstdint>

#include "characters/state_behavior_component.h"
#include "runtime/name_hash.h"

namespace app::actor::behaviors {

// Form record fields of the reactions (the air brake is the jumps' kFormAirBrake).
inline constexpr uint32_t kFormKnockbackBrake = 13;
inline constexpr uint32_t kFormBlowBrake = 14;
// Status flag bits the reactions switch (the damage shapes are off while any is set).
inline constexpr uint32_t kStatusReactionInvulnerable = 0x10;
inline constexpr uint32_t kStatusInvulnerableStay = 0x04;
// The move collision's ignore-ground switch and the companion marker tag.
inline constexpr uint8_t kIgnoreGroundSwitch = 0x04;
inline constexpr uint32_t kCompanionMarkerTag = qor::util::NameHashConst("TagMarkerACompanion");
// The playable character's defeat effect and 2-D sound.
inline constexpr uint32_t kPlayerDefeatEffect = qor::util::NameHashConst("PlayerDefeatEffect");
inline constexpr uint32_t kPlayerDefeatSound = qor::util::NameHashConst("PlayerDefeatSound");

void EnterCommonReaction(CharacterComponentForStateBehavior* component, uint32_t flag);
void EnterCommonReactionInvulnerable(CharacterComponentForStateBehavior* component, uint32_t flag);
void EnterKnockbackReaction(CharacterComponentForStateBehavior* component, uint32_t flag);
void EnterBlowReaction(CharacterComponentForStateBehavior* component, uint32_t flag);
void EnterPushBackReaction(CharacterComponentForStateBehavior* component, uint32_t flag);
void EnterWallHitReaction(CharacterComponentForStateBehavior* component, uint32_t flag);
void EnterBlowDownReaction(CharacterComponentForStateBehavior* component, uint32_t flag);
void EnterLieDownReaction(CharacterComponentForStateBehavior* component, uint32_t flag);
void EnterFaintReaction(CharacterComponentForStateBehavior* component, uint32_t flag);
void EnterStunReaction(CharacterComponentForStateBehavior* component, uint32_t flag);
void EnterAerialReturnReaction(CharacterComponentForStateBehavior* component, uint32_t flag);
void EnterGroundReturnReaction(CharacterComponentForStateBehavior* component, uint32_t flag);

// The plain conditions of the damage reactions (category "behavior"); false for names
// they do not know.
bool QueryDamageReactionCondition(CharacterComponentForStateBehavior* component, uint32_t category, uint32_t name, const void* data,
                                  uint32_t size, bool* result);

}  // namespace app::actor::behaviors
