#include "platform/input_devices.h"

#include "platform/game_window.h"

namespace qor::system {
namespace {

struct DeviceSet {
  InputDevice pad0{0};
  InputDevice pad1{1};
  MouseState mouse0{0};
  MouseState mouse1{1};
  KeyboardState keyboard{0};
  int32_t ime_countdown = 0;
};

DeviceSet* g_devices = nullptr;

void DetectPads() {
  if (!g_devices) return;
  g_devices->pad0.RequestDetect();
  g_devices->pad1.RequestDetect();
}

}  // namespace

void CreateInputDevices(uint8_t pad_repeat_delay, uint8_t pad_repeat_interval) {
  if (g_devices) return;
  g_devices = new DeviceSet();
  g_devices->pad0.SetRepeatTimings(pad_repeat_delay, pad_repeat_interval);
  g_devices->pad1.SetRepeatTimings(pad_repeat_delay, pad_repeat_interval);
  SetDeviceChangeHandler(&DetectPads);
}

void ReleaseInputDevices() {
  if (!g_devices) return;
  SetDeviceChangeHandler(nullptr);
  g_devices->pad0.Shutdown();
  g_devices->pad1.Shutdown();
  delete g_devices;
  g_devices = nullptr;
}

void UpdateMouseAndInputMethod() {
  if (!g_devices) return;
  WindowState& w = GetWindowState();
  const uint8_t buttons[5] = {w.button_left, w.button_right, w.button_middle, w.button_extra1, w.button_extra2};
  SetMouseWindowState(&g_devices->mouse0, w.cursor_x, w.cursor_y, w.wheel_notches, buttons);
  w.wheel_notches = 0;

  KeyboardState& k = g_devices->keyboard;
  int32_t& countdown = g_devices->ime_countdown;
  if (countdown > 0 && --countdown == 0) {
    k.SetBlocked(false);
    k.Clear();
  }
  if (w.ime_started) {
    // Blocked for as long as the composition runs.
    k.SetBlocked(true);
    k.Clear();
    countdown = 0;
  }
  if (w.ime_ended) {
    if (!k.blocked()) k.Clear();
    k.SetBlocked(true);
    countdown = kInputMethodBlockUpdates;
  }
  w.ime_started = w.ime_ended = false;
}

void UpdateInputDevices() {
  if (!g_devices) return;
  UpdateMouseAndInputMethod();
  g_devices->pad0.Poll();
  g_devices->pad1.Poll();
  g_devices->mouse0.Poll();
  g_devices->mouse1.Poll();
  g_devices->keyboard.Poll();
}

void ClearInputDeviceStates() {
  if (!g_devices) return;
  g_devices->pad0.ClearStates();
  g_devices->pad1.ClearStates();
  g_devices->mouse0.ClearStates();
  g_devices->mouse1.ClearStates();
  g_devices->keyboard.Clear();
}

void LatchInputDevices() {
  if (!g_devices) return;
  g_devices->pad0.Latch();
  g_devices->pad1.Latch();
  g_devices->mouse0.Latch();
  g_devices->mouse1.Latch();
  g_devices->keyboard.Latch();
}

InputDevice* GetInputDevice(uint32_t index) {
  if (!g_devices || index > 1) return nullptr;
  return index == 0 ? &g_devices->pad0 : &g_devices->pad1;
}

MouseState* GetMouseState(uint32_t index) {
  if (!g_devices || index > 1) return nullptr;
  return index == 0 ? &g_devices->mouse0 : &g_devices->mouse1;
}

KeyboardState* GetKeyboardState() { return g_devices ? &g_devices->keyboard : nullptr; }

}  // namespace qor::system
