#pragma once
// The engine's platform over the game window, the input device set and the platform
// client of the platform layer, and the graphics device on that window.
//
// Every call of EnginePlatform is implemented here except PresentPlatformSteps, which
// stays empty on purpose: the platform client has no work to do before a present.
#include "engine/core/engine_platform.h"

namespace zk {

class SystemPlatform : public EnginePlatform {
 public:
  void CreatePlatformClient() override;
  bool ShutdownPlatformClient() override;
  void UpdatePlatformServices() override;
  void SetExecutionState(uint32_t flags) override;
  void CreateGameWindow(void* instance, uint32_t width, uint32_t height, const std::u16string& title,
                        const void* icon) override;
  void RestoreWindow() override;
  bool IsWindowAlive() override;
  bool IsWindowActive() override;
  bool IsWindowMinimized() override;
  void PumpMessages() override;
  void ShowCursor(bool show) override;

  void CreateGraphicsDevice(uint32_t context_count) override;
  void ShutdownGraphicsDevice() override;
  void RequestWindowMode(uint32_t mode) override;
  void HandleWindowResize() override;
  void AddResizeCallback(ResizeCallback callback) override;
  void* MainCommandContext() override;
  void BindOutputTarget(void* context) override;
  void SubmitFrame(uint32_t sync_interval) override;
  void EndFrame() override;

  void CreateInputDevices(uint32_t repeat_delay, uint32_t repeat_interval, uint32_t mouse_width,
                          uint32_t mouse_height) override;
  void DestroyInputDevices() override;
  void UpdateInputDevices() override;
  void LatchInputDevices() override;
  bool GetMousePosition(float* x, float* y) override;
  void SetMouseArea(uint32_t width, uint32_t height) override;
  void PlaceCursor(int32_t x, int32_t y, int32_t* mouse_x, int32_t* mouse_y) override;
};

}  // namespace zk
