#pragma once
// Builds ".estm" state-machine images: a "qARC" archive of the header and a nested
// archive with one record per state (states in ascending id order).
#include <cstdint>
#include <utility>
#include <vector>

namespace formats {

struct EstmAction {
  uint32_t hash;
  int8_t argument;  // index into the argument table; negative ends the list
  std::vector<uint8_t> data;
};

struct EstmCondition {
  uint32_t hash;
  uint32_t value = 0;  // argument value, part of the cache key
  int8_t argument = 0;  // negative: always passes
  std::vector<uint8_t> data;
  std::vector<EstmCondition> alternatives;
};

struct EstmTransition {
  uint16_t target;  // state index
  uint8_t flags;    // kind in the low four bits, 0x10 priority
  uint8_t mode = 0;
  std::vector<EstmCondition> conditions;
};

struct EstmState {
  uint32_t id;
  uint32_t parent_id = 0;
  uint16_t parent_index = 0;
  std::vector<EstmAction> enter;
  std::vector<EstmAction> exit;
  std::vector<EstmTransition> transitions;
};

struct EstmMachine {
  uint32_t initial = 0;
  uint8_t depth = 4;
  std::vector<EstmState> states;  // ascending ids; a state's index is its position
  std::vector<uint32_t> arguments;
  std::vector<std::pair<uint32_t, uint16_t>> overrides;  // ascending source ids
};

std::vector<uint8_t> BuildEstm(const EstmMachine& machine);
// One state record as the image stores it.
std::vector<uint8_t> BuildEstmRecord(const EstmState& state, uint16_t index);
// The header entry.
std::vector<uint8_t> BuildEstmHeader(const EstmMachine& machine);

}  // namespace formats
