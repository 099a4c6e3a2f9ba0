#pragma once
// The source of pad and joystick state. The SDL backend is the default; tests
// install a fake (testing.h).
#include "host/input/joystick.h"
#include "host/input/pad.h"

namespace host::input {

class Backend {
 public:
  virtual ~Backend() = default;
  virtual uint32_t GetPadState(uint32_t user, PadState* state) = 0;
  virtual uint32_t SetPadVibration(uint32_t user, uint16_t left, uint16_t right) = 0;
  virtual uint32_t GetJoyCaps(uint32_t id, JoyCaps* caps) = 0;
  virtual uint32_t GetJoyPos(uint32_t id, JoyPos* pos) = 0;
};

// Installs a backend (null restores the SDL backend). Not owned.
void SetBackend(Backend* backend);
Backend* CurrentBackend();

// The SDL backend: game controllers as pads, every joystick as a generic joystick.
Backend* SdlBackend();

}  // namespace host::input
