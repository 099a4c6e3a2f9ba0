#pragma once
// Test seam of host::ui: message injection, probes and a reset. Link host_ui_testing.
#include <string>
#include <vector>

#include "host/ui/display.h"
#include "host/ui/message.h"
#include "host/ui/window.h"

namespace host::ui::testing {

// Puts a message on the queue, as the pump would after translating an event.
void Inject(const Message& message);
inline void Inject(MsgKind kind, uint64_t w = 0, int64_t l = 0) { Inject(Message{kind, w, l, {}}); }
void InjectKey(uint16_t make_code, uint16_t flags, uint16_t vkey);

struct Probe {
  uint32_t style = 0;
  Rect frame;
  bool clipped = false;
  Rect clip;
  bool captured = false;
  int32_t cursor_count = 0;
  Point cursor;
  bool raw_keyboard = false;
  bool ime_attached = true;
  uint32_t execution_state = 0;
  size_t queued = 0;
  uint64_t frames = 0;
  uint64_t shown_images = 0;
};
Probe State();

struct ShownMessageBox {
  std::u16string text;
  std::u16string caption;
};
std::vector<ShownMessageBox> MessageBoxes();

// Replaces the display modes SDL reports (an empty list restores SDL's).
void SetDisplayModes(const std::vector<DisplayMode>& modes);
// Overrides HOST_FRAMES (0: never ask to close).
void SetFrameLimit(uint64_t frames);

// Caps the live window's client size, as a window system may (0 lifts the cap).
void LimitClientSize(uint32_t width, uint32_t height);

// Destroys the window, drops classes, queued messages, records and cursor state.
// SDL stays started.
void Reset();

}  // namespace host::ui::testing
