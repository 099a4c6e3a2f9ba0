#pragma once
// The engine's platform over the game window, the input device set and the platform
// client of the platform layer.
#include "engine/engine_platform.h"

namespace zk {

class SystemPlatform : public EnginePlatform {
 public:
  void CreatePlatformClient() override;
  void ShutdownPlatformClient() override;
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
  void CreateInputDevices(uint32_t repeat_delay, uint32_t repeat_interval) override;
  void DestroyInputDevices() override;
  void UpdateInputDevices() override;
  void LatchInputDevices() override;
  bool GetMousePosition(float* x, float* y) override;
  void PlaceCursor(int32_t x, int32_t y) override;
};

}  // namespace zk
