#pragma once
// The keyboard of the input device set: 512 keys indexed by scan code (0-255 plain,
// 256 + code for E0-prefixed codes, 511 for Pause), fed from the window's held-key
// table and blocked while an input-method composition runs.
#include <cstdint>

namespace qor::system {

inline constexpr uint32_t kKeyMapSize = 512;
inline constexpr uint32_t kKeyPause = 511;
inline constexpr uint8_t kKeyboardBlockedByInputMethod = 0x2;

struct KeyState {
  uint8_t held;
  uint8_t pressed;
  uint8_t released;
};

class KeyboardState {
 public:
  explicit KeyboardState(uint8_t index) : index_(index) {}

  void Poll();
  void Latch();
  void SetBlocked(bool blocked);
  bool blocked() const { return (block_flags_ & kKeyboardBlockedByInputMethod) != 0; }
  // Clears every key state and raw byte.
  void Clear();

  // Key codes come from saved key configurations: codes outside the map read as
  // "not down" instead of indexing past it.
  bool IsHeld(uint32_t code) const { return code < kKeyMapSize && keys_[code].held; }
  bool IsPressed(uint32_t code) const { return code < kKeyMapSize && keys_[code].pressed; }
  bool IsReleased(uint32_t code) const { return code < kKeyMapSize && keys_[code].released; }
  const KeyState* Key(uint32_t code) const { return code < kKeyMapSize ? &keys_[code] : nullptr; }
  uint8_t Raw(uint32_t code) const { return code < kKeyMapSize ? raw_[code] : 0; }
  uint8_t index() const { return index_; }

  // The map index of a prefixed scan code, or kKeyMapSize when it has none.
  static uint32_t IndexOf(uint16_t prefixed_scan);

 private:
  uint8_t block_flags_ = 0;
  uint8_t index_;
  KeyState keys_[kKeyMapSize] = {};
  uint8_t raw_[kKeyMapSize] = {};
};

}  // namespace qor::system
