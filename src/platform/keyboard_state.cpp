#include "platform/keyboard_state.h"

#include <cstring>

#include "platform/game_window.h"

namespace qor::system {

uint32_t KeyboardState::IndexOf(uint16_t prefixed_scan) {
  const uint16_t code = prefixed_scan & 0xFF;
  switch (prefixed_scan & 0xFF00) {
    case 0: return code;
    case kScanPrefixE0: return 256 + code;
    case kScanPrefixE1: return code == 0x1D ? kKeyPause : kKeyMapSize;
    default: return kKeyMapSize;
  }
}

void KeyboardState::Clear() {
  std::memset(keys_, 0, sizeof(keys_));
  std::memset(raw_, 0, sizeof(raw_));
}

void KeyboardState::SetBlocked(bool blocked) {
  if (blocked) block_flags_ |= kKeyboardBlockedByInputMethod;
  else block_flags_ &= static_cast<uint8_t>(~kKeyboardBlockedByInputMethod);
}

void KeyboardState::Poll() {
  if (blocked()) return;
  std::memset(raw_, 0, sizeof(raw_));
  const WindowState& window = GetWindowState();
  if (!window.raw_keyboard_registered) return;
  for (const HeldKey& key : window.held_keys) {
    if (key.scan == 0) continue;
    const uint32_t i = IndexOf(key.scan);
    if (i < kKeyMapSize) raw_[i] = 1;
  }
}

void KeyboardState::Latch() {
  if (blocked()) return;
  for (uint32_t i = 0; i < kKeyMapSize; ++i) {
    const uint8_t raw = raw_[i] ? 1 : 0;
    keys_[i].pressed = raw && !keys_[i].held;
    keys_[i].released = keys_[i].held && !raw;
    keys_[i].held = raw;
  }
}

}  // namespace qor::system
