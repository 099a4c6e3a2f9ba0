#pragma once
// Edges and auto-repeat of a button word, shared by the pads and the mice.
#include <cstdint>

namespace qor::system {

struct ButtonRepeat {
  uint32_t pressed = 0;
  uint32_t released = 0;
  uint32_t pressed_or_repeated = 0;
  uint32_t repeat_mask = 0;  // bits now repeating
};

// Derives this frame's edges from the old and new committed words. For bits below
// bit_count, a held bit's counter advances each frame; it first repeats when the
// counter (before advancing) has reached `delay`, then whenever it has reached
// `interval`, restarting at 0 each time. A released bit clears its counter.
void LatchButtons(uint32_t old_buttons, uint32_t buttons, uint32_t bit_count, uint8_t delay, uint8_t interval,
                  uint8_t* counters, ButtonRepeat* state);

}  // namespace qor::system
