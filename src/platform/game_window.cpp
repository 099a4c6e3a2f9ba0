#include "platform/game_window.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "host/ui/cursor.h"
#include "host/ui/keyboard_layout.h"

namespace qor::system {
namespace {

namespace ui = host::ui;

void (*g_device_change)() = nullptr;

int32_t MapX(const WindowState& s, int32_t x) {
  return static_cast<int32_t>(std::trunc(static_cast<float>(x - s.cursor_mapping.x) * s.cursor_scale.x));
}
int32_t MapY(const WindowState& s, int32_t y) {
  return static_cast<int32_t>(std::trunc(static_cast<float>(y - s.cursor_mapping.y) * s.cursor_scale.y));
}

void UpdateCursor(WindowState& s, int64_t l) {
  s.cursor_x = MapX(s, ui::PointX(l));
  s.cursor_y = MapY(s, ui::PointY(l));
}

void ClearButtons(WindowState& s) {
  s.button_left = s.button_right = s.button_middle = s.button_extra1 = s.button_extra2 = 0;
}

bool AnyButton(const WindowState& s) {
  return s.button_left || s.button_right || s.button_middle || s.button_extra1 || s.button_extra2;
}

void ClearHeldKeys(WindowState& s) {
  for (HeldKey& k : s.held_keys) k = {};
}

void OnRawKey(WindowState& s, const ui::RawKeyRecord& record) {
  HeldKey key;
  if (!MakeKeyCode(record, &key)) return;
  HeldKey* free_slot = nullptr;
  for (HeldKey& slot : s.held_keys) {
    if (slot.scan == key.scan && slot.vkey == key.vkey) {
      if (record.flags & ui::kKeyBreak) slot = {};
      return;  // a repeated make record is already held
    }
    if (slot.scan == 0 && !free_slot) free_slot = &slot;
  }
  if (record.flags & ui::kKeyBreak) return;  // a release without a press changes nothing
  if (free_slot) *free_slot = key;           // a full table ignores the key
}

void OnButton(WindowState& s, uint8_t* byte, bool down, int64_t l) {
  *byte = down ? 1 : 0;
  if (down) {
    UpdateCursor(s, l);
    ConfineCursor(s.confine_cursor, false);
    ui::Capture(s.window);
  } else if (!AnyButton(s)) {
    ui::ReleaseCapture();
  }
}

uint8_t* ExtraButton(WindowState& s, uint64_t w) {
  switch (ui::HighWordSigned(w)) {
    case 1: return &s.button_extra1;
    case 2: return &s.button_extra2;
    default: return nullptr;
  }
}

}  // namespace

WindowState& GetWindowState() {
  static WindowState state;
  return state;
}

void ResetWindowState() {
  WindowState& s = GetWindowState();
  s.instance_mutex.reset();
  s = WindowState{};
}

bool MakeKeyCode(const ui::RawKeyRecord& record, HeldKey* out) {
  const uint16_t record_vk = record.vkey;
  if (record_vk == 0 || record_vk == 0xFF) return false;
  uint16_t scan = record.make_code & 0xFF;
  if (record.flags & ui::kKeyE0) scan |= kScanPrefixE0;
  else if (record.flags & ui::kKeyE1) scan |= kScanPrefixE1;
  uint16_t vk = record_vk;
  const bool numpad = (record_vk >= 0x60 && record_vk <= 0x69) || record_vk == 0x6C || record_vk == 0x6E;
  if (!numpad) {
    if (const uint16_t mapped = ui::ScanToVirtualKeyEx(scan)) vk = mapped;
  }
  // The input-method toggles of Japanese keyboards are no game keys.
  if ((scan == 0x29 && vk == 0xF3) || (scan == 0x3A && vk == 0xF0) || (scan == 0x70 && vk == 0xF2)) return false;
  *out = {scan, vk};
  return true;
}

void CreateGameWindow(void* instance, uint32_t client_width, uint32_t client_height, std::u16string_view title,
                      ui::IconHandle icon, ui::IconHandle small_icon) {
  WindowState& s = GetWindowState();
  s.swallow_key_menu = s.swallow_mouse_menu = s.raw_keyboard_registered = s.cursor_clipped = false;
  ClearHeldKeys(s);
  AcquireSingleInstanceMutex(title);
  ui::WindowClassDesc desc;
  desc.name = std::u16string(title);
  desc.proc = &GameWindowProc;
  desc.icon = icon ? icon : ui::DefaultAppIcon();
  desc.small_icon = small_icon ? small_icon : ui::DefaultAppIcon();
  desc.redraw_on_size = true;
  if (!ui::RegisterWindowClass(desc)) std::exit(kWindowExitCode);
  // The outer size comes from the frame the window will get; created hidden, the
  // window is sized again once its frame is known.
  const ui::Size outer = ui::OuterSizeForClient(nullptr, ui::kStyleWindowed, client_width, client_height);
  s.window = ui::CreateWindow(desc.name, title, ui::kStyleWindowed, ui::kDefaultPosition, ui::kDefaultPosition,
                              static_cast<int32_t>(outer.width), static_cast<int32_t>(outer.height));
  if (!s.window) std::exit(kWindowExitCode);
  s.instance = instance;
  s.client_width = client_width;
  s.client_height = client_height;
  s.placement = ui::GetPlacement(s.window);
}

void SetWindowMode(uint32_t mode) {
  WindowState& s = GetWindowState();
  s.mode = mode;
  if (!ui::IsAlive(s.window)) return;
  if (mode == 0) {
    ui::SetStyle(s.window, ui::kStyleWindowed);
    ui::SetFramePos(s.window, 0, 0, 0, 0, ui::kPosNoMove | ui::kPosNoSize | ui::kPosNoZOrder | ui::kPosFrameChanged);
    ui::SetPlacement(s.window, s.placement);
  } else if (mode == 1 || mode == 2) {
    s.placement = ui::GetPlacement(s.window);
    ui::SetStyle(s.window, ui::kStyleBorderless);
    ui::SetFramePos(s.window, 0, 0, 0, 0, ui::kPosNoMove | ui::kPosNoSize | ui::kPosNoZOrder | ui::kPosFrameChanged);
    ui::Show(s.window, ui::ShowCmd::kRestore);
    const ui::Rect monitor =
        ui::MonitorRect(s.window, mode == 1 ? ui::MonitorPick::kPrimary : ui::MonitorPick::kNearest);
    ui::SetFramePos(s.window, monitor.left, monitor.top, static_cast<int32_t>(s.client_width),
                    static_cast<int32_t>(s.client_height), ui::kPosNoZOrder);
  }
}

void SetClientSize(int32_t x, int32_t y, uint32_t width, uint32_t height, bool move) {
  WindowState& s = GetWindowState();
  if (!ui::IsAlive(s.window) || width == 0 || height == 0) return;
  const ui::Size outer = ui::OuterSizeForClient(s.window, ui::GetStyle(s.window), width, height);
  s.client_width = width;
  s.client_height = height;
  const uint32_t place_flags = ui::kPosNoZOrder | (move ? 0 : ui::kPosNoMove);
  ui::SetFramePos(s.window, x, y, static_cast<int32_t>(outer.width), static_cast<int32_t>(outer.height),
                  place_flags);
  if (s.mode == 1 || s.mode == 2) return;  // borderless windows keep the size they were given
  const int64_t fw = static_cast<int64_t>(outer.width) - width;
  const int64_t fh = static_cast<int64_t>(outer.height) - height;
  const ui::Rect actual = ui::FrameRect(s.window);
  const int64_t got_w = actual.width() - fw;
  const int64_t got_h = actual.height() - fh;
  s.client_width = static_cast<uint32_t>(std::max<int64_t>(got_w, 0));
  s.client_height = static_cast<uint32_t>(std::max<int64_t>(got_h, 0));
  const bool short_w = got_w < static_cast<int64_t>(width);
  const bool short_h = got_h < static_cast<int64_t>(height);
  if (!short_w && !short_h) return;  // the window got the whole size
  // The system made the window smaller: keep the requested aspect ratio inside
  // the client area the window actually got.
  const double aspect = static_cast<double>(width) / static_cast<double>(height);
  const int64_t max_w = got_w;
  const int64_t max_h = got_h;
  int64_t w = 0, h = 0;
  if (short_h && !short_w) {
    w = static_cast<int64_t>(std::trunc(static_cast<double>(max_h) * aspect)), h = max_h;
  } else if (short_w && !short_h) {
    w = max_w, h = static_cast<int64_t>(std::trunc(static_cast<double>(max_w) / aspect));
  } else {
    w = max_w, h = static_cast<int64_t>(std::trunc(static_cast<double>(max_w) / aspect));
    if (h > max_h) w = static_cast<int64_t>(std::trunc(static_cast<double>(max_h) * aspect)), h = max_h;
  }
  w = std::max<int64_t>(w, 1);
  h = std::max<int64_t>(h, 1);
  s.client_width = static_cast<uint32_t>(w);
  s.client_height = static_cast<uint32_t>(h);
  const ui::Size again = ui::OuterSizeForClient(s.window, ui::GetStyle(s.window), s.client_width, s.client_height);
  ui::SetFramePos(s.window, x, y, static_cast<int32_t>(again.width), static_cast<int32_t>(again.height),
                  place_flags);
  ConfineCursor(s.confine_cursor, true);
}

void GetMonitorSize(uint32_t* width, uint32_t* height) {
  const ui::Rect r = ui::MonitorRect(GetWindowState().window, ui::MonitorPick::kNearest);
  if (width) *width = static_cast<uint32_t>(std::max(0, r.width()));
  if (height) *height = static_cast<uint32_t>(std::max(0, r.height()));
}

void SetCursorMapping(const CursorRectangle& rectangle, const CursorScale& scale) {
  WindowState& s = GetWindowState();
  s.cursor_mapping = rectangle;
  s.cursor_scale = scale;
}

CursorRectangle GetCursorRectangle() { return GetWindowState().cursor_mapping; }
CursorScale GetCursorScale() { return GetWindowState().cursor_scale; }

void ConfineCursor(bool enable, bool force) {
  WindowState& s = GetWindowState();
  if (!enable) {
    ui::ClipCursor(nullptr);
    s.cursor_clipped = false;
    return;
  }
  if (s.cursor_clipped && !force) return;
  if (!ui::IsAlive(s.window)) return;
  const ui::Size client = ui::ClientSize(s.window);
  const ui::Point origin = ui::ClientToScreen(s.window, {0, 0});
  const ui::Rect r{origin.x, origin.y, origin.x + static_cast<int32_t>(client.width),
                   origin.y + static_cast<int32_t>(client.height)};
  ui::ClipCursor(&r);
  s.cursor_clipped = true;
}

void SetCursorConfinement(bool on) { GetWindowState().confine_cursor = on; }

void SetSystemMenuSwallowing(bool keyboard_menu, bool mouse_menu) {
  WindowState& s = GetWindowState();
  s.swallow_key_menu = keyboard_menu;
  s.swallow_mouse_menu = mouse_menu;
}

void RegisterRawKeyboard(bool allow_input_method) {
  WindowState& s = GetWindowState();
  if (s.raw_keyboard_registered || !ui::IsAlive(s.window)) return;
  s.raw_keyboard_registered = ui::RegisterRawKeyboard(s.window);
  if (!allow_input_method) ui::DetachInputMethod(s.window);
}

void PumpMessages() {
  ui::Message m;
  while (ui::PeekAndRemove(&m)) {
    if (m.kind == ui::MsgKind::kQuit) {
      GetWindowState().quit_requested = true;
      continue;
    }
    ui::Translate(m);
    ui::Dispatch(m);
  }
}

bool IsWindowActive() { return ui::IsForeground(GetWindowState().window); }
bool IsWindowAlive() { return ui::IsAlive(GetWindowState().window); }
bool IsWindowMinimized() { return ui::IsMinimized(GetWindowState().window); }
void RestoreWindow() { ui::Show(GetWindowState().window, ui::ShowCmd::kDefault); }
void MinimizeWindow() { ui::Show(GetWindowState().window, ui::ShowCmd::kMinimize); }
bool IsQuitRequested() { return GetWindowState().quit_requested; }

bool TakeDisplayChanged() {
  WindowState& s = GetWindowState();
  const bool changed = s.display_changed;
  s.display_changed = false;
  return changed;
}

void SetDeviceChangeHandler(void (*handler)()) { g_device_change = handler; }

int64_t GameWindowProc(ui::WindowHandle window, const ui::Message& m) {
  WindowState& s = GetWindowState();
  using ui::MsgKind;
  switch (m.kind) {
    case MsgKind::kDestroy: ui::PostQuit(0); break;
    case MsgKind::kKillFocus:
      ConfineCursor(false, false);
      ClearButtons(s);
      if (s.raw_keyboard_registered) ClearHeldKeys(s);
      break;
    case MsgKind::kClose:
      s.instance_mutex.reset();  // released and closed
      ui::DestroyWindow(window);
      ConfineCursor(false, false);
      break;
    case MsgKind::kDisplayChange: s.display_changed = true; break;
    case MsgKind::kRawInput:
      if (s.raw_keyboard_registered) OnRawKey(s, m.key);
      break;
    case MsgKind::kImeStart: s.ime_started = true; break;
    case MsgKind::kImeEnd: s.ime_ended = true; break;
    case MsgKind::kSysCommand: {
      const uint64_t command = m.w & 0xFFF0;
      if ((command == ui::kSysCommandMouseMenu && s.swallow_mouse_menu) ||
          (command == ui::kSysCommandKeyMenu && s.swallow_key_menu)) {
        return 0;
      }
      break;
    }
    case MsgKind::kMouseMove: {
      UpdateCursor(s, m.l);
      const uint32_t keys = ui::LowWord(m.w);
      if (!(keys & ui::kKeyStateLeft)) s.button_left = 0;
      if (!(keys & ui::kKeyStateRight)) s.button_right = 0;
      if (!(keys & ui::kKeyStateMiddle)) s.button_middle = 0;
      if (!(keys & ui::kKeyStateX1)) s.button_extra1 = 0;
      if (!(keys & ui::kKeyStateX2)) s.button_extra2 = 0;
      break;
    }
    case MsgKind::kLButtonDown: OnButton(s, &s.button_left, true, m.l); break;
    case MsgKind::kLButtonUp: OnButton(s, &s.button_left, false, m.l); break;
    case MsgKind::kRButtonDown: OnButton(s, &s.button_right, true, m.l); break;
    case MsgKind::kRButtonUp: OnButton(s, &s.button_right, false, m.l); break;
    case MsgKind::kMButtonDown: OnButton(s, &s.button_middle, true, m.l); break;
    case MsgKind::kMButtonUp: OnButton(s, &s.button_middle, false, m.l); break;
    case MsgKind::kXButtonDown:
    case MsgKind::kXButtonUp:
      if (uint8_t* byte = ExtraButton(s, m.w)) OnButton(s, byte, m.kind == MsgKind::kXButtonDown, m.l);
      break;
    case MsgKind::kMouseWheel: {
      const int32_t delta = ui::HighWordSigned(m.w);
      if ((s.wheel_remainder < 0 && delta > 0) || (s.wheel_remainder > 0 && delta < 0)) s.wheel_remainder = 0;
      const int32_t total = s.wheel_remainder + delta;
      s.wheel_notches = total / static_cast<int32_t>(ui::kWheelDelta);
      s.wheel_remainder = total - s.wheel_notches * static_cast<int32_t>(ui::kWheelDelta);
      break;
    }
    case MsgKind::kDeviceChange:
      if (g_device_change) g_device_change();
      break;
    default: break;
  }
  return ui::DefaultHandling(window, m);
}

}  // namespace qor::system
