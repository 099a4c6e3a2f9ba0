#pragma once
// The game's single top-level window: the single-instance guard, window modes and
// client sizing, the message pump and the window procedure that turns messages into
// the raw mouse and keyboard state the input devices read each frame. Process-wide,
// main thread only.
#include <cstdint>
#include <memory>
#include <string_view>

#include "host/os/named_mutex.h"
#include "host/ui/message.h"
#include "host/ui/window.h"

namespace qor::system {

inline constexpr uint32_t kHeldKeySlots = 32;
inline constexpr uint16_t kScanPrefixE0 = 0xE000;
inline constexpr uint16_t kScanPrefixE1 = 0xE100;

// Exit code of a process ended by the window: a second instance, a guard that cannot
// be made, or a window that cannot be created.
inline constexpr int kWindowExitCode = 1;

struct HeldKey {
  uint16_t scan;  // with kScanPrefixE0 / kScanPrefixE1; 0 marks a free slot
  uint16_t vkey;
};

struct CursorRectangle {
  int32_t x, y, width, height;
};

struct CursorScale {
  float x, y;
};

struct WindowState {
  host::ui::WindowHandle window = nullptr;
  void* instance = nullptr;
  host::ui::Placement placement;
  uint32_t client_width = 0, client_height = 0;
  uint32_t mode = 0;
  bool swallow_key_menu = false;
  bool swallow_mouse_menu = false;
  bool raw_keyboard_registered = false;
  bool cursor_clipped = false;
  bool confine_cursor = false;  // the window's confinement setting; off unless a caller sets it

  int32_t cursor_x = 0, cursor_y = 0;
  int32_t wheel_notches = 0;
  int32_t wheel_remainder = 0;
  uint8_t button_left = 0, button_right = 0, button_middle = 0, button_extra1 = 0, button_extra2 = 0;
  CursorRectangle cursor_mapping{0, 0, 0, 0};
  CursorScale cursor_scale{1.0f, 1.0f};

  bool ime_started = false;
  bool ime_ended = false;
  bool display_changed = false;
  HeldKey held_keys[kHeldKeySlots] = {};

  std::unique_ptr<host::os::NamedMutex> instance_mutex;
  bool quit_requested = false;
};

WindowState& GetWindowState();

// Creates the window (after the single-instance guard) with a client area of
// width x height. Ends the process when the guard, the class or the window fails.
void CreateGameWindow(void* instance, uint32_t client_width, uint32_t client_height, std::u16string_view title,
                      host::ui::IconHandle icon, host::ui::IconHandle small_icon);
void AcquireSingleInstanceMutex(std::u16string_view title);
// The guard's mutex name: "Global\" + the title's first 63 characters + the title's
// name hash as eight lower-case hex digits.
std::u16string SingleInstanceMutexName(std::u16string_view title);

// 0 windowed, 1 borderless on the primary monitor, 2 borderless on the nearest one.
void SetWindowMode(uint32_t mode);
void SetClientSize(int32_t x, int32_t y, uint32_t width, uint32_t height, bool move);
void GetMonitorSize(uint32_t* width, uint32_t* height);

void SetCursorMapping(const CursorRectangle& rectangle, const CursorScale& scale);
CursorRectangle GetCursorRectangle();
CursorScale GetCursorScale();
void ConfineCursor(bool enable, bool force);
void SetCursorConfinement(bool on);
void SetSystemMenuSwallowing(bool keyboard_menu, bool mouse_menu);
void RegisterRawKeyboard(bool allow_input_method);

// Takes and dispatches every pending message; never blocks.
void PumpMessages();
bool IsWindowActive();
bool IsWindowAlive();
bool IsWindowMinimized();
void RestoreWindow();
void MinimizeWindow();
// True once a quit message has been taken from the queue.
bool IsQuitRequested();
// Reads and clears the display-changed flag.
bool TakeDisplayChanged();

// Called on device-change messages (the input device set installs it).
void SetDeviceChangeHandler(void (*handler)());

// The window procedure.
int64_t GameWindowProc(host::ui::WindowHandle window, const host::ui::Message& message);

// The key code (prefixed scan code, virtual key) of a raw keyboard record; false
// when the record is ignored.
bool MakeKeyCode(const host::ui::RawKeyRecord& record, HeldKey* out);

// Forgets the window state (tests create several windows in one process).
void ResetWindowState();

}  // namespace qor::system
