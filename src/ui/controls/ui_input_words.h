#pragma once
// The user interface's pad and keyboard input words, filled once per frame by the screen
// manager from its pad: word 13 held buttons, word 14 pressed or auto-repeating, word 15
// pressed this frame. Buttons, lists and pad-move controls keep a pointer to the block.
#include <cstdint>

namespace qor::system {
class InputDevice;
}

namespace ext::ui {

struct UIInputWords {
  static constexpr uint32_t kHeld = 13, kRepeat = 14, kPressed = 15;
  uint32_t words[16] = {};
  // The pad the words are read from (the manager's or the screen's remapped pad): the
  // pad-move controls made with the block read its sticks and direction bits.
  qor::system::InputDevice* pad = nullptr;

  uint32_t held() const { return words[kHeld]; }
  uint32_t repeat() const { return words[kRepeat]; }
  uint32_t pressed() const { return words[kPressed]; }
};

// The two direction sets of the words: up, down, left, right.
inline constexpr uint32_t kDirectionSet1[4] = {0x100, 0x200, 0x400, 0x800};
inline constexpr uint32_t kDirectionSet2[4] = {0x200000, 0x400000, 0x800000, 0x1000000};

}  // namespace ext::ui
