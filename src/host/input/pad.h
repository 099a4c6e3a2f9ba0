#pragma once
// Game pads in the layout of the common pad interface: button bits, triggers 0-255,
// sticks -32768..32767 with up and right positive, and two motor speeds.
#include <cstdint>

namespace host::input {

inline constexpr uint32_t kOk = 0;
inline constexpr uint32_t kNotConnected = 1167;

inline constexpr uint16_t kPadUp = 0x0001;
inline constexpr uint16_t kPadDown = 0x0002;
inline constexpr uint16_t kPadLeft = 0x0004;
inline constexpr uint16_t kPadRight = 0x0008;
inline constexpr uint16_t kPadStart = 0x0010;
inline constexpr uint16_t kPadBack = 0x0020;
inline constexpr uint16_t kPadLeftThumb = 0x0040;
inline constexpr uint16_t kPadRightThumb = 0x0080;
inline constexpr uint16_t kPadLeftShoulder = 0x0100;
inline constexpr uint16_t kPadRightShoulder = 0x0200;
inline constexpr uint16_t kPadA = 0x1000;
inline constexpr uint16_t kPadB = 0x2000;
inline constexpr uint16_t kPadX = 0x4000;
inline constexpr uint16_t kPadY = 0x8000;

inline constexpr uint32_t kMaxPads = 4;

struct PadState {
  uint32_t packet = 0;  // changes whenever the state changes
  uint16_t buttons = 0;
  uint8_t left_trigger = 0;
  uint8_t right_trigger = 0;
  int16_t lx = 0, ly = 0, rx = 0, ry = 0;
};

// kOk or kNotConnected.
uint32_t GetPadState(uint32_t user, PadState* state);
// Motor speeds 0-65535 (left: low frequency, right: high frequency).
uint32_t SetPadVibration(uint32_t user, uint16_t left, uint16_t right);

}  // namespace host::input
