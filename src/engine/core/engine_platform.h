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
  using ResizeCallback = void (*)(uint32_t width, uint32_t height);

  virtual ~EnginePlatform() = default;

  // Platform client and per-frame services.
  virtual void CreatePlatformClient() {}
  // False when the client's controller interface failed to stop (the run function then
  // ends with exit code 1); the client is shut down either way.
  virtual bool ShutdownPlatformClient() { return true; }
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
  virtual void CreateGraphicsDevice(uint32_t context_count) { (void)context_count; }
  virtual void ShutdownGraphicsDevice() {}
  virtual void RequestWindowMode(uint32_t mode) { (void)mode; }
  // Applies pending window-mode, resolution and cursor changes after a frame.
  virtual void HandleWindowResize() {}
  // Adds a function called with the new render size after every applied window change.
  virtual void AddResizeCallback(ResizeCallback callback) { (void)callback; }
  // The address engine code passes for the main command context; null without a device.
  virtual void* MainCommandContext() { return nullptr; }
  // Binds the image the frame is finished in (the back buffer, or the off-screen buffer
  // that present copies into it) as the render target, with a viewport (depth 0 to 1)
  // and a scissor rectangle covering it.
  virtual void BindOutputTarget(void* context) { (void)context; }
  virtual void SubmitFrame(uint32_t sync_interval) { (void)sync_interval; }
  virtual void EndFrame() {}

  // Input devices: the pads' repeat timings in frames, the mouse's area in pixels.
  virtual void CreateInputDevices(uint32_t repeat_delay, uint32_t repeat_interval, uint32_t mouse_width,
                                  uint32_t mouse_height) {
    (void)repeat_delay, (void)repeat_interval, (void)mouse_width, (void)mouse_height;
  }
  virtual void DestroyInputDevices() {}
  // A new area of the mouse device in pixels (after the views were resized).
  virtual void SetMouseArea(uint32_t width, uint32_t height) { (void)width, (void)height; }
  virtual void UpdateInputDevices() {}
  virtual void LatchInputDevices() {}
  // The mouse device's position (x, y); false when there is no mouse.
  virtual bool GetMousePosition(float* x, float* y) {
    (void)x, (void)y;
    return false;
  }
  // Places the cursor at a point of the client area given in render pixels and answers
  // where the mouse device will report it, after the round trip through window pixels.
  virtual void PlaceCursor(int32_t x, int32_t y, int32_t* mouse_x, int32_t* mouse_y) {
    *mouse_x = x;
    *mouse_y = y;
  }
};

}  // namespace zk
