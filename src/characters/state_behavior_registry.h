#pragma once
// Which state behaviour class a character gets, and the parameter records that go to the
// behaviour components. A character's parameter set names its behaviour type with the
// record "StateBehaviorType" (the NameHash of a lower-case type name such as "common");
// CreateStateBehaviorComponent makes the registered class of that type together with the
// companion components it needs. The component records ("TobrenExtraModeSetting",
// "GravityAreaFactors", ...) go to the handler registered for their name.
//
// The registry is filled by the state behaviours (the behaviours' folder) when they
// register their types at start-up. Until then it is empty: no type is known, every
// character gets the plain component at the end of its set-up, and the component
// records are ignored.
#include <cstdint>

#include "runtime/name_hash.h"

namespace app::actor {

class Character;
class CharacterComponentForStateBehavior;

// Record names the character hands to the registry.
namespace CharacterRecord {
inline constexpr uint32_t kStateBehaviorType = qor::util::NameHashConst("StateBehaviorType");
inline constexpr uint32_t kTobrenExtraModeSetting = qor::util::NameHashConst("TobrenExtraModeSetting");
inline constexpr uint32_t kLastboss3ExtraModeSetting = qor::util::NameHashConst("Lastboss3ExtraModeSetting");
inline constexpr uint32_t kLastboss2PerformanceSetting = qor::util::NameHashConst("Lastboss2PerformanceSetting");
inline constexpr uint32_t kGravityAreaFactors = qor::util::NameHashConst("GravityAreaFactors");
inline constexpr uint32_t kVashekStageFogSetting = qor::util::NameHashConst("VashekStageFogSetting");
inline constexpr uint32_t kMaravekDunewhirlSetting = qor::util::NameHashConst("MaravekDunewhirlSetting");
inline constexpr uint32_t kUnionActionOrderValue = qor::util::NameHashConst("UnionActionOrderValue");
}  // namespace CharacterRecord

// Makes the type's component from allocator 5 and adds its companions to the character
// (AddComponent); null when it cannot. `setting` is the rest of the record after the
// type hash (the companions made from a setting record read it).
using StateBehaviorFactory = CharacterComponentForStateBehavior* (*)(Character* owner, const uint8_t* setting,
                                                                     uint32_t size);
// Applies a component record to the character's component of that kind.
using CharacterRecordHandler = void (*)(Character* owner, const uint8_t* payload, uint32_t size);

// False for a type registered already (the first registration holds) or a null factory.
bool RegisterStateBehaviorType(uint32_t type_hash, StateBehaviorFactory factory);
// A handler for the records named `record_hash` that are at least `minimum_size` bytes;
// shorter ones are ignored. False when the name has a handler already.
bool RegisterCharacterRecordHandler(uint32_t record_hash, uint32_t minimum_size, CharacterRecordHandler handler);
// Empties the registry (tests, shut-down).
void ClearStateBehaviorRegistry();
bool IsStateBehaviorTypeRegistered(uint32_t type_hash);

// With no component yet: the component of the type named by the record's first u32.
// A record shorter than 4 bytes, an unknown type or a character that has a component
// already make nothing. True when a component was made.
bool CreateStateBehaviorComponent(Character* character, const void* record, uint32_t size);
// Hands a component record to its handler; false when it has none or the record is short.
bool ApplyCharacterRecord(Character* character, uint32_t record_hash, const void* payload, uint32_t size);

}  // namespace app::actor
