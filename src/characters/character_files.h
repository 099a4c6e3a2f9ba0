#pragma once
// Where a character's files lie and what its action archives hold. A character's files
// are named by its data id as 8 lower-case hex digits, one per folder:
//   13 "character/figure/<id>.shape"                    the figure: an engine-mesh shape
//   14 "character/action_battle/<id>.qarc"              the action archive of set 1 "battle"
//   15 "character/action_living/<id>.qarc"              the action archive of set 3 "living"
//   16 "effects/character/action_battle/<id>.qefc"      the battle effects
//   17 "effects/character/action_living/<id>.qefc"      the living effects
//   18 "character/accessory/<id>.qarc"                  accessories
//   19 "textures/character_accessory/<id>.qtex"         accessory textures
// The figure's shape archive may carry, as entry 3 after the header, skeleton and levels,
// the character's cloth description (our own place for it: no record says where a figure
// keeps it); a skeletal figure with one gets a cloth job over its model.
// Every file but the figure may be missing. An action archive is a qARC whose entries
// are found by the NameHash of their names:
//   "param"          the parameter set applied to the character (actors/param_set.h)
//   "state_machine"  the ".estm" machine of the set
//   "motion_pack"    the motion pack and "motion" the motion image of the animation set
//   "timeline"       the set's event timeline pack (optional)
//   "attack_table"   the attack table, a qARC image (optional)
//   "camera_motion"  a qARC of camera motion images keyed by camera motion id (optional)
#include <cstdint>

#include "runtime/name_hash.h"

namespace app::actor::CharacterFiles {

inline constexpr uint32_t kFirstFolder = 13;
inline constexpr uint32_t kFolderCount = 7;
inline constexpr uint32_t kFigure = 0;        // folder 13
inline constexpr uint32_t kBattleAction = 1;  // folder 14
inline constexpr uint32_t kLivingAction = 2;  // folder 15
// Entry of the figure's shape archive holding the cloth description.
inline constexpr uint32_t kFigureClothEntry = 3;
// Extension of the file of folder 13 + `slot`.
inline constexpr const char* kExtensions[kFolderCount] = {"shape", "qarc", "qarc", "qefc", "qefc", "qarc", "qtex"};

// Action sets and the animation and machine slots they use.
inline constexpr uint32_t kBattleSet = 1;
inline constexpr uint32_t kLivingSet = 3;
inline constexpr uint32_t kAnimationSetCount = 4;
inline constexpr uint32_t kAnimationLayers = 3;

inline constexpr uint32_t kParam = qor::util::NameHashConst("param");
inline constexpr uint32_t kStateMachine = qor::util::NameHashConst("state_machine");
inline constexpr uint32_t kMotionPack = qor::util::NameHashConst("motion_pack");
inline constexpr uint32_t kMotion = qor::util::NameHashConst("motion");
inline constexpr uint32_t kTimeline = qor::util::NameHashConst("timeline");
inline constexpr uint32_t kAttackTable = qor::util::NameHashConst("attack_table");
inline constexpr uint32_t kCameraMotion = qor::util::NameHashConst("camera_motion");

}  // namespace app::actor::CharacterFiles
