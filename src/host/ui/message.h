#pragma once
// Window messages as the game's window procedure handles them. The pump translates
// SDL events into these kinds; tests inject them directly (testing.h).
#include <cstdint>

namespace host::ui {

enum class MsgKind : uint16_t {
  kNone = 0,
  kDestroy,
  kClose,
  kQuit,           // w = exit code; ends a message loop
  kSetFocus,
  kKillFocus,
  kSize,           // l = client width | height << 16; w = 1 when minimised
  kMove,           // l = client x | y << 16 (signed 16-bit halves)
  kDisplayChange,
  kRawInput,       // key = the raw keyboard record
  kImeStart,
  kImeEnd,
  kSysCommand,     // w = command (kSysCommandMouseMenu, kSysCommandKeyMenu, ...)
  kMouseMove,      // l = client x | y << 16; w = key-state bits
  kLButtonDown,
  kLButtonUp,
  kRButtonDown,
  kRButtonUp,
  kMButtonDown,
  kMButtonUp,
  kXButtonDown,    // w high word: 1 extra button 1, 2 extra button 2
  kXButtonUp,
  kMouseWheel,     // w high word: signed delta in units of 120 per notch; l = screen x | y << 16
  kDeviceChange,
};

// Key-state bits carried by mouse messages.
inline constexpr uint32_t kKeyStateLeft = 0x01;
inline constexpr uint32_t kKeyStateRight = 0x02;
inline constexpr uint32_t kKeyStateShift = 0x04;
inline constexpr uint32_t kKeyStateControl = 0x08;
inline constexpr uint32_t kKeyStateMiddle = 0x10;
inline constexpr uint32_t kKeyStateX1 = 0x20;
inline constexpr uint32_t kKeyStateX2 = 0x40;

inline constexpr uint32_t kWheelDelta = 120;

inline constexpr uint32_t kSysCommandMouseMenu = 0xF090;
inline constexpr uint32_t kSysCommandKeyMenu = 0xF100;
inline constexpr uint32_t kSysCommandMinimize = 0xF020;
inline constexpr uint32_t kSysCommandRestore = 0xF120;
inline constexpr uint32_t kSysCommandClose = 0xF060;

// Raw keyboard record: set-1 make code, prefix and break flags, and the virtual key.
inline constexpr uint16_t kKeyBreak = 0x1;
inline constexpr uint16_t kKeyE0 = 0x2;
inline constexpr uint16_t kKeyE1 = 0x4;

struct RawKeyRecord {
  uint16_t make_code = 0;
  uint16_t flags = 0;
  uint16_t vkey = 0;
  bool operator==(const RawKeyRecord&) const = default;
};

struct Message {
  MsgKind kind = MsgKind::kNone;
  uint64_t w = 0;
  int64_t l = 0;
  RawKeyRecord key;
  bool operator==(const Message&) const = default;
};

// Packing helpers for the w and l words.
constexpr int64_t PackPoint(int32_t x, int32_t y) {
  return static_cast<int64_t>((static_cast<uint32_t>(x) & 0xFFFFu) | ((static_cast<uint32_t>(y) & 0xFFFFu) << 16));
}
constexpr int32_t PointX(int64_t l) { return static_cast<int16_t>(static_cast<uint16_t>(l & 0xFFFF)); }
constexpr int32_t PointY(int64_t l) { return static_cast<int16_t>(static_cast<uint16_t>((l >> 16) & 0xFFFF)); }
constexpr uint64_t PackWord(uint32_t low, int32_t high) {
  return static_cast<uint64_t>((low & 0xFFFFu) | ((static_cast<uint32_t>(high) & 0xFFFFu) << 16));
}
constexpr uint32_t LowWord(uint64_t w) { return static_cast<uint32_t>(w & 0xFFFF); }
constexpr int32_t HighWordSigned(uint64_t w) { return static_cast<int16_t>(static_cast<uint16_t>((w >> 16) & 0xFFFF)); }

}  // namespace host::ui
