#pragma once
// Data constants of the location tables: two location ids whose entering unlocks the
// special-place flag, and that game flag. The sample "stage_location_param" and
// "game_flag" tables use the same values.
#include <cstdint>

#include "runtime/name_hash.h"

namespace app::game {

inline constexpr uint32_t SPECIAL_LOCATION_A = 0x00000901u;
inline constexpr uint32_t SPECIAL_LOCATION_B = 0x00000902u;
inline constexpr uint32_t SPECIAL_LOCATION_FLAG = qor::util::NameHashConst("flag_special_location");

}  // namespace app::game
