#pragma once
// The set of input devices read once per frame: two pads, two mice (only mouse 0 is
// fed, from the window) and the keyboard. Main thread only.
#include <cstdint>

#include "platform/input_device.h"
#include "platform/keyboard_state.h"
#include "platform/mouse_state.h"

namespace qor::system {

// Updates an input-method composition keeps the keyboard blocked after it ends,
// counting the update that saw the end.
inline constexpr int32_t kInputMethodBlockUpdates = 9;

// The pads' repeat timings are given in frames of the game's own rate.
void CreateInputDevices(uint8_t pad_repeat_delay = kDefaultRepeatDelay, uint8_t pad_repeat_interval = kDefaultRepeatInterval);
void ReleaseInputDevices();
// Feeds mouse 0 and runs the input-method countdown, then polls every device.
void UpdateInputDevices();
void LatchInputDevices();
// Clears the states of both pads, both mice and the keyboard (the frame's input while
// the window is inactive or input is held).
void ClearInputDeviceStates();
void UpdateMouseAndInputMethod();

// Null before CreateInputDevices, after ReleaseInputDevices and for bad indices.
InputDevice* GetInputDevice(uint32_t index);
MouseState* GetMouseState(uint32_t index);
KeyboardState* GetKeyboardState();

}  // namespace qor::system
