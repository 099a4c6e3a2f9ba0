#pragma once
// Names of the AttackAction component's bits: 20 attack states in four groups of five
// (bits 0-4, 5-9, 10-14, 15-19) and 18 attack inputs. No data defines these names; the
// lists in attack_tables.cpp are this game's own, used by the sample data.
#include <cstdint>

namespace app::actor {

inline constexpr uint32_t kAttackStateCount = 20;
inline constexpr uint32_t kAttackInputCount = 18;

// Bit 0-19 of a state name hash; 20 when the name is not in the table.
uint32_t AttackStateBitIndex(uint32_t name_hash);
// Name hash of a state bit; 0 for 20 and above.
uint32_t AttackStateBitName(uint32_t bit);
// The last bit of the group whose second name this is (bits 1, 6, 11, 16 give 4, 9, 14,
// 19); 20 for every other name.
uint32_t AttackStateGroupLast(uint32_t name_hash);
// Bit 0-17 of an input name hash; 18 when absent.
uint32_t AttackInputBitIndex(uint32_t name_hash);
uint32_t AttackInputBitName(uint32_t bit);

// The texts behind the hashes, for tools and the sample data.
const char* AttackStateText(uint32_t bit);
const char* AttackInputText(uint32_t bit);

}  // namespace app::actor
