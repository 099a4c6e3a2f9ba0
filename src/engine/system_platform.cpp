#include "engine/system_platform.h"

#include "host/ui/cursor.h"
#include "host/ui/power.h"
#include "host/ui/window.h"
#include "platform/game_window.h"
#include "platform/input_devices.h"
#include "platform/platform_client.h"

namespace zk {

void SystemPlatform::CreatePlatformClient() { qor::system::CreatePlatformClient(); }
void SystemPlatform::ShutdownPlatformClient() { qor::system::ShutdownPlatformClient(); }
void SystemPlatform::UpdatePlatformServices() { qor::system::UpdatePlatformServices(); }
void SystemPlatform::SetExecutionState(uint32_t flags) { host::ui::SetExecutionState(flags); }

void SystemPlatform::CreateGameWindow(void* instance, uint32_t width, uint32_t height, const std::u16string& title,
                                      const void* icon) {
  auto* handle = static_cast<host::ui::IconHandle>(const_cast<void*>(icon));
  qor::system::CreateGameWindow(instance, width, height, title, handle, handle);
}

void SystemPlatform::RestoreWindow() { qor::system::RestoreWindow(); }
bool SystemPlatform::IsWindowAlive() { return qor::system::IsWindowAlive(); }
bool SystemPlatform::IsWindowActive() { return qor::system::IsWindowActive(); }
bool SystemPlatform::IsWindowMinimized() { return qor::system::IsWindowMinimized(); }
void SystemPlatform::PumpMessages() { qor::system::PumpMessages(); }
void SystemPlatform::ShowCursor(bool show) { host::ui::ShowCursor(show); }

void SystemPlatform::CreateInputDevices(uint32_t, uint32_t) { qor::system::CreateInputDevices(); }
void SystemPlatform::DestroyInputDevices() { qor::system::ReleaseInputDevices(); }
void SystemPlatform::UpdateInputDevices() { qor::system::UpdateInputDevices(); }
void SystemPlatform::LatchInputDevices() { qor::system::LatchInputDevices(); }

bool SystemPlatform::GetMousePosition(float* x, float* y) {
  qor::system::MouseState* mouse = qor::system::GetMouseState(0);
  if (mouse == nullptr) return false;
  *x = mouse->x();
  *y = mouse->y();
  return true;
}

void SystemPlatform::PlaceCursor(int32_t x, int32_t y) {
  // The lock point is in render pixels; the window maps them to its client area.
  qor::system::WindowState& state = qor::system::GetWindowState();
  const qor::system::CursorScale scale = qor::system::GetCursorScale();
  const qor::system::CursorRectangle rect = qor::system::GetCursorRectangle();
  const host::ui::Point client{rect.x + static_cast<int32_t>(x / scale.x + 0.5f),
                               rect.y + static_cast<int32_t>(y / scale.y + 0.5f)};
  if (state.window != nullptr) host::ui::SetCursorPos(host::ui::ClientToScreen(state.window, client));
}

}  // namespace zk
