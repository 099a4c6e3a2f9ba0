#pragma once
// The process's top-level window over SDL2: class registration, creation, styles,
// frame and client geometry, placement, monitors and the message queue. All calls
// belong on the main thread.
#include <cstdint>
#include <string>
#include <string_view>

#include "host/ui/message.h"

namespace host::ui {

struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t width() const { return right - left; }
  int32_t height() const { return bottom - top; }
  bool operator==(const Rect&) const = default;
};

struct Point {
  int32_t x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  uint32_t width = 0, height = 0;
  bool operator==(const Size&) const = default;
};

struct WindowRecord;
using WindowHandle = WindowRecord*;
using WindowProc = int64_t (*)(WindowHandle window, const Message& message);

struct Icon;
using IconHandle = const Icon*;

// The application's icon resource, or null when the program carries none.
IconHandle LoadAppIcon(uint32_t resource_id);
// The system's default application icon (never null).
IconHandle DefaultAppIcon();

inline constexpr uint32_t kStyleWindowed = 0x00CA0000;   // caption, system menu, minimise box
inline constexpr uint32_t kStyleBorderless = 0x80080000;  // pop-up with system menu
inline constexpr uint32_t kStylePopup = 0x80000000;
inline constexpr uint32_t kStyleCaption = 0x00C00000;

inline constexpr int32_t kDefaultPosition = INT32_MIN;

struct WindowClassDesc {
  std::u16string name;
  WindowProc proc = nullptr;
  IconHandle icon = nullptr;
  IconHandle small_icon = nullptr;
  bool redraw_on_size = true;
};

// Starts SDL video on first use. False when video cannot start or the name is taken.
bool RegisterWindowClass(const WindowClassDesc& desc);
void UnregisterWindowClass(std::u16string_view name);

// Creates the (hidden) window of a registered class with the given outer size.
// Null when the class is unknown, a window already exists or SDL refuses.
WindowHandle CreateWindow(std::u16string_view class_name, std::u16string_view title, uint32_t style, int32_t x,
                          int32_t y, int32_t width, int32_t height);
// Calls the window procedure with kDestroy, then destroys the window.
void DestroyWindow(WindowHandle window);

bool IsAlive(WindowHandle window);
bool IsForeground(WindowHandle window);
bool IsMinimized(WindowHandle window);

enum class ShowCmd { kDefault, kRestore, kMinimize, kHide };
void Show(WindowHandle window, ShowCmd cmd);

std::u16string Title(WindowHandle window);
IconHandle WindowIcon(WindowHandle window);

uint32_t GetStyle(WindowHandle window);
void SetStyle(WindowHandle window, uint32_t style);

inline constexpr uint32_t kPosNoSize = 0x1;
inline constexpr uint32_t kPosNoMove = 0x2;
inline constexpr uint32_t kPosNoZOrder = 0x4;
inline constexpr uint32_t kPosFrameChanged = 0x20;
// Places the window's outer frame at (x, y) with size width x height.
void SetFramePos(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags);

// The outer frame in screen coordinates and the client area's size and origin.
Rect FrameRect(WindowHandle window);
Size ClientSize(WindowHandle window);
Point ClientToScreen(WindowHandle window, Point client);
// The outer size whose client area is width x height for a style, from the frame
// the window system draws for this window (none without a window manager).
Size OuterSizeForClient(WindowHandle window, uint32_t style, uint32_t width, uint32_t height);

struct Placement {
  Rect normal;  // the frame of the restored window
  bool minimized = false;
  bool operator==(const Placement&) const = default;
};
Placement GetPlacement(WindowHandle window);
void SetPlacement(WindowHandle window, const Placement& placement);

enum class MonitorPick { kNearest, kPrimary };
Rect MonitorRect(WindowHandle window, MonitorPick pick);

// Message queue. PeekAndRemove never blocks: it first turns pending SDL events into
// messages, then hands out the oldest; a posted quit comes once the queue is empty.
bool PeekAndRemove(Message* out);
void Translate(const Message& message);
int64_t Dispatch(const Message& message);
int64_t DefaultHandling(WindowHandle window, const Message& message);
void PostMessage(const Message& message);
void PostQuit(int32_t exit_code);

// Raw keyboard input: after registration key events arrive as kRawInput records.
bool RegisterRawKeyboard(WindowHandle window);
// Input-method composition (kImeStart / kImeEnd) is reported only while attached.
void DetachInputMethod(WindowHandle window);
void AttachInputMethod(WindowHandle window);

}  // namespace host::ui
