#include "platform/button_repeat.h"

namespace qor::system {

void LatchButtons(uint32_t old_buttons, uint32_t buttons, uint32_t bit_count, uint8_t delay, uint8_t interval,
                  uint8_t* counters, ButtonRepeat* state) {
  state->pressed = buttons & ~old_buttons;
  state->released = old_buttons & ~buttons;
  state->pressed_or_repeated = state->pressed;
  for (uint32_t bit = 0; bit < bit_count; ++bit) {
    const uint32_t mask = 1u << bit;
    if (!(buttons & mask)) {
      counters[bit] = 0;
      state->repeat_mask &= ~mask;
      continue;
    }
    const bool repeating = (state->repeat_mask & mask) != 0;
    if (counters[bit] >= (repeating ? interval : delay)) {
      state->repeat_mask |= mask;
      state->pressed_or_repeated |= mask;
      counters[bit] = 0;
    } else if (counters[bit] < 0xFF) {
      ++counters[bit];
    }
  }
}

}  // namespace qor::system
