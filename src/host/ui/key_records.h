#pragma once
// Raw keyboard records for SDL key events: set-1 make codes with their E0 and E1
// prefixes and the virtual key a raw record carries, one or two records per key as
// the PC keyboard delivers them (Print Screen and Pause send two).
#include <cstdint>

#include "host/ui/message.h"

namespace host::ui {

// Fills out[0..n) for an SDL scan code pressed (down) or released; numlock tells
// whether the numeric keypad types digits. Returns n (0 for keys with no record).
int KeyRecordsForScancode(int sdl_scancode, bool down, bool numlock, uint32_t layout, RawKeyRecord out[2]);

}  // namespace host::ui
