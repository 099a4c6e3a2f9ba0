#include "actors/attack_tables.h"

#include <array>

#include "runtime/name_hash.h"

namespace app::actor {

namespace {

constexpr std::array<const char*, kAttackStateCount> kStateNames = {
    "combo_a1", "combo_a2", "combo_a3", "combo_a4", "combo_a5",  //
    "combo_b1", "combo_b2", "combo_b3", "combo_b4", "combo_b5",  //
    "air_1",    "air_2",    "air_3",    "air_4",    "air_5",     //
    "charge_1", "charge_2", "charge_3", "charge_4", "charge_5",
};

constexpr std::array<const char*, kAttackInputCount> kInputNames = {
    "attack", "attack_hold", "attack_release", "strong", "strong_hold", "strong_release",
    "special", "special_hold", "special_release", "jump", "dodge", "guard",
    "grab", "throw", "aim", "shoot", "lock_on", "form_change",
};

template <size_t N>
consteval std::array<uint32_t, N> Hashes(const std::array<const char*, N>& names) {
  std::array<uint32_t, N> out{};
  for (size_t i = 0; i < N; ++i) out[i] = qor::util::NameHashConst(names[i]);
  return out;
}

constexpr std::array<uint32_t, kAttackStateCount> kStateHashes = Hashes(kStateNames);
constexpr std::array<uint32_t, kAttackInputCount> kInputHashes = Hashes(kInputNames);

template <size_t N>
uint32_t IndexOf(const std::array<uint32_t, N>& hashes, uint32_t hash) {
  for (uint32_t i = 0; i < N; ++i)
    if (hashes[i] == hash) return i;
  return static_cast<uint32_t>(N);
}

}  // namespace

uint32_t AttackStateBitIndex(uint32_t name_hash) { return IndexOf(kStateHashes, name_hash); }
uint32_t AttackStateBitName(uint32_t bit) { return bit < kAttackStateCount ? kStateHashes[bit] : 0; }

uint32_t AttackStateGroupLast(uint32_t name_hash) {
  const uint32_t bit = AttackStateBitIndex(name_hash);
  return bit < kAttackStateCount && bit % 5 == 1 ? bit + 3 : kAttackStateCount;
}

uint32_t AttackInputBitIndex(uint32_t name_hash) { return IndexOf(kInputHashes, name_hash); }
uint32_t AttackInputBitName(uint32_t bit) { return bit < kAttackInputCount ? kInputHashes[bit] : 0; }

const char* AttackStateText(uint32_t bit) { return bit < kAttackStateCount ? kStateNames[bit] : nullptr; }
const char* AttackInputText(uint32_t bit) { return bit < kAttackInputCount ? kInputNames[bit] : nullptr; }

}  // namespace app::actor
