#pragma once
// Generic joysticks in the layout of the multimedia joystick interface: capability
// records with axis ranges and positions with a button mask and a point-of-view hat.
#include <cstdint>

namespace host::input {

inline constexpr uint32_t kJoyOk = 0;
inline constexpr uint32_t kJoyBadId = 2;
inline constexpr uint32_t kJoyUnplugged = 167;

inline constexpr uint32_t kPovCentred = 0xFFFF;

struct JoyCaps {
  uint16_t vendor = 0, product = 0;
  uint32_t x_min = 0, x_max = 0, y_min = 0, y_max = 0, z_min = 0, z_max = 0, r_min = 0, r_max = 0;
  uint32_t buttons = 0;
  bool has_pov = false;
};

struct JoyPos {
  uint32_t x = 0, y = 0, z = 0, r = 0;
  uint32_t buttons = 0;  // bit n: button n + 1
  uint32_t pov = kPovCentred;  // hundredths of a degree clockwise from up
};

uint32_t GetJoyCaps(uint32_t id, JoyCaps* caps);
uint32_t GetJoyPos(uint32_t id, JoyPos* pos);

}  // namespace host::input
