#pragma once
// Data constants of the location tables: two location ids whose entering unlocks the
// special-place flag, and that game flag. The sample "stage_location_param" table and
// flag table use the same values.
#include <cstdint>

namespace app::game {

inline constexpr uint32_t SPECIAL_LOCATION_A = 0x00000901u;
inline constexpr uint32_t SPECIAL_LOCATION_B = 0x00000902u;
inline constexpr uint32_t SPECIAL_LOCATION_FLAG = 0x00000900u;

}  // namespace app::game
