#pragma once
// What the engine object needs of the window, the input devices, the platform client
// and the graphics device. The platform and graphics-device layers implement it; the
// defaults describe a headless machine: a window that is always alive, focused and
// never minimised, no devices, no client. Window and device failures are thrown as
// their signed 32-bit result code.
#include <cstdint>
#include <string>

namespace zk {

class EnginePlatform {
 public:
  virtual ~EnginePlatform() = default;

  // Platform client and per-frame services.
  virtual void CreatePlatformClient() {}
  virtual void ShutdownPlatformClient() {}
  virtual void UpdatePlatformServices() {}
  virtual void PresentPlatformSteps() {}
  // Keeps the system and the display awake.
  virtual void SetExecutionState(uint32_t flags) { (void)flags; }

  // Window.
  virtual void CreateGameWindow(void* instance, uint32_t width, uint32_t height, const std::u16string& title,
                                const void* icon) {
    (void)instance, (void)width, (void)height, (void)title, (void)icon;
  }
  virtual void RestoreWindow() {}
  virtual bool IsWindowAlive() { return true; }
  virtual bool IsWindowActive() { return true; }
  virtual bool IsWindowMinimized() { return false; }
  virtual void PumpMessages() {}
  virtual void ShowCursor(bool show) { (void)show; }

  // Graphics device.
  virtual void CreateGraphicsDevice(uint32_t argument) { (void)argument; }
  virtual void ShutdownGraphicsDevice() {}
  virtual void RequestWindowMode(uint32_t mode) { (void)mode; }
  // Applies pending window-mode, resolution and cursor changes after a frame.
  virtual void HandleWindowResize() {}
  virtual void SubmitFrame(uint32_t sync_interval) { (void)sync_interval; }
  virtual void EndFrame() {}

  // Input devices.
  virtual void CreateInputDevices(uint32_t repeat_delay, uint32_t repeat_interval) {
    (void)repeat_delay, (void)repeat_interval;
  }
  virtual void DestroyInputDevices() {}
  virtual void UpdateInputDevices() {}
  virtual void LatchInputDevices() {}
  // The mouse device's position (x, y); false when there is no mouse.
  virtual bool GetMousePosition(float* x, float* y) {
    (void)x, (void)y;
    return false;
  }
  // Places the cursor at a point of the client area given in render pixels.
  virtual void PlaceCursor(int32_t x, int32_t y) { (void)x, (void)y; }
};

}  // namespace zk
