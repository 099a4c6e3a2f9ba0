#include "engine/core/system_platform.h"

#include <algorithm>

#include "graphics_device/frame_submission.h"
#include "graphics_device/graphics_device.h"
#include "graphics_device/window_mode.h"
#include "host/ui/cursor.h"
#include "host/ui/power.h"
#include "host/ui/window.h"
#include "platform/game_window.h"
#include "platform/input_devices.h"
#include "platform/platform_client.h"

namespace zk {

void SystemPlatform::CreatePlatformClient() { qor::system::CreatePlatformClient(); }
bool SystemPlatform::ShutdownPlatformClient() { return qor::system::ShutdownPlatformClient(); }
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

// ---- Graphics device ---------------------------------------------------------

void SystemPlatform::CreateGraphicsDevice(uint32_t context_count) {
  qor::gfx::CreateGraphicsDeviceForWindow(context_count);
}

void SystemPlatform::ShutdownGraphicsDevice() {
  if (qor::gfx::Gfx().created) qor::gfx::ShutdownGraphicsDevice();
}

void SystemPlatform::RequestWindowMode(uint32_t mode) { qor::gfx::RequestDisplayMode(mode); }

void SystemPlatform::HandleWindowResize() {
  if (!qor::gfx::Gfx().created) return;
  qor::gfx::GlobalWindowModes().HandleWindowResize(qor::gfx::DeviceWindowModeHost());
}

void SystemPlatform::AddResizeCallback(ResizeCallback callback) {
  // The list lives as long as the process; a later run of the engine registers the same
  // function again, which must not make it run twice.
  static ResizeCallback registered[4] = {};
  for (ResizeCallback& slot : registered) {
    if (slot == callback) return;
    if (slot == nullptr) {
      if (qor::gfx::AddResizeCallback(callback)) slot = callback;
      return;
    }
  }
  qor::gfx::AddResizeCallback(callback);
}

void* SystemPlatform::MainCommandContext() {
  return qor::gfx::Gfx().created ? qor::gfx::MainContextSlot() : nullptr;
}

void SystemPlatform::BindOutputTarget(void* context) {
  qor::gfx::GraphicsDevice& g = qor::gfx::Gfx();
  if (context == nullptr || g.output_target == nullptr) return;
  qor::gfx::CommandContext& c = **static_cast<qor::gfx::CommandContext**>(context);
  qor::gfx::ColorBuffer* target = g.output_target;
  c.SetRenderTargets(&target, 1, nullptr);
  const qor::gfx::RectU32 whole{0, 0, target->width, target->height};
  c.SetViewport(whole, 0.0f, 1.0f);
  c.SetScissorRect(whole);
}

void SystemPlatform::SubmitFrame(uint32_t sync_interval) { qor::gfx::SubmitFrame(sync_interval, 0); }
void SystemPlatform::EndFrame() { qor::gfx::EndFrame(); }

// ---- Input -------------------------------------------------------------------

void SystemPlatform::CreateInputDevices(uint32_t repeat_delay, uint32_t repeat_interval, uint32_t mouse_width,
                                        uint32_t mouse_height) {
  const auto frames = [](uint32_t v) { return static_cast<uint8_t>(std::min<uint32_t>(v, 255)); };
  qor::system::CreateInputDevices(frames(repeat_delay), frames(repeat_interval));
  if (qor::system::MouseState* mouse = qor::system::GetMouseState(0))
    qor::system::SetMouseViewSize(mouse, mouse_width, mouse_height);
}
void SystemPlatform::DestroyInputDevices() { qor::system::ReleaseInputDevices(); }
void SystemPlatform::UpdateInputDevices() { qor::system::UpdateInputDevices(); }
void SystemPlatform::LatchInputDevices() { qor::system::LatchInputDevices(); }

void SystemPlatform::SetMouseArea(uint32_t width, uint32_t height) {
  if (qor::system::MouseState* mouse = qor::system::GetMouseState(0)) qor::system::SetMouseViewSize(mouse, width, height);
}

bool SystemPlatform::GetMousePosition(float* x, float* y) {
  qor::system::MouseState* mouse = qor::system::GetMouseState(0);
  if (mouse == nullptr) return false;
  *x = mouse->x();
  *y = mouse->y();
  return true;
}

void SystemPlatform::PlaceCursor(int32_t x, int32_t y, int32_t* mouse_x, int32_t* mouse_y) {
  // The lock point is in render pixels; the window maps them to its client area, and the
  // mouse device maps the cursor back with the same scale, so the position it reports
  // next is the round trip of the point, not the point itself.
  qor::system::WindowState& state = qor::system::GetWindowState();
  const qor::system::CursorScale scale = qor::system::GetCursorScale();
  const qor::system::CursorRectangle rect = qor::system::GetCursorRectangle();
  const host::ui::Point client{rect.x + static_cast<int32_t>(x / scale.x + 0.5f),
                               rect.y + static_cast<int32_t>(y / scale.y + 0.5f)};
  *mouse_x = static_cast<int32_t>(static_cast<float>(client.x - rect.x) * scale.x);
  *mouse_y = static_cast<int32_t>(static_cast<float>(client.y - rect.y) * scale.y);
  if (state.window != nullptr) host::ui::SetCursorPos(host::ui::ClientToScreen(state.window, client));
}

}  // namespace zk
